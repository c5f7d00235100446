#include "loader/ui/resource_image.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QtGlobal>

#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

bool denseScreen() {
    return qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
}

QImage decode(const QString& name, bool dense) {
    // Screens of twice the density get the picture drawn at twice the
    // pixels, so it stays sharp at the same size on screen.
    if (dense) {
        QString denseName = name;
        denseName.insert(denseName.lastIndexOf('.'), QStringLiteral("@2x"));
        QImage image(QStringLiteral(":/art/") + denseName);
        if (!image.isNull()) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2.0);
            return image;
        }
    }
    QImage image(QStringLiteral(":/art/") + name);
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::mutex g_mutex;
QHash<QString, std::shared_future<QImage>> g_preloaded;
std::vector<std::thread> g_decoders;

// Before the application object goes: a decoder still at work would read
// the image plug-ins as they are torn down.
void joinDecoders() {
    std::vector<std::thread> decoders;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        decoders.swap(g_decoders);
        g_preloaded.clear();
    }
    for (std::thread& decoder : decoders) decoder.join();
}

}  // namespace

void PreloadResourceImages(const QStringList& names) {
    // The decoders are joined as the application object ends: without
    // one, the pictures are decoded when they are loaded.
    if (!QCoreApplication::instance()) return;
    initArtResources();
    const bool dense = denseScreen();
    std::vector<std::pair<QString, std::promise<QImage>>> jobs;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const QString& name : names) {
        if (g_preloaded.contains(name)) continue;
        std::promise<QImage> promise;
        g_preloaded.insert(name, promise.get_future().share());
        jobs.emplace_back(name, std::move(promise));
    }
    if (jobs.empty()) return;
    if (g_decoders.empty()) qAddPostRoutine(joinDecoders);
    g_decoders.emplace_back([jobs = std::move(jobs), dense]() mutable {
        for (auto& job : jobs) job.second.set_value(decode(job.first, dense));
    });
}

QImage LoadResourceImage(const QString& strName) {
    initArtResources();
    std::shared_future<QImage> preloaded;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        preloaded = g_preloaded.take(strName);
    }
    if (preloaded.valid()) return preloaded.get();
    return decode(strName, denseScreen());
}
