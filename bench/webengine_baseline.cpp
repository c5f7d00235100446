// webengine_baseline URL WIDTH HEIGHT: the smallest Qt WebEngine program
// that shows a page in a window, the anchor of loader's start-up time and
// memory in launcher_startup_bench (which runs it like loader and ends it
// with SIGTERM).
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: webengine_baseline URL WIDTH HEIGHT\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QWebEngineView view;
    view.resize(std::atoi(argv[2]), std::atoi(argv[3]));
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
