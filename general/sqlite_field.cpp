// The single-value access half of the library: one short connection per
// call, through the table layer. Nothing here throws to the caller and no
// call ever creates a database file.

#include <sqlite3.h>

#include <climits>
#include <string>

#include "general/api.h"
#include "helper/sql/database.h"
#include "helper/sql/table.h"

namespace general {

namespace {

// Another program may be writing the file at this moment; wait for it
// rather than read nothing.
const int kBusyTimeoutMs = 5000;

// The first matching row's text of `column`, or false when the file, the
// table, the row or the column is missing.
bool readField(const std::string& dbFile, const std::string& table, sql::Field* fields,
               const std::string& column, const std::string& condition, sql::Value& result) {
    try {
        sql::Database db;
        db.openReadOnly(dbFile);
        sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
        sql::Table rows(db.handle(), table, fields);
        rows.selectWhere(condition);
        sql::Record* row = rows.row(0);
        const sql::Value* value = row != nullptr ? row->valueByName(column) : nullptr;
        if (value == nullptr)
            return false;
        result = *value;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

int getSQLiteFieldInt(const std::string& dbFile, const std::string& table, sql::Field* fields,
                      const std::string& column, const std::string& condition) {
    sql::Value value;
    if (!readField(dbFile, table, fields, column, condition, value))
        return 0;
    // Out-of-range numbers saturate instead of wrapping into another value.
    const std::int64_t number = value.toInt64();
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

std::string getSQLiteFieldStr(const std::string& dbFile, const std::string& table,
                              sql::Field* fields, const std::string& column,
                              const std::string& condition) {
    try {
        sql::Value value;
        if (!readField(dbFile, table, fields, column, condition, value))
            return std::string();
        return value.toText();
    } catch (...) {
        return std::string();
    }
}

bool setSQLiteFieldStr(const std::string& dbFile, const std::string& table, sql::Field* fields,
                       const std::string& column, const std::string& condition,
                       const std::string& value) {
    try {
        sql::Database db;
        db.openExisting(dbFile);
        sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
        sql::Table rows(db.handle(), table, fields);
        rows.selectWhere(condition);
        if (rows.rowCount() == 0)
            return false;
        for (int i = 0; i < rows.rowCount(); ++i) {
            sql::Record* row = rows.row(i);
            row->assign(column, value);
            rows.update(row);
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace general
