// The game window's pictures: the 594 x 523 frame picture (sliced by the
// window: a 25-pixel caption band, 3-pixel edges, 25-pixel bottom corners)
// and the sprite strips of its six caption buttons (3 frames each: normal,
// hover, pressed) at the widths the window lays out, and the window's
// 32 x 32 pointer (its hot spot at the tip, pixel (1, 1)).
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

#include "loader/res/artwork.h"

namespace {

constexpr int kFrameWidth = 594;
constexpr int kFrameHeight = 523;
constexpr int kCaption = 25;
constexpr int kEdge = 3;

const QColor kEdgeDark(0x0b, 0x10, 0x18);
const QColor kEdgeLight(0x4a, 0x5d, 0x78);
const QColor kBody(0x1b, 0x24, 0x31);
const QColor kGold(0xd9, 0xa4, 0x41);

// A strip `nWidth` wide of three frames, each as wide as a third of it.
QImage captionStrip(int nWidth, int nHeight,
                    const std::function<void(QPainter&, const QRectF&)>& drawGlyph) {
    QImage image = blankPicture(nWidth, nHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int nFrame = nWidth / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF rect(i * nFrame + 0.5, 0.5, nFrame - 1.0, nHeight - 1.0);
        painter.save();
        painter.setClipRect(QRect(i * nFrame, 0, nFrame, nHeight));
        QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
        const QColor top = i == 0   ? QColor(0x3b, 0x4e, 0x6a)
                           : i == 1 ? QColor(0x5a, 0x77, 0x9e)
                                    : QColor(0x22, 0x2e, 0x40);
        fill.setColorAt(0, top);
        fill.setColorAt(1, top.darker(135));
        painter.setPen(QPen(i == 1 ? kGold : QColor(0x10, 0x16, 0x20), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, 3, 3);
        painter.translate(i == 2 ? 1 : 0, i == 2 ? 1 : 0);
        painter.setPen(QPen(i == 1 ? QColor(0xff, 0xf3, 0xd6) : QColor(0xe8, 0xee, 0xf4), 1.6,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        drawGlyph(painter, rect);
        painter.restore();
    }
    return image;
}

QImage drawGameFrame() {
    QImage image = blankPicture(kFrameWidth, kFrameHeight);
    QPainter painter(&image);
    // Body and edges: every edge pixel column and row is uniform along the
    // edge, because the window stretches 3 x 3 pieces of them.
    painter.fillRect(image.rect(), kEdgeDark);
    painter.fillRect(QRect(1, 1, kFrameWidth - 2, kFrameHeight - 2), kEdgeLight);
    painter.fillRect(QRect(2, 2, kFrameWidth - 4, kFrameHeight - 4), kBody);
    // Caption band: a vertical gradient, the same in every column, with a
    // gold line under it.
    QLinearGradient band(0, 0, 0, kCaption);
    band.setColorAt(0, QColor(0x3a, 0x4f, 0x6e));
    band.setColorAt(0.5, QColor(0x26, 0x35, 0x4b));
    band.setColorAt(1, QColor(0x1a, 0x25, 0x35));
    painter.fillRect(QRect(0, 0, kFrameWidth, kCaption), band);
    painter.fillRect(QRect(0, 0, kFrameWidth, 1), kEdgeDark);
    painter.fillRect(QRect(0, kCaption - 1, kFrameWidth, 1), kGold.darker(130));
    // The caption's ends: the frame edge continues into the band.
    for (int x : {0, kFrameWidth - 1}) painter.fillRect(QRect(x, 0, 1, kCaption), kEdgeDark);
    painter.fillRect(QRect(1, 1, 1, kCaption - 1), kEdgeLight);
    painter.fillRect(QRect(kFrameWidth - 2, 1, 1, kCaption - 1), kEdgeLight);
    // A gold gleam on the left piece (drawn unscaled at the window's corner).
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gleam(2, 0, 48, 0);
    gleam.setColorAt(0, QColor(0xd9, 0xa4, 0x41, 150));
    gleam.setColorAt(1, QColor(0xd9, 0xa4, 0x41, 0));
    painter.fillRect(QRect(2, 1, 46, 2), gleam);
    // Bottom corners: the edge lines turn the corner.
    painter.setRenderHint(QPainter::Antialiasing, false);
    return image;
}

void drawCross(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
}

void drawSquare(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 4, 9, 8));
    p.drawLine(c + QPointF(-4.5, -2.5), c + QPointF(4.5, -2.5));
}

void drawBar(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-4, 3.5), c + QPointF(4, 3.5));
}

void drawEye(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    QPainterPath eye;
    eye.moveTo(c + QPointF(-6, 0));
    eye.quadTo(c + QPointF(0, -6), c + QPointF(6, 0));
    eye.quadTo(c + QPointF(0, 6), c + QPointF(-6, 0));
    p.drawPath(eye);
    p.drawEllipse(c, 1.6, 1.6);
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
}

void drawMenu(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    for (int dy : {-4, 0, 4}) p.drawLine(c + QPointF(-5, dy), c + QPointF(5, dy));
}

void drawTrim(QPainter& p, const QRectF& r) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("释放"));
}

// An arrow in the frame's colours: gold rim, dark blue body, a light gleam
// along its left side; its tip at (1, 1).
QImage drawGameCursor() {
    QImage image = blankPicture(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1.5, 1.5);
    arrow.lineTo(1.5, 22);
    arrow.lineTo(7, 17);
    arrow.lineTo(11, 26);
    arrow.lineTo(15, 24.5);
    arrow.lineTo(11, 15.5);
    arrow.lineTo(18, 15.5);
    arrow.closeSubpath();
    // A faint shadow so that the pointer reads on light pages too.
    painter.translate(1.2, 1.2);
    painter.fillPath(arrow, QColor(0, 0, 0, 90));
    painter.translate(-1.2, -1.2);
    QLinearGradient body(0, 0, 0, 26);
    body.setColorAt(0, QColor(0x3a, 0x4f, 0x6e));
    body.setColorAt(1, kBody);
    painter.setPen(QPen(kGold, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(body);
    painter.drawPath(arrow);
    painter.setPen(QPen(QColor(0xff, 0xf3, 0xd6, 200), 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3.5, 5.5), QPointF(3.5, 16.5));
    return image;
}

const ArtworkSet kGameArt({
    {"game_frame.png", drawGameFrame},
    {"game_close.png", [] { return captionStrip(61, 21, drawCross); }},
    {"game_maximise.png", [] { return captionStrip(61, 21, drawSquare); }},
    {"game_minimise.png", [] { return captionStrip(61, 21, drawBar); }},
    {"game_hide.png", [] { return captionStrip(61, 21, drawEye); }},
    {"game_menu.png", [] { return captionStrip(63, 21, drawMenu); }},
    {"game_trim.png", [] { return captionStrip(97, 21, drawTrim); }},
    {"game_cursor.png", drawGameCursor},
});

}  // namespace
