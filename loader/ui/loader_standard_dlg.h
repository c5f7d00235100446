#pragma once
// CLoaderStandardDlg: the launcher's companion. On the launcher picture it
// places, from the launcher's template in dialog units, the close and
// minimise buttons, the four page buttons (game, charge, call, forum pages
// in the desktop's browser) and the launcher page (CHtmlCtrl). Enter and
// Escape belong to the page; nothing here closes the window.
#include <QStringList>

#include "loader/ui/standard_dialog.h"

class CBmpButton;
class CHtmlCtrl;

class CLoaderStandardDlg : public CStandardDialog {
    Q_OBJECT
public:
    // Command identifiers of the buttons, as in the template.
    enum : int {
        kClose = 104,
        kMinimise = 1009,
        kForum = 1013,
        kCall = 1014,
        kCharge = 1015,
        kGame = 1016
    };

    explicit CLoaderStandardDlg(QWidget* pOwner);

    // The buttons' pictures, by file name.
    static QStringList PictureNames();

    void RefreshContent() override;
    void StepBackContent() override;

    // Places the controls for the owner's shown size (scaled launcher).
    void layoutControls();

    CHtmlCtrl* browser() const { return m_pBrowser; }
    CBmpButton* button(int nId) const;

signals:
    // The close button: the launcher asks whether to quit.
    void quitRequested();

public slots:
    void accept() override {}
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void onButton(int nId);

    CHtmlCtrl* m_pBrowser = nullptr;
    std::vector<std::pair<int, CBmpButton*>> m_buttons;
};
