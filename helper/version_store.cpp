#include "helper/version_store.h"

#include "common/general.h"
#include "helper/check.h"
#include "helper/readable_file.h"
#include "helper/sql/definitions.h"
#include "helper/sql/exception.h"
#include "helper/sql/table.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

}  // namespace

void VersionStore::open(const std::string& strFile) {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    try {
        m_DB.open(strFile);
    } catch (const sql::Exception&) {
        // isOpen stays false; loading reports it.
    }
}

void VersionStore::close() {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    m_DB.close();
    m_mapResVersion.clear();
}

bool VersionStore::loadResourceVersions() {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    try {
        sql::Table table(m_DB.handle(), "resource_version", sql::resourceVersionFields);
        table.selectAll();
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
    if (!CHECK_REQUIRED(!strFileNameWithPath.empty() && !strVersion.empty())) return false;
    if (!helper::canOpenForReading(strFileNameWithPath)) return true;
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
    if (strVersion.empty() || !helper::canOpenForReading(strFileNameWithPath)) return false;
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(strFileNameWithPath);
    return it != m_mapResVersion.end() && it->second == strVersion;
}

bool VersionStore::recordDownload(const std::string& strFileNameWithPath,
                                  const std::string& strVersion) {
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    m_mapResVersion[strFileNameWithPath] = strVersion;
    return saveResourceVersion(strFileNameWithPath, strVersion);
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
