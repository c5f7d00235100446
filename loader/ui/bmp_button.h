#pragma once
// CBmpButton: a push button drawn as one frame of a horizontal sprite strip:
// frame 0 normal, 1 hover, 2 pressed (hover again for two-frame strips), the
// last frame when disabled. Setting the sprite sizes the button to one frame
// and keeps its top-left corner. Clicks are ordinary clicked() signals.
#include <QAbstractButton>
#include <QImage>

class CBmpButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CBmpButton(QWidget* pParent = nullptr);

    // Loads the strip once (later calls change only the frame count), sized
    // to one frame at the given scale of the picture.
    void SetSprite(const QImage& sprite, int nFrames, qreal scale = 1.0);

    int state() const { return m_nState; }
    int frame() const;
    int frameCount() const { return m_nFrames; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    int m_nState = 0;
    int m_nFrames = 3;
    QImage m_sprite;
};
