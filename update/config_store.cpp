/*
 * Reads and writes loader settings as text in column value_s of table config in cfgdata.s3db. The
 * row is chosen by a condition that compares its key column with the given key.
 */
#include "update/config_store.h"

#include "common/general.h"

namespace {

const char kDatabase[] = "cfgdata.s3db";
const char kTable[] = "config";
const char kTextColumn[] = "value_s";

std::string keyCondition(const std::string& strKey) {
    return "key='" + strKey + "'";
}

}  // namespace

std::string ReadConfigStr(const std::string& strKey) {
    return general::getSQLiteFieldStr(kDatabase, kTable, kTextColumn, keyCondition(strKey));
}

void WriteConfigStr(const std::string& strKey, const std::string& strValue) {
    general::setSQLiteFieldStr(kDatabase, kTable, kTextColumn, keyCondition(strKey), strValue);
}
