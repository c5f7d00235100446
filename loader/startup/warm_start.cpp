/*
 * WarmStart runs WarmFill on a thread of its own. run() fetches the manifest, or takes the given
 * one, publishes it, and hands it to fill(). fill() reads the previous record, sends the plan's
 * requests through a CacheClient, republishes progress after each reply, and finally writes the
 * new record. Two locks are involved. m_mutex guards what the GUI polls. A local mutex guards the
 * plan, which this thread and the reply callbacks share, and it is always taken before m_mutex.
 * stop() sets m_stop and joins the thread.
 */
#include "loader/startup/warm_start.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "common/general.h"
#include "loader/browser/cache_client.h"
#include "loader/startup/manifest_fetch.h"
#include "loader/startup/warm_fill.h"
#include "update/text_lines.h"

namespace loader {

// A relative name, so the file is opened in the process's current directory.
const char kWarmFillRecordFile[] = "warmfill.txt";

namespace {

const char kLogChannel[] = "loader";

// The version tag the cache keeps: the base URL's last folder.
std::string versionTag(const std::string& baseUrl) {
    const std::string path = baseUrl.substr(0, baseUrl.size() - 1);
    return path.substr(path.rfind('/') + 1);
}

bool writeRecord(const std::string& text, platform::Env& env) {
    // The record is written to a temporary file and then renamed, so a write that breaks off
    // leaves the previous record whole.
    const std::string temp = std::string(kWarmFillRecordFile) + ".tmp";
    std::FILE* pFile = std::fopen(temp.c_str(), "wb");
    if (!pFile) return false;
    const bool bWritten = std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
    // fclose is checked as well, because buffered bytes may fail only when the file is closed. On
    // any failure the temporary file is deleted.
    if (std::fclose(pFile) != 0 || !bWritten) {
        env.deleteFile(temp);
        return false;
    }
    return env.renameFile(temp, kWarmFillRecordFile).ok();
}

}  // namespace

WarmStart& WarmStart::get() {
    // The instance is created on the first get(). Its destructor calls stop() at process exit.
    static WarmStart instance;
    return instance;
}

WarmStart::~WarmStart() {
    stop();
}

void WarmStart::start(const std::string& strManifestUrl, std::uint16_t port, platform::Env& env) {
    // A thread that has ended stays joinable until stop() joins it. Until then, a further start()
    // does nothing.
    if (strManifestUrl.empty() || m_thread.joinable()) return;
    // This is reset before the thread starts, so an earlier stop() does not end the new fill at
    // once.
    m_stop = false;
    // env is passed by reference and must outlive the thread.
    m_thread = std::thread(&WarmStart::run, this, strManifestUrl, nullptr, port, std::ref(env));
}

void WarmStart::startWith(manifest::Manifest listed, std::uint16_t port, platform::Env& env) {
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread(&WarmStart::run, this, std::string(),
                           std::make_shared<const manifest::Manifest>(std::move(listed)), port,
                           std::ref(env));
}

void WarmStart::stop() {
    // The flag is set before the join so that the manifest fetch and the fill loop both see it.
    // With no thread running, only the flag changes.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

WarmStart::Progress WarmStart::progress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

std::shared_ptr<const manifest::Manifest> WarmStart::manifest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manifest;
}

void WarmStart::run(std::string strManifestUrl, std::shared_ptr<const manifest::Manifest> given,
                    std::uint16_t port, platform::Env& env) {
    if (!given) {
        // A launcher closed meanwhile gives up on an operator that does not
        // answer.
        std::optional<manifest::Manifest> fetched = FetchManifest(strManifestUrl, env, &m_stop);
        if (!fetched || m_stop) {
            // Nothing to fill: nothing to show.
            std::lock_guard<std::mutex> lock(m_mutex);
            // The text stays empty and m_manifest stays null, so the GUI shows nothing and
            // manifest() returns null.
            m_progress.ended = true;
            return;
        }
        given = std::make_shared<const manifest::Manifest>(std::move(*fetched));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The manifest is published before any request is sent, so manifest() is non-null for the
        // whole fill.
        m_manifest = given;
    }
    fill(*given, port, env);
}

void WarmStart::fill(const manifest::Manifest& listed, std::uint16_t port, platform::Env& env) {
    std::string strRecord;
    // strRecord starts empty; if nothing is read, the plan treats it as having no previous record
    // and fetches everything listed.
    TextLines::readFile(kWarmFillRecordFile, strRecord);
    std::mutex mutex;  // guards plan and wakes this thread on every reply
    std::condition_variable wake;
    WarmFill plan(listed, strRecord);
    const std::string tag = versionTag(listed.baseUrl);
    // This is called only with `mutex` held, so the plan it copies is consistent.
    auto publish = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress = Progress{plan.progressText(), plan.ended(), plan.doneCount(), plan.total()};
    };
    {
        std::lock_guard<std::mutex> lock(mutex);
        publish();
        // With nothing to fetch, no client is created and the old record is left as it is.
        if (plan.total() == 0) return;
    }
    general::outputstring(kLogChannel, "warm start: %zu of %zu resources to fetch", plan.total(),
                          listed.entries.size());
    {
        // One connection of its own, as many outstanding as the plan allows.
        CacheClient client(port, 1, static_cast<int>(WarmFill::kDefaultLimit));
        // vornhelper may still be starting, or be brought back meanwhile.
        client.setReconnectPatience(std::chrono::seconds(10));
        std::unique_lock<std::mutex> lock(mutex);
        // The loop wakes on each reply, or at least every 200 ms, because stop() does not notify
        // `wake`. So a stop is noticed within about that time.
        while (!m_stop && !plan.ended()) {
            while (std::optional<manifest::Entry> entry = plan.next()) {
                BridgeRequest request{entry->name, listed.baseUrl, tag, entry->sha256};
                // The name is copied by value because `entry` is gone by the time the reply
                // arrives.
                const std::string name = entry->name;
                client.fetch(request, [&, name](CacheClient::Result result) {
                    std::lock_guard<std::mutex> guard(mutex);
                    // Given up at the stop: not a failure of the resource.
                    if (!m_stop || result.ok) plan.finished(name, result.ok);
                    publish();
                    wake.notify_one();
                });
            }
            // wait_for releases `mutex` while waiting, which lets the reply callbacks update the
            // plan.
            wake.wait_for(lock, std::chrono::milliseconds(200));
        }
        // The lock must be released here: the client's destruction runs the remaining callbacks,
        // and each of them takes `mutex`.
        lock.unlock();
        // The client's end fails what is still outstanding, under `mutex`.
    }
    // Once the client has ended, no callback touches the plan any more, so the record taken here
    // is final.
    std::lock_guard<std::mutex> lock(mutex);
    if (!writeRecord(plan.record(), env))
        general::outputstring(kLogChannel, "warm start: record %s not written",
                              kWarmFillRecordFile);
    // The number fetched is the number that ended minus those that failed.
    general::outputstring(kLogChannel, "warm start %s: %zu fetched, %zu failed of %zu",
                          m_stop ? "stopped" : "ended", plan.doneCount() - plan.failedCount(),
                          plan.failedCount(), plan.total());
}

}  // namespace loader
