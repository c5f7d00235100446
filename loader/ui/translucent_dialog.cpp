/*
 * Shapes a frameless window by its picture's alpha. The constructor loads the picture and fixes
 * the window to the picture's size; Recompose scales the picture to the current size and masks off
 * every pixel with alpha 0, and paintEvent draws it stretched over the window. The first showEvent
 * runs ensureCreated, which may fit the window into the primary screen's work area, creates the
 * companion, lets the subclass add its children and composes. Every move and resize copies the
 * geometry to the companion, and with m_bDragAnywhere a left press drags the window.
 */
#include "loader/ui/translucent_dialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdint>
#include <vector>

#include "loader/ui/resource_image.h"
#include "loader/ui/standard_dialog.h"
#include "loader/layout/opaque_region.h"
#include "loader/layout/window_placement.h"

namespace {

// The pixels that belong to the window: alpha above 0. Taken as bands of
// rectangles, not through a bitmap: a region made from a bitmap of a
// window-sized picture costs tens of milliseconds before the first paint.
QRegion opaqueRegion(const QImage& picture) {
    // Pixels are read as 32-bit words, so only the two ARGB32 formats are used as they are; any
    // other format is converted to premultiplied ARGB first, which keeps each pixel's alpha.
    const QImage argb = picture.format() == QImage::Format_ARGB32 ||
                                picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The row stride is passed in 32-bit pixels and taken from bytesPerLine, not from the width.
    const std::vector<PixelRect> bands =
        opaqueBands(reinterpret_cast<const std::uint32_t*>(argb.constBits()), argb.width(),
                    argb.height(), static_cast<int>(argb.bytesPerLine() / 4));
    std::vector<QRect> rects;
    rects.reserve(bands.size());
    for (const PixelRect& band : bands) rects.emplace_back(band.x, band.y, band.width, band.height);
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

}  // namespace

// Translucent and unfilled background, so pixels with alpha 0 are never painted over. A picture
// that failed to load leaves the size unfixed, and Recompose then does nothing.
CTranslucentDialog::CTranslucentDialog(const QString& strPictureName, QWidget* pParent)
    : QDialog(pParent), m_picture(LoadResourceImage(strPictureName)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!m_picture.isNull()) setFixedSize(pictureSize());
}

// Deleting the companion here also takes it out of this window's children, so QObject's own
// clean-up does not reach it again.
CTranslucentDialog::~CTranslucentDialog() {
    delete m_pCompanion;
}

// A scale of 0 or below falls back to 1. For example, 0.75 on a 1314 x 863 picture gives 985.5 x
// 647.25, which toSize rounds to 986 x 647; the resize moves the companion along and Recompose
// rebuilds the mask at that size.
void CTranslucentDialog::setScale(qreal scale) {
    m_scale = scale > 0 ? scale : 1.0;
    if (!m_picture.isNull()) setFixedSize((QSizeF(pictureSize()) * m_scale).toSize());
    Recompose();
}

void CTranslucentDialog::ensureCreated() {
    if (m_bCreated) return;
    // The flag is set before any work, so a nested call returns at once and the companion is made
    // only once.
    m_bCreated = true;
    // Without a primary screen the work area is an empty QRect, and placeInWorkArea decides. Size
    // and position are set directly rather than through setScale, so the mask is built once, at
    // the end.
    if (m_bCentreOnCreate && !m_picture.isNull()) {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        QRect work = pScreen ? pScreen->availableGeometry() : QRect();
        WindowPlacement placement =
            placeInWorkArea(PixelRect{work.x(), work.y(), work.width(), work.height()},
                            pictureSize().width(), pictureSize().height());
        m_scale = placement.scale;
        setFixedSize(placement.rect.width, placement.rect.height);
        move(placement.rect.x, placement.rect.y);
    }
    // The companion is created and laid over this window before the subclass's children and before
    // the first composition.
    m_pCompanion = MakeCompanionDialog();
    if (m_pCompanion) m_pCompanion->ShowCompanion(true);
    SetupTranslucentChildren();
    Recompose();
}

// The picture is scaled to the window's logical size with fast (nearest-pixel) scaling: only alpha
// above 0 matters for the mask, while paintEvent draws with smooth filtering.
void CTranslucentDialog::Recompose() {
    if (m_picture.isNull()) return;
    // The region is in the window's own (logical) pixels.
    QImage shown = m_picture.size() == size()
                       ? m_picture
                       : m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    setMask(opaqueRegion(shown));
    update();
}

void CTranslucentDialog::showEvent(QShowEvent* pEvent) {
    ensureCreated();
    QDialog::showEvent(pEvent);
    // On later shows, a hidden companion is shown again without being laid over its owner a second
    // time.
    if (m_pCompanion && !m_pCompanion->isVisible()) m_pCompanion->ShowCompanion(false);
    followWithCompanion();
    // The picture is mapped after this event, on top: the companion goes
    // back above it once that has happened.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pCompanion && m_pCompanion->isVisible()) m_pCompanion->raise();
        },
        Qt::QueuedConnection);
}

void CTranslucentDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the window's pixels, alpha included, instead of blending the picture
    // over what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}

void CTranslucentDialog::mousePressEvent(QMouseEvent* pEvent) {
    if (m_bDragAnywhere && pEvent->button() == Qt::LeftButton) {
        // The window manager moves the window when it can; otherwise the
        // window follows the mouse itself.
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        m_bDragging = true;
        m_dragOffset = pEvent->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(pEvent);
}

void CTranslucentDialog::mouseMoveEvent(QMouseEvent* pEvent) {
    if (m_bDragging) {
        move(pEvent->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QDialog::mouseMoveEvent(pEvent);
}

void CTranslucentDialog::mouseReleaseEvent(QMouseEvent* pEvent) {
    // Any release ends a hand drag.
    m_bDragging = false;
    QDialog::mouseReleaseEvent(pEvent);
}

void CTranslucentDialog::moveEvent(QMoveEvent* pEvent) {
    QDialog::moveEvent(pEvent);
    followWithCompanion();
}

void CTranslucentDialog::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    followWithCompanion();
}

void CTranslucentDialog::followWithCompanion() {
    // The companion takes the exact same geometry, which the GUI test checks with equality.
    if (m_pCompanion) m_pCompanion->setGeometry(geometry());
}
