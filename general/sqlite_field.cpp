// The single-value access half of the library: one short connection per
// call, through the table layer. Nothing here throws to the caller and no
// call ever creates a database file.

#include <sqlite3.h>

#include <climits>
#include <optional>
#include <string>

#include "general/api.h"
#include "sql/database.h"
#include "sql/definitions.h"
#include "sql/table.h"

namespace general {

namespace {

// Another program may be writing the file at this moment; wait for it
// rather than read nothing.
const int kBusyTimeoutMs = 5000;

enum class Access { readOnly, readWrite };

// One connection to an existing file with the rows of `table` matching
// `condition` selected. Throws when the file, the table or the condition
// cannot be used.
class Selection {
public:
    Selection(const std::string& dbFile, const std::string& table, const std::string& condition,
              Access access) {
        if (access == Access::readOnly)
            m_db.openReadOnly(dbFile);
        else
            m_db.openExisting(dbFile);
        sqlite3_busy_timeout(m_db.handle(), kBusyTimeoutMs);
        m_rows.emplace(m_db.handle(), table, sql::definitionOf(table));
        m_rows->selectWhere(condition);
    }

    sql::Table& rows() { return *m_rows; }

private:
    sql::Database m_db;
    std::optional<sql::Table> m_rows;
};

// The first matching row's value of `column`, or false when the file, the
// table, the row or the column is missing.
bool readField(const std::string& dbFile, const std::string& table, const std::string& column,
               const std::string& condition, sql::Value& result) {
    try {
        Selection selection(dbFile, table, condition, Access::readOnly);
        sql::Record* row = selection.rows().row(0);
        const sql::Value* value = row != nullptr ? row->valueByName(column) : nullptr;
        if (value == nullptr) return false;
        result = *value;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

int getSQLiteFieldInt(const std::string& dbFile, const std::string& table,
                      const std::string& column, const std::string& condition) {
    sql::Value value;
    if (!readField(dbFile, table, column, condition, value)) return 0;
    // Out-of-range numbers saturate instead of wrapping into another value.
    const std::int64_t number = value.toInt64();
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

std::string getSQLiteFieldStr(const std::string& dbFile, const std::string& table,
                              const std::string& column, const std::string& condition) {
    try {
        sql::Value value;
        if (!readField(dbFile, table, column, condition, value)) return std::string();
        return value.toText();
    } catch (...) {
        return std::string();
    }
}

bool setSQLiteFieldStr(const std::string& dbFile, const std::string& table,
                       const std::string& column, const std::string& condition,
                       const std::string& value) {
    try {
        Selection selection(dbFile, table, condition, Access::readWrite);
        sql::Table& rows = selection.rows();
        if (rows.rowCount() == 0) return false;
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
