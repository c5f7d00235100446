// kv_screen_grab FILE.png: saves the whole screen of $DISPLAY as a picture,
// for tests written as scripts (tests/package/package_test.sh).
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_screen_grab FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "kv_screen_grab: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
