#include "loader/ui/translucent_dialog.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "loader/ui/resource_image.h"
#include "loader/ui/standard_dialog.h"
#include "loader/layout/window_placement.h"

namespace {

// The pixels that belong to the window: alpha above 0.
QRegion opaqueRegion(const QImage& picture) {
    // Index 1 is black, which a bitmap's region counts as set.
    QImage mask(picture.size(), QImage::Format_MonoLSB);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mask.fill(0);
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* pLine = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(pLine[x]) > 0) mask.setPixel(x, y, 1);
    }
    return QRegion(QBitmap::fromImage(mask));
}

}  // namespace

CTranslucentDialog::CTranslucentDialog(const QString& strPictureName, QWidget* pParent)
    : QDialog(pParent), m_picture(LoadResourceImage(strPictureName)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!m_picture.isNull()) setFixedSize(pictureSize());
}

CTranslucentDialog::~CTranslucentDialog() {
    delete m_pCompanion;
}

void CTranslucentDialog::setScale(qreal scale) {
    m_scale = scale > 0 ? scale : 1.0;
    if (!m_picture.isNull()) setFixedSize((QSizeF(pictureSize()) * m_scale).toSize());
    Recompose();
}

void CTranslucentDialog::ensureCreated() {
    if (m_bCreated) return;
    m_bCreated = true;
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
    m_pCompanion = MakeCompanionDialog();
    if (m_pCompanion) m_pCompanion->ShowCompanion(true);
    SetupTranslucentChildren();
    Recompose();
}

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
    if (m_pCompanion) m_pCompanion->setGeometry(geometry());
}
