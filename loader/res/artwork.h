#pragma once
// The artwork generator: every picture the windows show is drawn by code in
// this folder at build time and compiled into loader as a Qt resource
// (":/art/<file name>"). A picture set is a file of its own that registers
// its pictures with a static ArtworkSet, for example
//
//   static const ArtworkSet kLauncherArt({
//       {"launcher.png", drawLauncher},
//       {"launcher_close.png", [] { return spriteStrip(39, 39, 3, drawClose); }},
//   });
//
// and is added to the generator's source list in CMakeLists.txt.
#include <functional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

struct ArtworkPicture {
    QString fileName;  // "name.png"
    std::function<QImage()> draw;
};

class ArtworkSet {
public:
    explicit ArtworkSet(std::vector<ArtworkPicture> pictures);
    // Every registered picture, in registration order.
    static const std::vector<ArtworkPicture>& all();
};

// The generator draws every picture twice: at its own size and, for screens
// of twice the density, as "<name>@2x.png" at twice the pixels. Drawing code
// works in the picture's own coordinates either way: blankPicture makes an
// image of the current density, and a painter on it scales by itself.
void setArtworkDensity(int nDensity);

// A transparent ARGB picture of the given size (in the picture's own
// coordinates) at the current density.
QImage blankPicture(int nWidth, int nHeight);

// A horizontal strip of `nFrames` frames of nFrameWidth x nFrameHeight;
// `drawFrame` paints frame `nFrame` into `rect` (antialiased painter).
QImage spriteStrip(int nFrameWidth, int nFrameHeight, int nFrames,
                   const std::function<void(QPainter&, const QRect&, int nFrame)>& drawFrame);

// A soft shadow of a rounded rectangle: `nBlur` rings of falling alpha.
void drawSoftShadow(QPainter& painter, const QRectF& rect, qreal radius, int nBlur, int nMaxAlpha);

// The program icon at nPixels x nPixels, for the desktop's icon theme
// (artwork_gen --icons).
QImage appIconOfSize(int nPixels);
