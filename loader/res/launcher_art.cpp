// The launcher's pictures: the 1314 x 863 launcher picture with rounded
// corners, a soft shadow and transparent regions, the sprite strips of its
// six buttons and the program icon. Control places follow the launcher's
// template converted to pixels (loader/layout/dialog_units.h).
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "loader/layout/launcher_scenery.h"
#include "loader/res/artwork.h"

namespace {

// The body spans 1254 x 763 from (30, 70), ending at x 1284 and y 833; the emblem also reaches
// above its top edge.
const QRect kPanel(30, 70, 1254, 763);  // the opaque body; outside it only shadow
// drawLauncher frames this area 6 pixels wider on the left, right and top, and 4 pixels lower.
const QRect kBrowser(503, 401, 668, 426);
// The translucent shelf under the page buttons starts 10 pixels above this row.
const int kButtonRowY = 349;
const QColor kInk(0x0e, 0x16, 0x28);

// Used at 44 pixels for the title and at 15 pixels for the page button captions.
QFont cjkFont(int nPixelSize, bool bBold) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(nPixelSize);
    font.setBold(bBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void drawEmblem(QPainter& painter, QPointF centre, qreal radius) {
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, QColor(0xff, 0xe0, 0x8a));
    glow.setColorAt(0.7, QColor(0xe0, 0x9a, 0x2a));
    glow.setColorAt(1.0, QColor(0x8a, 0x4d, 0x10));
    painter.setPen(QPen(QColor(0x2a, 0x1a, 0x08), 4));
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QColor(0x3a, 0x1e, 0x05));
    QFont font(QStringLiteral("DejaVu Serif"));
    // The letter's size follows the radius, truncated: 95 gives 114, and 24 gives 28.
    font.setPixelSize(int(radius * 1.2));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                     Qt::AlignCenter, QStringLiteral("K"));
}

void drawScenery(QPainter& painter) {
    // Moon and mountains on the left of the panel, behind nothing.
    const QRect area(kLauncherScenery.x, kLauncherScenery.y, kLauncherScenery.width,
                     kLauncherScenery.height);
    painter.save();
    // The clip keeps the moon and ridges inside the scenery area; the last ridge tooth reaches
    // past x 470.
    painter.setClipRect(area);
    // The gradient fades to transparent at radius 70, so the moon has no hard edge.
    QRadialGradient moon(QPointF(300, 330), 70);
    moon.setColorAt(0, QColor(0xf6, 0xf1, 0xd5));
    moon.setColorAt(1, QColor(0xf6, 0xf1, 0xd5, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(moon);
    painter.drawEllipse(QPointF(300, 330), 70, 70);
    const QColor layers[] = {QColor(0x2c, 0x3e, 0x6b), QColor(0x22, 0x31, 0x57),
                             QColor(0x17, 0x22, 0x3d)};
    for (int i = 0; i < 3; ++i) {
        QPainterPath ridge;
        // Bases are 560, 640 and 720; each later, darker layer is drawn lower and over the earlier
        // ones.
        int nBase = 560 + i * 80;
        ridge.moveTo(60, 800);
        ridge.lineTo(60, nBase);
        // Eleven teeth, x = 60, 101, ..., 470; each is a peak at x + 20 followed by a dip 20 above
        // the base at x + 41.
        for (int x = 60; x <= 470; x += 41) {
            // The modulo keeps a peak 0 to 129 pixels above the base; for i = 0, x = 60: 420 % 130
            // = 30, so the peak is at y 530, x 80.
            int nPeak = nBase - ((x * (7 + i * 3)) % 130);
            ridge.lineTo(x + 20, nPeak);
            ridge.lineTo(x + 41, nBase - 20);
        }
        ridge.lineTo(470, 800);
        ridge.closeSubpath();
        painter.setBrush(layers[i]);
        painter.drawPath(ridge);
    }
    painter.restore();
}

QImage drawLauncher() {
    QImage image = blankPicture(kLauncherPictureWidth, kLauncherPictureHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The shadow and the body use the same radius, so the shadow follows the rounded outline.
    const qreal radius = 36;
    drawSoftShadow(painter, kPanel, radius, 24, 150);

    QPainterPath body;
    body.addRoundedRect(kPanel, radius, radius);
    QLinearGradient fill(0, kPanel.top(), 0, kPanel.bottom());
    fill.setColorAt(0, QColor(0x24, 0x38, 0x66));
    fill.setColorAt(1, kInk);
    painter.fillPath(body, fill);

    // Header band with the title.
    painter.save();
    // Clipped to the rounded body, so the band's top corners stay rounded.
    painter.setClipPath(body);
    // The band is 110 pixels tall (y 70 to 180) and ends in the body's top colour, so it blends
    // with no seam.
    QLinearGradient band(0, kPanel.top(), 0, kPanel.top() + 110);
    band.setColorAt(0, QColor(0x3b, 0x5c, 0xa0));
    band.setColorAt(1, QColor(0x24, 0x38, 0x66));
    painter.fillRect(QRect(kPanel.left(), kPanel.top(), kPanel.width(), 110), band);
    painter.restore();
    painter.setPen(QColor(0xf4, 0xe3, 0xb0));
    painter.setFont(cjkFont(44, true));
    painter.drawText(QRect(300, 80, 700, 90), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Kestavar 极速登录器"));

    // Scenery comes after the header and before the shelf and page frame, which are painted over
    // it.
    drawScenery(painter);

    // Shelf under the page buttons and the frame of the launcher page.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    // The shelf spans x 620 to 1160 and y 339 to 388.
    painter.drawRoundedRect(QRect(620, kButtonRowY - 10, 540, 49), 12, 12);
    painter.setPen(QPen(QColor(0xc9, 0xa2, 0x4d), 3));
    painter.setBrush(QColor(0x0a, 0x10, 0x1e));
    // The frame spans (497, 395) to 1177 x 831, just inside the panel's bottom at 833.
    painter.drawRoundedRect(kBrowser.adjusted(-6, -6, 6, 4), 8, 8);

    // The emblem stands out above the panel: around it the picture is
    // transparent, so the window's outline is not a rectangle.
    drawEmblem(painter, QPointF(190, 120), 95);
    return image;
}

// nFrame indexes the three colours, so it must be 0 (normal), 1 (hover) or 2 (pressed).
void drawRoundButton(QPainter& painter, const QRect& rect, int nFrame, bool bClose) {
    const QColor normal(0x3a, 0x4d, 0x75);
    const QColor hover = bClose ? QColor(0xd9, 0x53, 0x4f) : QColor(0x5b, 0x7b, 0xc0);
    const QColor pressed = bClose ? QColor(0xa0, 0x2c, 0x28) : QColor(0x34, 0x4f, 0x8a);
    const QColor colours[] = {normal, hover, pressed};
    QPointF centre = QRectF(rect).center();
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
    painter.setBrush(colours[nFrame]);
    // Radius 17 gives a 34-pixel circle plus its 1.5-pixel rim.
    painter.drawEllipse(centre, 17, 17);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    if (bClose) {
        painter.drawLine(centre + QPointF(-7, -7), centre + QPointF(7, 7));
        painter.drawLine(centre + QPointF(-7, 7), centre + QPointF(7, -7));
    } else {
        // The minimise bar is 16 pixels wide, drawn 2 pixels below the centre.
        painter.drawLine(centre + QPointF(-8, 2), centre + QPointF(8, 2));
    }
}

QImage pageButton(const QString& strCaption) {
    // Three frames are asked for; nFrame picks the gradient ends from `tops` and `bottoms`.
    return spriteStrip(111, 29, 3, [&](QPainter& painter, const QRect& rect, int nFrame) {
        const QColor tops[] = {QColor(0xf2, 0xc1, 0x5a), QColor(0xff, 0xdc, 0x85),
                               QColor(0xc0, 0x8a, 0x2a)};
        const QColor bottoms[] = {QColor(0xb9, 0x7a, 0x1d), QColor(0xdc, 0x9c, 0x35),
                                  QColor(0x8c, 0x5a, 0x12)};
        QLinearGradient fill(0, rect.top(), 0, rect.bottom());
        fill.setColorAt(0, tops[nFrame]);
        fill.setColorAt(1, bottoms[nFrame]);
        painter.setPen(QPen(QColor(0x4a, 0x2a, 0x05), 1));
        painter.setBrush(fill);
        // The half-pixel inset places the 1-pixel border on pixel centres, keeping it sharp.
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setPen(QColor(0x2a, 0x12, 0x00));
        painter.setFont(cjkFont(15, true));
        // The pressed frame moves the caption 1 pixel down.
        painter.drawText(rect.translated(0, nFrame == 2 ? 1 : 0), Qt::AlignCenter, strCaption);
    });
}

// The icon in its own 64 x 64 coordinates.
void paintAppIcon(QPainter& painter) {
    // Antialiasing is set here because appIconOfSize's painter does not set it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x24, 0x38, 0x66));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    drawEmblem(painter, QPointF(32, 32), 24);
}

QImage appIcon() {
    QImage image = blankPicture(64, 64);
    QPainter painter(&image);
    paintAppIcon(painter);
    return image;
}

const ArtworkSet kLauncherArt({
    {"launcher.png", drawLauncher},
    {"launcher_close.png",
     [] {
         return spriteStrip(
             39, 39, 3, [](QPainter& p, const QRect& r, int n) { drawRoundButton(p, r, n, true); });
     }},
    {"launcher_minimise.png",
     [] {
         return spriteStrip(39, 39, 3, [](QPainter& p, const QRect& r, int n) {
             drawRoundButton(p, r, n, false);
         });
     }},
    {"launcher_forum.png", [] { return pageButton(QStringLiteral("论坛")); }},
    {"launcher_call.png", [] { return pageButton(QStringLiteral("客服")); }},
    {"launcher_charge.png", [] { return pageButton(QStringLiteral("充值")); }},
    {"launcher_game.png", [] { return pageButton(QStringLiteral("官网")); }},
    {"app_icon.png", appIcon},
});

}  // namespace

// Draws the icon at any size by scaling its 64 x 64 drawing; for 32 the scale is 0.5, giving a 30
// x 30 rounded square at (1, 1) and an emblem of radius 12 centred at (16, 16).
QImage appIconOfSize(int nPixels) {
    QImage image(nPixels, nPixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so they are cleared to transparent before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(nPixels / 64.0, nPixels / 64.0);
    paintAppIcon(painter);
    return image;
}
