/*
 * CBmpButton keeps a state that bmpButtonStateAfter moves on each enter, leave, left press and
 * left release. bmpButtonFrame maps that state and the enabled flag to a frame index. paintEvent
 * draws that frame's slice of the strip, stretched over the whole widget.
 */
#include "loader/ui/bmp_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "loader/layout/sprite_frame.h"

CBmpButton::CBmpButton(QWidget* pParent) : QAbstractButton(pParent) {
    // With NoFocus, clicks never take keyboard focus from the page.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void CBmpButton::SetSprite(const QImage& sprite, int nFrames, qreal scale) {
    m_nFrames = nFrames;
    // The frame count is updated even when the strip is kept. A null image never replaces a loaded
    // strip.
    if (!m_sprite.isNull() || sprite.isNull()) return;
    m_sprite = sprite;
    // One frame, in logical pixels.
    QSizeF strip = m_sprite.deviceIndependentSize();
    // For example, a 300×40 logical strip with 3 frames at scale 1.5 gives a 150×60 button. qMax
    // keeps a frame count of zero from dividing by zero.
    resize(qRound(strip.width() / qMax(1, m_nFrames) * scale), qRound(strip.height() * scale));
    update();
}

int CBmpButton::frame() const {
    return bmpButtonFrame(m_nState, isEnabled(), m_nFrames);
}

QSize CBmpButton::sizeHint() const {
    // Before a strip is loaded, the button asks for a 20×20 placeholder size.
    if (m_sprite.isNull()) return QSize(20, 20);
    QSizeF strip = m_sprite.deviceIndependentSize();
    return QSize(qRound(strip.width() / qMax(1, m_nFrames)), qRound(strip.height()));
}

void CBmpButton::paintEvent(QPaintEvent*) {
    if (m_sprite.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source slice is measured in the image's device pixels, while the sizes above use logical
    // pixels. This lets a high-DPI strip map correctly onto the widget.
    int nFrameWidth = spriteFrameWidth(m_sprite.width(), m_nFrames);
    QRect source(frame() * nFrameWidth, 0, nFrameWidth, m_sprite.height());
    painter.drawImage(rect(), m_sprite, source);
}

void CBmpButton::enterEvent(QEnterEvent* pEvent) {
    m_nState = bmpButtonStateAfter(m_nState, BmpButtonEvent::Hover, m_nFrames);
    update();
    QAbstractButton::enterEvent(pEvent);
}

void CBmpButton::leaveEvent(QEvent* pEvent) {
    m_nState = bmpButtonStateAfter(m_nState, BmpButtonEvent::Leave, m_nFrames);
    update();
    QAbstractButton::leaveEvent(pEvent);
}

void CBmpButton::mousePressEvent(QMouseEvent* pEvent) {
    // Only the left button changes the drawn state. The base handler runs for every button, so
    // clicked() keeps its usual behaviour.
    if (pEvent->button() == Qt::LeftButton) {
        m_nState = bmpButtonStateAfter(m_nState, BmpButtonEvent::Press, m_nFrames);
        update();
    }
    QAbstractButton::mousePressEvent(pEvent);
}

void CBmpButton::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        m_nState = bmpButtonStateAfter(m_nState, BmpButtonEvent::Release, m_nFrames);
        update();
    }
    QAbstractButton::mouseReleaseEvent(pEvent);
}
