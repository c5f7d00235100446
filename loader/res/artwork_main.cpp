// artwork_gen OUTDIR: draws every registered picture into OUTDIR and writes
// OUTDIR/art.qrc listing them under the prefix "/art".
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include "loader/res/artwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artwork_gen OUTDIR\n");
        return 2;
    }
    // Text needs the font database, which needs an application; no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QDir outDir(QString::fromLocal8Bit(argv[1]));
    if (!outDir.mkpath(".")) {
        std::fprintf(stderr, "artwork_gen: cannot create %s\n", argv[1]);
        return 1;
    }
    QFile qrc(outDir.filePath("art.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "artwork_gen: cannot write art.qrc\n");
        return 1;
    }
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/art\">\n";
    for (const ArtworkPicture& picture : ArtworkSet::all()) {
        QImage image = picture.draw();
        QString strPath = outDir.filePath(picture.fileName);
        if (image.isNull() || !image.save(strPath, "PNG")) {
            std::fprintf(stderr, "artwork_gen: cannot write %s\n", qPrintable(strPath));
            return 1;
        }
        out << "    <file>" << picture.fileName << "</file>\n";
    }
    out << "  </qresource>\n</RCC>\n";
    return 0;
}
