#include "loader/ui/resource_image.h"

#include <QGuiApplication>
#include <QtGlobal>

// Q_INIT_RESOURCE names a global function: this must not be in a namespace.
static void initArtResources() {
    // The generated resources live in a static library: register them
    // explicitly, the linker keeps no unreferenced initialiser.
    static const bool bDone = [] {
        Q_INIT_RESOURCE(art);
        return true;
    }();
    (void)bDone;
}

QImage LoadResourceImage(const QString& strName) {
    initArtResources();
    // Screens of twice the density get the picture drawn at twice the
    // pixels, so it stays sharp at the same size on screen.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QString strDense = strName;
        strDense.insert(strDense.lastIndexOf('.'), QStringLiteral("@2x"));
        QImage dense(QStringLiteral(":/art/") + strDense);
        if (!dense.isNull()) {
            dense = dense.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            dense.setDevicePixelRatio(2.0);
            return dense;
        }
    }
    QImage image(QStringLiteral(":/art/") + strName);
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
