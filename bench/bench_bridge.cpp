// bench_bridge: a page loading cached pictures through the client's
// resource bridge (vornres: -> vornhelper), against the same page loading
// the same files straight from a local nginx; time until all are loaded, in
// one run, on a test desktop of its own (Xvfb). Two pages: 500 pictures of
// about 20 KB and 50 of about 1 MB. The browser's own HTTP cache is off, so
// every load asks its server again. Each round starts a cache server with an
// empty cache (the shipped settings of cfgdata.s3db), loads the page through
// it once (first load, the cache filling from nginx), then again (cached),
// then straight from nginx, then through a scheme handler that answers every
// request at once from memory (the floor: the least any custom-scheme bridge
// costs in this browser engine); printed are the medians over the rounds and
// the ratios to nginx. --paced runs the same rounds at the paced settings too
// (50 ms pass, 10 replies per pass).
//
// Needs the fixed ports free: start it through bench/run_bridge_bench.sh.
//
//   bench_bridge [--rounds N] [--paced] [--small-only]

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/external_tools.h"
#include "loader/browser/bridge_request.h"
#include "loader/ui/resource_scheme_handler.h"
#include "tests/support/gui_session.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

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

// A noisy `side` x `side` opaque picture: about 3 bytes a pixel as PNG
// (76: about 20 KB; 590: about 1 MB).
std::string NoisePng(quint32 seed, int side) {
    QImage image(side, side, QImage::Format_RGB32);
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

double Ratio(double ours, double theirs) {
    return ours > 0 && theirs > 0 ? ours / theirs : -1;
}

// The floor: answers each request of the scheme at once with bytes already
// in memory (no server, no socket, no other thread).
class MemorySchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    void add(const std::string& name, const std::string& bytes) {
        m_files[name] = QByteArray::fromStdString(bytes);
    }
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const std::optional<BridgeRequest> request =
            ParseBridgeUrl(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
        const auto it = request ? m_files.find(request->name) : m_files.end();
        if (it == m_files.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(it->second);
        buffer->open(QIODevice::ReadOnly);
        job->reply("image/png", buffer);
    }

private:
    std::map<std::string, QByteArray> m_files;
};

struct PictureSet {
    const char* label;
    const char* folder;
    int count;
    int side;
};

struct Pace {
    const char* label;
    int passMs, repliesPerPass, waitsPerPass;  // < 0: as shipped
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    bool paced = false;
    bool smallOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--paced") {
            paced = true;
        } else if (arg == "--small-only") {
            smallOnly = true;
        } else {
            std::fprintf(stderr, "usage: bench_bridge [--rounds N] [--paced] [--small-only]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testsupport::GuiSession session;
    testsupport::setWebEngineTestEnvironment();
    ResourceSchemeHandler::registerScheme();
    QApplication app(argc, argv);

    std::vector<PictureSet> sets = {{"500 pictures of about 20 KB", "small", 500, 76}};
    if (!smallOnly) sets.push_back({"50 pictures of about 1 MB", "large", 50, 590});
    std::vector<Pace> paces = {{"shipped settings (cfgdata.s3db as installed)", -1, -1, -1}};
    if (paced) paces.push_back({"paced (50 ms pass, 10 replies/pass)", 50, 10, 10});

    testsupport::TempDir root;
    std::vector<std::vector<std::string>> names(sets.size());
    std::vector<std::vector<std::string>> contents(sets.size());
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (int i = 0; i < sets[s].count; ++i) {
            names[s].push_back(std::string(sets[s].folder) + "/" + std::to_string(i) + ".png");
            contents[s].push_back(NoisePng(static_cast<quint32>(i + 1), sets[s].side));
            root.writeFile("res/v1/" + names[s].back(), contents[s].back());
        }
    }
    bench::Nginx nginx(root.path(), kNginxPort);
    const std::string base = nginx.baseUrl() + "/res/v1/";
    MemorySchemeHandler memory;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t i = 0; i < names[s].size(); ++i) memory.add(names[s][i], contents[s][i]);
    }

    QWebEngineProfile profile;  // in memory, no HTTP cache
    profile.setHttpCacheType(QWebEngineProfile::NoCache);
    QWebEnginePage page(&profile);

    std::printf(
        "bench_bridge: %d rounds, each with an empty cache; medians of the time to all "
        "pictures loaded\n",
        rounds);
    int round = 0;  // goes into every URL: no round finds an earlier one in memory
    for (std::size_t s = 0; s < sets.size(); ++s) {
        std::vector<std::string> direct, bridged;
        for (const std::string& name : names[s]) {
            direct.push_back(base + name);
            bridged.push_back(MakeBridgeUrl(base, name));
        }
        for (const Pace& pace : paces) {
            std::vector<double> first, cached, straight, floor;
            int failedTotal = 0;
            for (int r = 0; r < rounds; ++r, ++round) {
                testsupport::InstallDir install{"vornhelper"};
                if (pace.passMs >= 0) install.setConfigInt("helper_pass_ms", pace.passMs);
                if (pace.repliesPerPass >= 0)
                    install.setConfigInt("helper_replies_per_pass", pace.repliesPerPass);
                if (pace.waitsPerPass >= 0)
                    install.setConfigInt("helper_waits_per_pass", pace.waitsPerPass);
                auto loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
                auto server = testsupport::ChildProcess::start(install.file("vornhelper"), {},
                                                               install.path());
                testsupport::TcpClient probe;
                if (!probe.connect(8492, 20s)) {
                    std::fprintf(stderr, "bench_bridge: vornhelper does not listen\n");
                    return 1;
                }
                probe.close();
                ResourceSchemeHandler handler;
                handler.install(&profile);
                handler.setConfiguredPages({nginx.baseUrl() + "/"});
                int f1 = 0, f2 = 0, f3 = 0;
                first.push_back(LoadOnce(page, PageHtml(bridged, round), nginx.baseUrl(), f1));
                cached.push_back(
                    LoadOnce(page, PageHtml(bridged, round + 100000), nginx.baseUrl(), f2));
                straight.push_back(LoadOnce(page, PageHtml(direct, round), nginx.baseUrl(), f3));
                profile.removeUrlSchemeHandler(&handler);
                profile.installUrlSchemeHandler(QByteArray(kBridgeScheme), &memory);
                int f4 = 0;
                floor.push_back(
                    LoadOnce(page, PageHtml(bridged, round + 200000), nginx.baseUrl(), f4));
                profile.removeUrlSchemeHandler(&memory);
                failedTotal += f1 + f2 + f3 + f4;
                server.kill();
            }
            const double mFirst = Median(first), mCached = Median(cached),
                         mStraight = Median(straight), mFloor = Median(floor);
            std::printf("  %s, %s%s\n", sets[s].label, pace.label,
                        failedTotal ? "  (SOME PICTURES FAILED)" : "");
            std::printf("    straight from nginx:                  %8.0f ms\n", mStraight);
            std::printf(
                "    cached, through the bridge:           %8.0f ms   ratio %.2f "
                "(goal <= 0.5)\n",
                mCached, Ratio(mCached, mStraight));
            std::printf(
                "    first load (empty cache, from nginx): %8.0f ms   ratio %.2f "
                "(goal <= 1.2)\n",
                mFirst, Ratio(mFirst, mStraight));
            std::printf("    floor (scheme handler from memory):   %8.0f ms   ratio %.2f\n", mFloor,
                        Ratio(mFloor, mStraight));
            if (failedTotal) std::printf("    %d pictures failed in all\n", failedTotal);
        }
    }
    return 0;
}
