#pragma once
// WarmStart: the warm start while the launcher shows. On a thread of its
// own it fetches the operator's manifest (loader/startup/manifest_fetch.h),
// then asks the cache server for every listed resource the previous fill
// did not fetch at its hash (loader/startup/warm_fill.h), on one connection
// of its own with at most WarmFill::kDefaultLimit requests outstanding, so
// that the game's requests on the bridge's connections find room in the
// server's download pool and wait at most for the downloads under way.
//
// The record of what was fetched ("warmfill.txt" in the installation
// directory) is written when the fill ends or is stopped, to a temporary
// file renamed over the old one: a fill that fails or is stopped part-way
// goes on at the next start. The server itself writes each resource to a
// temporary file and renames it, so a stopped fill leaves nothing
// half-written in the cache.
//
// Threads: start() and stop() on one thread (the start-up's); progress()
// and manifest() from any thread (the GUI polls them).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "manifest/manifest.h"
#include "platform/env.h"

namespace loader {

extern const char kWarmFillRecordFile[];  // "warmfill.txt"

class WarmStart {
public:
    // The one warm start of the process.
    static WarmStart& get();

    WarmStart() = default;
    ~WarmStart();
    WarmStart(const WarmStart&) = delete;
    WarmStart& operator=(const WarmStart&) = delete;

    // Starts the fill for the manifest at strManifestUrl (nothing when it
    // is empty) against the cache server on `port`.
    void start(const std::string& strManifestUrl, std::uint16_t port,
               platform::Env& env = platform::Env::get());
    // Ends the fill: the outstanding requests are given up, the record
    // written. Returns once the thread has ended.
    void stop();

    struct Progress {
        std::string text;    // WarmFill::progressText(); empty: nothing to show
        bool ended = false;  // the fill ended, or there is none (no manifest)
        std::size_t done = 0;
        std::size_t total = 0;
    };
    Progress progress() const;
    // The manifest in use, once fetched and accepted; null before or without.
    std::shared_ptr<const manifest::Manifest> manifest() const;

    // For a fill given a manifest directly (tests): no fetch.
    void startWith(manifest::Manifest listed, std::uint16_t port,
                   platform::Env& env = platform::Env::get());

private:
    void run(std::string strManifestUrl, std::shared_ptr<const manifest::Manifest> given,
             std::uint16_t port, platform::Env& env);
    void fill(const manifest::Manifest& listed, std::uint16_t port, platform::Env& env);

    mutable std::mutex m_mutex;  // guards m_progress and m_manifest
    Progress m_progress;
    std::shared_ptr<const manifest::Manifest> m_manifest;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace loader
