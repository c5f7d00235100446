#include "loader/ui/resource_image.h"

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
    QImage image(QStringLiteral(":/art/") + strName);
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
