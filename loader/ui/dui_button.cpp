/*
 * Implements the windowless button: Setup stores geometry, host, sprite strip and command
 * identifier; the host's mouse handling calls Hover, Leave, Press and Release, which set the flags
 * that frame() maps to a sprite frame; Draw paints that frame, then an optional icon and caption.
 * A release after a press flips the toggle value and posts the command to the host.
 */
#include "loader/ui/dui_button.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include "loader/layout/sprite_frame.h"

void CDUIButton::Setup(const QString* pstrCaption, const QRect& rect, QWidget* pHost,
                       const QImage* pSprite, unsigned nFrameCount, int nCommandId) {
    if (pstrCaption) m_strCaption = *pstrCaption;
    m_rect = rect;
    m_pHost = pHost;
    m_pSprite = pSprite;
    m_nFrameCount = nFrameCount;
    m_nCommandId = nCommandId;
}

void CDUIButton::MoveTo(const QRect& rect) {
    // The icon moves by the same offset as the button: moving from (10,10) to (30,15) shifts the
    // icon by (20,5).
    m_iconPos += rect.topLeft() - m_rect.topLeft();
    m_rect = rect;
}

void CDUIButton::SetCaption(const QString* pstrCaption, bool bRedraw) {
    if (pstrCaption) m_strCaption = *pstrCaption;
    if (bRedraw) invalidate();
}

void CDUIButton::SetIcon(const QImage* pIcon, const QPoint& pos) {
    m_pIcon = pIcon;
    m_iconPos = pos;
}

void CDUIButton::SetDisabled(bool bDisabled) {
    m_bDisabled = bDisabled;
    invalidate();
}

int CDUIButton::frame() const {
    return duiButtonFrame(m_bHover, m_bPressed, m_bDisabled, m_nFrameCount);
}

void CDUIButton::Draw(QPainter& painter) {
    // The sprite holds m_nFrameCount frames side by side; the source rect cuts out the one frame()
    // picks.
    if (m_pSprite && !m_pSprite->isNull() && m_nFrameCount > 0) {
        int nFrameWidth = spriteFrameWidth(m_pSprite->width(), int(m_nFrameCount));
        QRect source(frame() * nFrameWidth, 0, nFrameWidth, m_pSprite->height());
        painter.drawImage(m_rect, *m_pSprite, source);
    }
    QRect layout = m_rect;
    int nFlags = Qt::AlignCenter;
    if (m_pIcon && !m_pIcon->isNull()) {
        painter.drawImage(m_iconPos, *m_pIcon);
        // With an icon, the caption area starts 2 pixels right of it, and the text is top-aligned
        // instead of centred.
        layout.setX(m_iconPos.x() + m_pIcon->width() + 2);
        layout.setWidth(m_rect.width() - m_pIcon->width() - 2);
        nFlags = Qt::AlignHCenter | Qt::AlignTop;
    }
    // Sprite and icon are drawn even when there is no caption.
    if (m_strCaption.isEmpty()) return;
    // The caption area is shifted 20 pixels right in every case, icon or not.
    layout.translate(20, 0);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    font.setBold(true);
    painter.save();
    painter.setFont(font);
    painter.setPen(m_bDisabled ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white));
    painter.drawText(layout, nFlags, m_strCaption);
    painter.restore();
}

void CDUIButton::Hover() {
    if (!m_bDisabled) m_bHover = true;
}

void CDUIButton::Leave() {
    // A disabled button keeps its hover and pressed flags as they were.
    if (m_bDisabled) return;
    m_bHover = false;
    m_bPressed = false;
}

void CDUIButton::Press() {
    if (m_bDisabled) return;
    m_bPressed = true;
    invalidate();
}

void CDUIButton::Release() {
    // Only a release that follows a press on an enabled button completes a click.
    if (m_bDisabled || !m_bPressed) return;
    m_nToggled = !m_nToggled;
    m_bPressed = false;
    invalidate();
    // Posting queues the command, so the host handles it after this call returns; Qt takes
    // ownership of the event and deletes it.
    if (m_pHost) QCoreApplication::postEvent(m_pHost, new DuiCommandEvent(m_nCommandId));
}

void CDUIButton::invalidate() {
    if (m_pHost) m_pHost->update(m_rect);
}
