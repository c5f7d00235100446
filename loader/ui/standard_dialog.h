#pragma once
// CStandardDialog: the companion of a CTranslucentDialog. A frameless window
// of the same size on top of it, whose background is transparent (it stands
// for the colour key): only its controls show over the picture and only
// they take clicks, everything else reaches the picture below. Closing it
// (Enter, Escape, the window manager) asks its owner to close instead;
// MinimizeOwner minimises the owner, which takes the companion along.
#include <QColor>
#include <QDialog>

class CStandardDialog : public QDialog {
    Q_OBJECT
public:
    CStandardDialog(QColor colourKey, QWidget* pOwner);

    // Shows the companion; `bCreate` lays it over its owner first.
    void ShowCompanion(bool bCreate);
    void MinimizeOwner();

    virtual void RefreshContent() {}
    virtual void StepBackContent() {}

    // The region that takes input: the visible controls.
    void updateInputRegion();
    QColor colourKey() const { return m_colourKey; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void childEvent(QChildEvent* pEvent) override;

private:
    QColor m_colourKey;
};
