#pragma once
// UrlConfig: the process-wide URL set of loader, filled once at start-up by
// LoadUrlConfig and only read afterwards.
#include <functional>
#include <string>

#include "platform/env.h"

class UrlConfig {
public:
    static UrlConfig& get();

    // Base URL of the update files; empty means no update check.
    std::string updateUrl() const { return m_update; }
    // The operator's resource manifest ([URL] url_manifest of the platform
    // INI file); empty when it names none.
    std::string manifestUrl() const { return m_manifest; }
    // The launcher page.
    std::string miniUrl() const { return m_mini; }
    // Pages the launcher's buttons open.
    std::string gameUrl() const { return m_game; }
    std::string chargeUrl() const { return m_charge; }
    std::string callUrl() const { return m_call; }
    std::string forumUrl() const { return m_forum; }

    void setUpdateUrl(const std::string& strUrl) { m_update = strUrl; }
    void setManifestUrl(const std::string& strUrl) { m_manifest = strUrl; }
    void setMiniUrl(const std::string& strUrl) { m_mini = strUrl; }
    void setGameUrl(const std::string& strUrl) { m_game = strUrl; }
    void setChargeUrl(const std::string& strUrl) { m_charge = strUrl; }
    void setCallUrl(const std::string& strUrl) { m_call = strUrl; }
    void setForumUrl(const std::string& strUrl) { m_forum = strUrl; }

    // Back to the initial values.
    void reset() { *this = UrlConfig(); }

private:
    UrlConfig() = default;

    std::string m_update;
    std::string m_manifest;
    std::string m_mini = "about:blank";
    std::string m_game = "about:blank";
    std::string m_charge = "about:blank";
    std::string m_call = "about:blank";
    std::string m_forum = "about:blank";
};

// Fills the URL set from "miniurl.ini" when it has a first line, otherwise
// from the platform INI file fetched from the configuration server (the
// update base URL and the manifest URL, [URL] url_update and url_manifest)
// and the URL keys of cfgdata.s3db. False only when the platform file cannot be
// created. Runs in the installation directory. `beforeFetch` runs before
// the platform file is fetched (never for "miniurl.ini").
bool LoadUrlConfig(platform::Env& env = platform::Env::get(),
                   const std::function<void()>& beforeFetch = {});
