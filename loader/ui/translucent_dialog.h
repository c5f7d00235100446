#pragma once
// CTranslucentDialog: a frameless window shaped and shaded by a picture with
// per-pixel alpha (rounded corners, shadows). Pixels with alpha 0 are not
// part of the window: they are invisible and clicks pass through them. A
// press anywhere else drags the window. It owns a companion window
// (CStandardDialog) that lies exactly on top of it, follows every move and
// resize, and hosts the ordinary controls.
//
// The picture may be shown scaled (a work area smaller than the picture);
// scale() tells the companion how to place its controls.
#include <QDialog>
#include <QImage>
#include <QPoint>

class CStandardDialog;

class CTranslucentDialog : public QDialog {
    Q_OBJECT
public:
    CTranslucentDialog(const QString& strPictureName, QWidget* pParent = nullptr);
    ~CTranslucentDialog() override;

    // The picture's own size and the scale it is shown at.
    QSize pictureSize() const { return m_picture.deviceIndependentSize().toSize(); }
    qreal scale() const { return m_scale; }
    CStandardDialog* companion() const { return m_pCompanion; }

    // Shows the picture at `scale` of its size (1 by default).
    void setScale(qreal scale);
    // Draws the picture again and renews the click-through region.
    void Recompose();

    // Creates the companion and places both windows; done by the first
    // show, or earlier by the caller.
    void ensureCreated();

    bool m_bDragAnywhere = true;
    bool m_bCentreOnCreate = true;

protected:
    // A subclass creates its companion (parent: this) or returns null.
    virtual CStandardDialog* MakeCompanionDialog() = 0;
    // Run once before the first composition.
    virtual void SetupTranslucentChildren() = 0;

    void showEvent(QShowEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void followWithCompanion();

    QImage m_picture;
    qreal m_scale = 1.0;
    CStandardDialog* m_pCompanion = nullptr;
    bool m_bCreated = false;
    bool m_bDragging = false;
    QPoint m_dragOffset;
};
