// bench_bridge: a page loading 500 cached 20 KB pictures through the
// client's resource bridge (vornres: -> vornhelper), against the same page
// loading them straight from a local nginx; time until all are loaded, both
// in one run, on a test desktop of its own (Xvfb). The browser's own HTTP
// cache is off, so every round asks its server again. The cache server runs
// at its default pace (50 ms pass, 10 replies per pass) and flat out.
//
// Needs the fixed ports free: start it through bench/run_bridge_bench.sh.
//
//   bench_bridge [--rounds N]

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/external_tools.h"
#include "loader/browser/bridge_request.h"
#include "loader/ui/resource_scheme.h"
#include "tests/support/gui_session.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPictures = 500;
constexpr std::uint16_t kNginxPort = 18081;

// Runs the event loop until `condition` holds or `timeout` passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A noisy 76 x 76 picture: about 20 KB as PNG.
std::string NoisePng(quint32 seed) {
    QImage image(76, 76, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The page; `round` goes into every URL's query, so that the engine's
// memory cache of an earlier round serves nothing (both servers ignore it).
QString PageHtml(const std::vector<std::string>& urls, int round) {
    QString list;
    for (const std::string& url : urls) {
        list += QStringLiteral("'%1?round=%2',")
                    .arg(QString::fromStdString(url), QString::number(round));
    }
    return QStringLiteral(R"(<!doctype html><html><body><script>
const urls = [%1];
const start = performance.now();
let done = 0, failed = 0;
for (const u of urls) {
  const img = new Image();
  img.onload = () => { if (++done + failed === urls.length) finish(); };
  img.onerror = () => { ++failed; if (done + failed === urls.length) finish(); };
  img.src = u;
  document.body.appendChild(img);
}
function finish() { document.title = 'done ' + (performance.now() - start).toFixed(1) + ' ' + failed; }
</script></body></html>)")
        .arg(list);
}

// Loads the page and returns the milliseconds the page measured, or -1.
double LoadOnce(QWebEnginePage& page, const QString& html, const std::string& origin, int& failed) {
    page.setHtml(QStringLiteral("<title>blank</title>"),
                 QUrl(QString::fromStdString(origin + "/x")));
    WaitFor([&] { return page.title() == "blank"; }, 20s);
    page.setHtml(html, QUrl(QString::fromStdString(origin + "/bench.html")));
    if (!WaitFor([&] { return page.title().startsWith("done "); }, 300s)) return -1;
    const QStringList parts = page.title().split(' ');
    failed = parts.value(2).toInt();
    return parts.value(1).toDouble();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    }
    testsupport::GuiSession session;
    testsupport::setWebEngineTestEnvironment();
    CResourceSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);

    testsupport::TempDir root;
    std::vector<std::string> names;
    for (int i = 0; i < kPictures; ++i) {
        names.push_back("pic/" + std::to_string(i) + ".png");
        root.writeFile("res/v1/" + names.back(), NoisePng(static_cast<quint32>(i + 1)));
    }
    bench::Nginx nginx(root.path(), kNginxPort);
    const std::string base = nginx.baseUrl() + "/res/v1/";
    std::vector<std::string> direct, bridged;
    for (const std::string& name : names) {
        direct.push_back(base + name);
        bridged.push_back(MakeBridgeUrl(base, name));
    }

    QWebEngineProfile profile;  // in memory, no HTTP cache
    profile.setHttpCacheType(QWebEngineProfile::NoCache);
    QWebEnginePage page(&profile);

    std::printf(
        "bench_bridge: %d pictures of about %zu bytes, %d rounds, median time to all loaded\n",
        kPictures, NoisePng(1).size(), rounds);
    struct Pace {
        const char* label;
        int passMs, repliesPerPass, waitsPerPass;
    };
    const Pace paces[] = {{"default pace (50 ms pass, 10 replies/pass)", -1, -1, -1},
                          {"flat out (1 ms pass, no per-pass limits)", 1, 0, 0}};
    for (const Pace& pace : paces) {
        testsupport::InstallDir install{"vornhelper"};
        if (pace.passMs >= 0) install.setConfigInt("helper_pass_ms", pace.passMs);
        if (pace.repliesPerPass >= 0)
            install.setConfigInt("helper_replies_per_pass", pace.repliesPerPass);
        if (pace.waitsPerPass >= 0)
            install.setConfigInt("helper_waits_per_pass", pace.waitsPerPass);
        auto loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
        auto server =
            testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path());
        testsupport::TcpClient probe;
        if (!probe.connect(8492, 20s)) {
            std::fprintf(stderr, "bench_bridge: vornhelper does not listen\n");
            return 1;
        }
        probe.close();
        CResourceSchemeHandler handler;
        handler.Install(&profile);
        handler.SetConfiguredPages({nginx.baseUrl() + "/"});

        int failed = 0;
        int round = pace.passMs >= 0 ? 1000 : 0;
        const double fill = LoadOnce(page, PageHtml(bridged, round++), nginx.baseUrl(), failed);
        std::printf("  %s\n    first load through the bridge (cache filling): %.0f ms, %d failed\n",
                    pace.label, fill, failed);
        std::vector<double> viaBridge, viaNginx;
        for (int r = 0; r < rounds; ++r) {
            int f1 = 0, f2 = 0;
            viaBridge.push_back(LoadOnce(page, PageHtml(bridged, round), nginx.baseUrl(), f1));
            viaNginx.push_back(LoadOnce(page, PageHtml(direct, round), nginx.baseUrl(), f2));
            ++round;
            if (f1 || f2)
                std::printf("    round %d: %d failed through the bridge, %d from nginx\n", r, f1,
                            f2);
        }
        std::printf("    cached, through the bridge: %.0f ms\n", Median(viaBridge));
        std::printf("    straight from nginx:        %.0f ms\n", Median(viaNginx));
        profile.removeUrlSchemeHandler(&handler);
        server.kill();
    }
    return 0;
}
