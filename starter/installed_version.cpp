/*
 * Reads and writes the one text row keyed info_app_version in the config table of a cfgdata
 * database through SQLite. The reader opens the file read-only and turns every failure along the
 * way into an empty string. The writer opens it read-write, runs four statements in order inside
 * one transaction, and returns the first SQLite error message prefixed with the path, or empty
 * text.
 */
#include "starter/installed_version.h"

#include <sqlite3.h>

namespace starter {

namespace {

const char kKey[] = "info_app_version";

}  // namespace

std::string readInstalledVersion(const std::string& cfgdataPath) {
    sqlite3* db = nullptr;
    std::string version;
    // sqlite3_close runs below even when the open fails, because SQLite may hand back a handle
    // with the error; closing a null handle does nothing.
    if (sqlite3_open_v2(cfgdataPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select value_s from config where key = ?1", -1, &stmt,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(stmt, 1, kKey, -1, SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            // A NULL value_s has no text and leaves version empty, the same answer as a missing
            // row.
            if (text) version = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

std::string writeInstalledVersion(const std::string& cfgdataPath, const std::string& version) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(cfgdataPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return cfgdataPath + ": " + error;
    }
    // One transaction: the row is either updated or added, never both.
    const char* statements[] = {
        "begin immediate",
        "update config set value_s = ?2 where key = ?1",
        "insert into config (key, value_s) select ?1, ?2 where changes() = 0",
        "commit",
    };
    // The update runs first, so changes() reads 0 only when no row matched, and the insert then
    // adds the row. The begin and commit statements have no parameters and skip binding.
    for (const char* text : statements) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK ||
            (sqlite3_bind_parameter_count(stmt) > 0 &&
             (sqlite3_bind_text(stmt, 1, kKey, -1, SQLITE_STATIC) != SQLITE_OK ||
              sqlite3_bind_text(stmt, 2, version.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)) ||
            sqlite3_step(stmt) != SQLITE_DONE) {
            error = cfgdataPath + ": " + sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            break;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);  // an open transaction is rolled back
    return error;
}

}  // namespace starter
