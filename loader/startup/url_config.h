#pragma once
// UrlConfig: the process-wide URL set of loader, filled once at start-up by
// LoadUrlConfig and only read afterwards.
#include <string>

#include "platform/env.h"

class UrlConfig {
public:
    static UrlConfig& get();

    // Base URL of the update files; empty means no update check.
    std::string updateUrl() const { return m_strUpdate; }
    // The operator's resource manifest ([URL] url_manifest of the platform
    // INI file); empty when it names none.
    std::string manifestUrl() const { return m_strManifest; }
    // The launcher page.
    std::string miniUrl() const { return m_strMini; }
    // Pages the launcher's buttons open.
    std::string gameUrl() const { return m_strGame; }
    std::string chargeUrl() const { return m_strCharge; }
    std::string callUrl() const { return m_strCall; }
    std::string forumUrl() const { return m_strForum; }

    void setUpdateUrl(const std::string& strUrl) { m_strUpdate = strUrl; }
    void setManifestUrl(const std::string& strUrl) { m_strManifest = strUrl; }
    void setMiniUrl(const std::string& strUrl) { m_strMini = strUrl; }
    void setGameUrl(const std::string& strUrl) { m_strGame = strUrl; }
    void setChargeUrl(const std::string& strUrl) { m_strCharge = strUrl; }
    void setCallUrl(const std::string& strUrl) { m_strCall = strUrl; }
    void setForumUrl(const std::string& strUrl) { m_strForum = strUrl; }

    // Back to the initial values.
    void reset() { *this = UrlConfig(); }

private:
    UrlConfig() = default;

    std::string m_strUpdate;
    std::string m_strManifest;
    std::string m_strMini = "about:blank";
    std::string m_strGame = "about:blank";
    std::string m_strCharge = "about:blank";
    std::string m_strCall = "about:blank";
    std::string m_strForum = "about:blank";
};

// Fills the URL set from "miniurl.ini" when it has a first line, otherwise
// from the platform INI file fetched from the configuration server (the
// update base URL and the manifest URL, [URL] url_update and url_manifest)
// and the URL keys of cfgdata.s3db. False only when the platform file cannot be
// created. Runs in the installation directory.
bool LoadUrlConfig(platform::Env& env = platform::Env::get());
