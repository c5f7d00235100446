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

// resource_origin as sql/resdata.sql ships it, for a resdata.s3db made
// before the table existed.
static constexpr char kCreateOriginTable[] =
    "create table if not exists resource_origin (_ID INTEGER PRIMARY KEY, name TEXT, origin TEXT)";

// Runs a prepared statement with its two text parameters; false (the
// reason printed) when it fails. The statement is ready again afterwards.
bool runWith(sqlite3_stmt* pStatement, const std::string& strFirst, const std::string& strSecond) {
    sqlite3_bind_text(pStatement, 1, strFirst.data(), static_cast<int>(strFirst.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(pStatement, 2, strSecond.data(), static_cast<int>(strSecond.size()),
                      SQLITE_STATIC);
    const int nResult = sqlite3_step(pStatement);
    if (nResult != SQLITE_DONE) {
        general::outputstdout("%s: %s", sqlite3_sql(pStatement),
                              sqlite3_errmsg(sqlite3_db_handle(pStatement)));
    }
    sqlite3_reset(pStatement);
    sqlite3_clear_bindings(pStatement);
    return nResult == SQLITE_DONE;
}

}  // namespace

void VersionStore::open(const std::string& strFile) {
    boost::lock_guard<boost::mutex> lock(m_mutexWriter);
    finalizeStatements();
    try {
        m_DB.open(strFile);
    } catch (const sql::Exception&) {
        // isOpen stays false; loading reports it.
        return;
    }
    // Every group of downloads is one transaction, written ahead into a
    // log beside the database and synced only when the log is folded back
    // in, not at every commit: a commit then costs a write, where the
    // rollback journal took five syncs and a new file each time. A process
    // that ends at any point keeps every committed group; only a crash of
    // the whole system may lose the last groups' tags, and a copy without
    // its tag is "not current", downloaded again, never served wrongly.
    execute("pragma journal_mode=wal");
    execute("pragma synchronous=normal");
}

VersionStore::~VersionStore() {
    // A connection with statements left open cannot be closed.
    finalizeStatements();
}

void VersionStore::close() {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    finalizeStatements();
    m_DB.close();
    m_tags.clear();
}

bool VersionStore::loadResourceVersions() {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    // An older installation's database lacks the origins; made here, it lets
    // the copies downloaded from now on be served again after a restart.
    // Treating a missing table as "no origin recorded" instead would make
    // such an installation download every resource on every start.
    execute(kCreateOriginTable);
    try {
        sql::Table table(m_DB.handle(), "resource_version", sql::resourceVersionFields);
        table.selectAll();
        for (int i = 0; i < table.rowCount(); ++i) {
            const sql::Record* pRecord = table.row(i);
            m_tags.recordTag(pRecord->valueByName("name")->toText(),
                             pRecord->valueByName("version")->toText());
        }
        // An origin counts only beside a tag; a path without an origin row
        // keeps the empty origin, which no request matches.
        sql::Table origins(m_DB.handle(), "resource_origin", sql::resourceOriginFields);
        origins.selectAll();
        for (int i = 0; i < origins.rowCount(); ++i) {
            const sql::Record* pRecord = origins.row(i);
            m_tags.setOrigin(pRecord->valueByName("name")->toText(),
                             pRecord->valueByName("origin")->toText());
        }
    } catch (const sql::Exception& e) {
        general::outputstdout("%s", e.what());
        return false;
    }
    return true;
}

bool VersionStore::isResourceOutdated(const std::string& strFileNameWithPath,
                                      const std::string& strVersion, const std::string& strOrigin) {
    if (strFileNameWithPath.empty() || strVersion.empty()) {
        return isResourceOutdated(strFileNameWithPath, strVersion, strOrigin, false);
    }
    return isResourceOutdated(strFileNameWithPath, strVersion, strOrigin,
                              canRead(strFileNameWithPath));
}

bool VersionStore::isResourceOutdated(const std::string& strFileNameWithPath,
                                      const std::string& strVersion, const std::string& strOrigin,
                                      bool bCanRead) {
    if (!CHECK_REQUIRED(!strFileNameWithPath.empty() && !strVersion.empty())) return false;
    return m_tags.isOutdated(strFileNameWithPath, strVersion, strOrigin, bCanRead);
}

bool VersionStore::isCurrentCopy(const std::string& strFileNameWithPath,
                                 const std::string& strVersion, const std::string& strOrigin) {
    if (strVersion.empty() || strOrigin.empty() || !canRead(strFileNameWithPath)) return false;
    return m_tags.isRecordedAs(strFileNameWithPath, strVersion, strOrigin);
}

bool VersionStore::recordDownload(const std::string& strFileNameWithPath,
                                  const std::string& strVersion, const std::string& strOrigin) {
    boost::lock_guard<boost::mutex> writer(m_mutexWriter);
    const RecordedCopy copy{strVersion, strOrigin};
    m_tags.record(strFileNameWithPath, copy);
    return saveRecordedCopy(strFileNameWithPath, copy);
}

void VersionStore::placeDownload(const std::string& strFileNameWithPath,
                                 const std::string& strVersion, const std::string& strOrigin,
                                 std::function<bool()> placeFile,
                                 std::function<void(Placed)> onDone) {
    {
        boost::lock_guard<boost::mutex> lock(m_mutexPending);
        m_pending.push_back({strFileNameWithPath, RecordedCopy{strVersion, strOrigin},
                             std::move(placeFile), std::move(onDone)});
        if (m_writing) return;  // the worker writing takes it with its next group
        m_writing = true;
    }
    for (;;) {
        std::vector<PendingDownload> vecGroup;
        {
            boost::lock_guard<boost::mutex> lock(m_mutexPending);
            if (m_pending.empty()) {
                m_writing = false;
                return;
            }
            vecGroup.swap(m_pending);
        }
        writeGroup(vecGroup);
    }
}

void VersionStore::writeGroup(std::vector<PendingDownload>& vecGroup) {
    std::vector<Placed> vecResult(vecGroup.size(), Placed::NotPlaced);
    {
        boost::lock_guard<boost::mutex> writer(m_mutexWriter);

        // A path recorded with another tag or origin loses its tag, in
        // memory and on disk, before its file is replaced. When that cannot
        // be stored the file stays as it is: replaced, it would be current
        // on disk for the origin it no longer comes from.
        std::vector<std::size_t> vecRetag;
        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            if (m_tags.forgetOther(vecGroup[i].strPath, vecGroup[i].copy)) vecRetag.push_back(i);
        }
        std::vector<bool> vecMayPlace(vecGroup.size(), true);
        if (!vecRetag.empty() && m_DB.isOpen()) {
            const bool bBegun = execute("begin");
            bool bCleared = bBegun;
            for (std::size_t i : vecRetag) {
                bCleared = bCleared && saveResourceVersion(vecGroup[i].strPath, "");
            }
            if (bCleared) bCleared = execute("commit");
            if (!bCleared) {
                if (bBegun) execute("rollback");
                for (std::size_t i : vecRetag) vecMayPlace[i] = false;
            }
        }

        std::vector<bool> vecPlaced;
        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            vecPlaced.push_back(vecMayPlace[i] && vecGroup[i].placeFile());
        }

        // One transaction for the whole group: one write to disk, however
        // many downloads finished together.
        const bool bInTransaction = m_DB.isOpen() && execute("begin");
        std::vector<bool> vecStored(vecGroup.size(), false);
        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            if (vecPlaced[i])
                vecStored[i] = saveRecordedCopy(vecGroup[i].strPath, vecGroup[i].copy);
        }
        if (bInTransaction && !execute("commit")) {
            execute("rollback");
            vecStored.assign(vecGroup.size(), false);
        }

        for (std::size_t i = 0; i < vecGroup.size(); ++i) {
            if (!vecPlaced[i]) continue;
            m_tags.record(vecGroup[i].strPath, vecGroup[i].copy);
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

std::map<std::string, VersionStore::RecordedCopy> VersionStore::versions() {
    return m_tags.copy();
}

bool VersionStore::saveRecordedCopy(const std::string& strFileNameWithPath,
                                    const RecordedCopy& copy) {
    return saveResourceOrigin(strFileNameWithPath, copy.origin) &&
           saveResourceVersion(strFileNameWithPath, copy.version);
}

bool VersionStore::saveResourceVersion(const std::string& strFileNameWithPath,
                                       const std::string& strVersion) {
    return saveNamedValue("resource_version", "version", strFileNameWithPath, strVersion);
}

bool VersionStore::saveResourceOrigin(const std::string& strFileNameWithPath,
                                      const std::string& strOrigin) {
    return saveNamedValue("resource_origin", "origin", strFileNameWithPath, strOrigin);
}

bool VersionStore::saveNamedValue(const char* pszTable, const char* pszColumn,
                                  const std::string& strFileNameWithPath,
                                  const std::string& strValue) {
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    // Bound, never spliced into the text: every name finds its own row,
    // whatever quotes it holds. Each name has one row; should an older
    // database hold several, they all get the value, so none is left
    // behind with an old one.
    const std::string strTable(pszTable), strColumn(pszColumn);
    sqlite3_stmt* pUpdate =
        statement("update " + strTable + " set " + strColumn + "=?1 where name=?2");
    if (!pUpdate || !runWith(pUpdate, strValue, strFileNameWithPath)) return false;
    if (sqlite3_changes(m_DB.handle()) > 0) return true;
    sqlite3_stmt* pInsert =
        statement("insert into " + strTable + " (" + strColumn + ", name) values (?1, ?2)");
    return pInsert && runWith(pInsert, strValue, strFileNameWithPath);
}

sqlite3_stmt* VersionStore::statement(const std::string& strStatement) {
    auto it = m_statements.find(strStatement);
    if (it != m_statements.end()) return it->second;
    sqlite3_stmt* pStatement = nullptr;
    const int nResult = sqlite3_prepare_v3(m_DB.handle(), strStatement.c_str(), -1,
                                           SQLITE_PREPARE_PERSISTENT, &pStatement, nullptr);
    if (nResult != SQLITE_OK) {
        general::outputstdout("%s: %s", strStatement.c_str(), sqlite3_errmsg(m_DB.handle()));
        sqlite3_finalize(pStatement);
        return nullptr;
    }
    m_statements.emplace(strStatement, pStatement);
    return pStatement;
}

void VersionStore::finalizeStatements() {
    for (auto& entry : m_statements) sqlite3_finalize(entry.second);
    m_statements.clear();
}
