// The version store of ResManager: which version tag each cached file was
// downloaded with, in m_mapResVersion and in table resource_version of
// resdata.s3db.

#include <cstdio>

#include "common/general.h"
#include "helper/check.h"
#include "helper/resmanager.h"
#include "sql/definitions.h"
#include "sql/exception.h"
#include "sql/table.h"

namespace {

static constexpr char kCheckSource[] = "resmanager";

bool canOpenForReading(const std::string& strPath) {
    std::FILE* pFile = std::fopen(strPath.c_str(), "r");
    if (!pFile) return false;
    std::fclose(pFile);
    return true;
}

}  // namespace

bool ResManager::loadResourceVersions() {
    if (!CHECK_REQUIRED(m_DB.isOpen())) return false;
    try {
        sql::Table table(m_DB.handle(), "resource_version", sql::resourceVersionFields);
        table.selectAll();
        for (int i = 0; i < table.rowCount(); ++i) {
            sql::Record* pRecord = table.row(i);
            if (!CHECK_EXPECTED(pRecord)) continue;
            const sql::Value* pName = pRecord->valueByName("name");
            const sql::Value* pVersion = pRecord->valueByName("version");
            if (!pName || !pVersion) continue;
            m_mapResVersion[pName->toText()] = pVersion->toText();
        }
    } catch (const sql::Exception& e) {
        general::outputstdout("%s", e.what());
    }
    return true;
}

bool ResManager::isResourceOutdated(std::string strFileNameWithPath, std::string strVersion) {
    if (!CHECK_REQUIRED(!strFileNameWithPath.empty() && !strVersion.empty())) return false;
    if (!canOpenForReading(strFileNameWithPath)) return true;
    // Workers change the map under the version lock while this runs.
    boost::lock_guard<boost::mutex> lock(m_mutexVersion);
    auto it = m_mapResVersion.find(strFileNameWithPath);
    if (!CHECK_REQUIRED(m_mapResVersion.find(strFileNameWithPath.c_str()) !=
                        m_mapResVersion.end())) {
        return true;
    }
    return it->second != strVersion;
}

bool ResManager::saveResourceVersion(std::string strFileNameWithPath, std::string strVersion) {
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
    }
    return true;
}
