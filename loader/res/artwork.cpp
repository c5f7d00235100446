/*
 * Holds a program-wide registry of pictures, filled by static ArtworkSet objects in their
 * constructors, together with the density every blank picture is made at. Helpers draw sprite
 * strips frame by frame and soft shadows of rounded rectangles. The density must be set before a
 * picture's draw function runs, because blankPicture reads it at that moment.
 */
#include "loader/res/artwork.h"

#include <QPainterPath>

namespace {

int g_nDensity = 1;

// A function-local static is built on first use, so ArtworkSet objects constructed during static
// initialisation in other files still find it ready.
std::vector<ArtworkPicture>& registry() {
    static std::vector<ArtworkPicture> pictures;
    return pictures;
}

}  // namespace

ArtworkSet::ArtworkSet(std::vector<ArtworkPicture> pictures) {
    for (ArtworkPicture& picture : pictures) registry().push_back(std::move(picture));
}

const std::vector<ArtworkPicture>& ArtworkSet::all() {
    return registry();
}

void setArtworkDensity(int nDensity) {
    // Any value below 2 counts as 1.
    g_nDensity = nDensity > 1 ? nDensity : 1;
}

QImage blankPicture(int nWidth, int nHeight) {
    // At density 2, a 39 x 39 picture becomes 78 x 78 pixels with a pixel ratio of 2, so painters
    // still draw in 39-pixel coordinates.
    QImage image(nWidth * g_nDensity, nHeight * g_nDensity, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(g_nDensity);
    image.fill(Qt::transparent);
    return image;
}

QImage spriteStrip(int nFrameWidth, int nFrameHeight, int nFrames,
                   const std::function<void(QPainter&, const QRect&, int nFrame)>& drawFrame) {
    QImage image = blankPicture(nFrameWidth * nFrames, nFrameHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < nFrames; ++i) {
        painter.save();
        QRect rect(i * nFrameWidth, 0, nFrameWidth, nFrameHeight);
        // The clip keeps a frame's drawing out of its neighbours. save and restore reset the clip
        // and any painter changes before the next frame.
        painter.setClipRect(rect);
        drawFrame(painter, rect, i);
        painter.restore();
    }
    return image;
}

void drawSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, int nBlur, int nMaxAlpha) {
    painter.save();
    painter.setPen(Qt::NoPen);
    // Rings are drawn from the widest inward, each grown by `i` on every side. Every ring has the
    // same alpha, so darkness builds where rings overlap. With nBlur 4 and nMaxAlpha 40, the
    // centre gets four layers of alpha 10.
    for (int i = nBlur; i > 0; --i) {
        // Outer rings are faint, inner ones darker; their sum fades smoothly.
        int nAlpha = nMaxAlpha / nBlur;
        painter.setBrush(QColor(0, 0, 0, nAlpha));
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-i, -i, i, i), radius + i, radius + i);
        painter.drawPath(path);
    }
    painter.restore();
}
