#include "loader/ui/browser_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include "loader/browser/cache_folder_emptying.h"
#include "platform/env.h"

const char* const kBrowserProfileName = "browser";

namespace {

QWebEngineProfile* g_pProfile = nullptr;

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
}

}  // namespace

QWebEngineProfile* browserProfile() {
    if (g_pProfile) return g_pProfile;
    const QString strStorage = folderIn(QStandardPaths::AppDataLocation);
    const QString strCache = folderIn(QStandardPaths::CacheLocation);
    makePrivateFolder(strStorage);
    makePrivateFolder(strCache);
    // Nothing of the engine has the cache folder open yet.
    EmptyRequestedCacheFolder(platform::Env::get(), strCache.toStdString());

    g_pProfile = new QWebEngineProfile(QString::fromLatin1(kBrowserProfileName));
    g_pProfile->setPersistentStoragePath(strStorage);
    g_pProfile->setCachePath(strCache);
    g_pProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    g_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    qAddPostRoutine(deleteProfile);
    return g_pProfile;
}
