// artwork_gen OUTDIR: draws every registered picture into OUTDIR, at its own
// density and at twice it ("name@2x.png"), and writes OUTDIR/art.qrc listing
// them under the prefix "/art".
// artwork_gen --icons OUTDIR NAME: draws the program icon for the desktop's
// icon theme, as OUTDIR/<size>x<size>/apps/NAME.png at the usual sizes.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include "loader/res/artwork.h"

namespace {

int drawThemeIcons(const QDir& outDir, const QString& strName) {
    for (int nSize : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString strFolder = QStringLiteral("%1x%1/apps").arg(nSize);
        const QString strPath = outDir.filePath(strFolder + "/" + strName + ".png");
        if (!outDir.mkpath(strFolder) || !appIconOfSize(nSize).save(strPath, "PNG")) {
            std::fprintf(stderr, "artwork_gen: cannot write %s\n", qPrintable(strPath));
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool bIcons = argc == 4 && QByteArray(argv[1]) == "--icons";
    if (argc != 2 && !bIcons) {
        std::fprintf(stderr, "usage: artwork_gen OUTDIR | artwork_gen --icons OUTDIR NAME\n");
        return 2;
    }
    // Text needs the font database, which needs an application; no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (bIcons) return drawThemeIcons(QDir(QString::fromLocal8Bit(argv[2])), argv[3]);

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
    for (int nDensity : {1, 2}) {
        setArtworkDensity(nDensity);
        for (const ArtworkPicture& picture : ArtworkSet::all()) {
            QString strName = picture.fileName;
            if (nDensity > 1) strName.insert(strName.lastIndexOf('.'), QStringLiteral("@2x"));
            QImage image = picture.draw();
            QString strPath = outDir.filePath(strName);
            if (image.isNull() || !image.save(strPath, "PNG")) {
                std::fprintf(stderr, "artwork_gen: cannot write %s\n", qPrintable(strPath));
                return 1;
            }
            out << "    <file>" << strName << "</file>\n";
        }
    }
    out << "  </qresource>\n</RCC>\n";
    return 0;
}
