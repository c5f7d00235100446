#include "loader/ui/browser_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <memory>

#include "common/general.h"
#include "loader/browser/cache_folder_emptying.h"
#include "platform/env.h"

const char* const kBrowserProfileName = "browser";

namespace {

QWebEngineProfile* g_pProfile = nullptr;
// Held while this process's browser uses the profile's folders.
std::unique_ptr<platform::Env::FileLock> g_pProfileLock;

// The engine's own layout for a named profile: a profile gets its folders
// from its name before any path can be set, and would leave its first
// settings file in them if they were other ones.
QString folderIn(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + QStringLiteral("/QtWebEngine/") +
           QString::fromLatin1(kBrowserProfileName);
}

// Created when missing; the player's logins are nobody else's business.
void makePrivateFolder(const QString& strPath) {
    QDir().mkpath(strPath);
    QFile::setPermissions(strPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs as the application object ends, before the browser engine's own
// clean-up (registered after it, so called before it): the engine must
// still be there when a profile goes.
void deleteProfile() {
    delete g_pProfile;
    g_pProfile = nullptr;
    g_pProfileLock.reset();
}

}  // namespace

QWebEngineProfile* browserProfile() {
    if (g_pProfile) return g_pProfile;
    const QString strStorage = folderIn(QStandardPaths::AppDataLocation);
    const QString strCache = folderIn(QStandardPaths::CacheLocation);
    makePrivateFolder(strStorage);
    makePrivateFolder(strCache);
    qAddPostRoutine(deleteProfile);
    // The browser engine keeps a profile's folders to one process: a second
    // loader of the same player would corrupt its databases and cache, and
    // empty the cache folder under the first one. It runs in memory instead.
    g_pProfileLock = platform::Env::get().tryLockFile(strStorage.toStdString() + ".lock");
    if (!g_pProfileLock) {
        general::outputstring("loader",
                              "another loader of this user has the browser profile %s: this one "
                              "keeps its logins and cache in memory until it ends",
                              qPrintable(strStorage));
        g_pProfile = new QWebEngineProfile();
        return g_pProfile;
    }
    // Nothing of the engine has the cache folder open yet.
    EmptyRequestedCacheFolder(platform::Env::get(), strCache.toStdString());

    g_pProfile = new QWebEngineProfile(QString::fromLatin1(kBrowserProfileName));
    g_pProfile->setPersistentStoragePath(strStorage);
    g_pProfile->setCachePath(strCache);
    g_pProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    g_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return g_pProfile;
}
