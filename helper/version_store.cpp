#include "helper/version_store.h"

#include <sqlite3.h>

#include "common/general.h"
#include "helper/check.h"
#include "helper/readable_file.h"
#include "sql/definitions.h"
#include "sql/exception.h"
#include "sql/table.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

}  // namespace

void VersionStore::open(const std::string& strFile) {
    boost::lock_guard<boost::mutex> lock(m_mutexWriter);
    try {
        m_DB.open(strFile);
    } catch (const sql::Exception&) {
        // isOpen stays false; loading reports it.
    }
}

void VersionStore::close() {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    m_DB.close();
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    m_mapResVersion.clear();
}

bool VersionStore::loadResourceVersions() {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    try {
        sql::Table table(m_DB.handle(), "resource_version", sql::resourceVersionFields);
        table.selectAll();
        boost::lock_guard<boost::mutex> lock(m_mutexVersion);
        for (int i = 0; i < table.rowCount(); ++i) {
            const sql::Record* pRecord = table.row(i);
            m_mapResVersion[pRecord->valueByName("name")->toText()] =
                pRecord->valueByName("version")->toText();
        }
    } catch (const sql::Exception& e) {
        general::outputstdout("%s", e.what());
        return false;
    }
    return true;
}

bool VersionStore::isResourceOutdated(const std::string& strFileNameWithPath,
                                      const std::string& strVersion) {
    if (strFileNameWithPath.empty() || strVersion.empty()) {
        return isResourceOutdated(strFileNameWithPath, strVersion, false);
    }
    return isResourceOutdated(strFileNameWithPath, strVersion, canRead(strFileNameWithPath));
}

bool VersionStore::isResourceOutdated(const std::string& strFileNameWithPath,
                                      const std::string& strVersion, bool bCanRead) {
    if (!CHECK_REQUIRED(!strFileNameWithPath.empty() && !strVersion.empty())) return false;
    if (!bCanRead) return true;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    // The logged condition reads as the operators know it.
    if (!CHECK_REQUIRED(m_mapResVersion.find(strFileNameWithPath.c_str()) !=
                        m_mapResVersion.end())) {
        return true;
    }
    return m_mapResVersion[strFileNameWithPath] != strVersion;
}

bool VersionStore::isCurrentCopy(const std::string& strFileNameWithPath,
                                 const std::string& strVersion) {
    if (strVersion.empty() || !canRead(strFileNameWithPath)) return false;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(strFileNameWithPath);
    return it != m_mapResVersion.end() && it->second == strVersion;
}

bool VersionStore::recordDownload(const std::string& strFileNameWithPath,
                                  const std::string& strVersion) {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    {
        boost::lock_guard<boost::mutex> lock(m_mutexVersion);
        m_mapResVersion[strFileNameWithPath] = strVersion;
    }
    return saveResourceVersion(strFileNameWithPath, strVersion);
}

void VersionStore::placeDownload(const std::string& strFileNameWithPath,
                                 const std::string& strVersion, std::function<bool()> placeFile,
                                 std::function<void(Placed)> onDone) {
    {
        boost::lock_guard<boost::mutex> lock(m_mutexPending);
        m_vecPending.push_back(
            {strFileNameWithPath, strVersion, std::move(placeFile), std::move(onDone)});
        if (m_bWriting) return;  // the worker writing takes it with its next group
        m_bWriting = true;
    }
    for (;;) {
        std::vector<PendingDownload> vecGroup;
        {
            boost::lock_guard<boost::mutex> lock(m_mutexPending);
            if (m_vecPending.empty()) {
                m_bWriting = false;
                return;
            }
            vecGroup.swap(m_vecPending);
        }
        writeGroup(vecGroup);
    }
}

void VersionStore::writeGroup(std::vector<PendingDownload>& vecGroup) {
    std::vector<Placed> vecResult(vecGroup.size(), Placed::NotPlaced);
    {
        boost::lock_guard<boost::mutex> writer(m_mutexWriter);

        // A path recorded with another tag loses that tag, in memory and on
        // disk, before its file is replaced.
        std::vector<const PendingDownload*> vecRetag;
        {
            boost::lock_guard<boost::mutex> lock(m_mutexVersion);
            for (const PendingDownload& download : vecGroup) {
                auto it = m_mapResVersion.find(download.strPath);
                if (it == m_mapResVersion.end() || it->second == download.strVersion) continue;
                m_mapResVersion.erase(it);
                vecRetag.push_back(&download);
            }
        }
        if (!vecRetag.empty() && m_DB.isOpen() && execute("begin")) {
            for (const PendingDownload* pDownload : vecRetag) {
                saveResourceVersion(pDownload->strPath, "");
            }
            if (!execute("commit")) execute("rollback");
        }

        std::vector<bool> vecPlaced;
        for (const PendingDownload& download : vecGroup) vecPlaced.push_back(download.placeFile());

        // One transaction for the whole group: one write to disk, however
        // many downloads finished together.
        const bool bInTransaction = m_DB.isOpen() && execute("begin");
        std::vector<bool> vecStored(vecGroup.size(), false);
        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            if (vecPlaced[i]) {
                vecStored[i] = saveResourceVersion(vecGroup[i].strPath, vecGroup[i].strVersion);
            }
        }
        if (bInTransaction && !execute("commit")) {
            execute("rollback");
            vecStored.assign(vecGroup.size(), false);
        }

        boost::lock_guard<boost::mutex> lock(m_mutexVersion);
        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            if (!vecPlaced[i]) continue;
            m_mapResVersion[vecGroup[i].strPath] = vecGroup[i].strVersion;
            vecResult[i] = vecStored[i] ? Placed::Recorded : Placed::NotStored;
        }
    }
    // Only now, with every tag of the group stored, do the replies go.
    for (std::size_t i = 0; i < vecGroup.size(); ++i) vecGroup[i].onDone(vecResult[i]);
}

bool VersionStore::execute(const char* pszStatement) {
    char* pszError = nullptr;
    const int nResult = sqlite3_exec(m_DB.handle(), pszStatement, nullptr, nullptr, &pszError);
    if (nResult != SQLITE_OK) {
        general::outputstdout("%s: %s", pszStatement,
                              pszError ? pszError : sqlite3_errstr(nResult));
    }
    sqlite3_free(pszError);
    return nResult == SQLITE_OK;
}

std::map<std::string, std::string> VersionStore::versions() {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    return m_mapResVersion;
}

bool VersionStore::saveResourceVersion(const std::string& strFileNameWithPath,
                                       const std::string& strVersion) {
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    try {
        sql::Table table(m_DB.handle(), "resource_version", sql::resourceVersionFields);
        // The path goes into the condition as a text literal, quotes doubled
        // and never cut, so every name finds its own row.
        sql::Value name;
        name.assignText(strFileNameWithPath);
        table.selectWhere("name=" + name.sqlLiteral(sql::text));
        if (table.rowCount() > 0) {
            sql::Record* pRecord = table.row(0);
            pRecord->assign("version", strVersion);
            table.update(pRecord);
        } else {
            sql::Record record(&table.fieldList());
            record.assign("name", strFileNameWithPath);
            record.assign("version", strVersion);
            table.insert(&record);
        }
    } catch (const sql::Exception& e) {
        general::outputstdout("%s", e.what());
        return false;
    }
    return true;
}
