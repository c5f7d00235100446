/*
 * Builds select, insert and update statements for one named table and runs them through record
 * sets. Selects fill the table's own set; writes go through a temporary set, so the rows of the
 * last select, and pointers to them, stay valid.
 */
#include "sql/table.h"

namespace sql {

Table::Table(sqlite3* handle, const std::string& tableName, Field* definition)
    : m_handle(handle), m_name(tableName), m_recordSet(handle, definition) {}

bool Table::selectAll() {
    return m_recordSet.query("select * from " + m_name);
}

bool Table::selectWhere(const std::string& condition) {
    if (condition.empty()) return selectAll();
    return m_recordSet.query("select * from " + m_name + " where " + condition);
}

bool Table::insert(const Record* record) {
    if (record == nullptr) return false;
    return run(record->insertStatement(m_name));
}

bool Table::update(const Record* record) {
    if (record == nullptr) return false;
    return run(record->updateStatement(m_name));
}

bool Table::run(const std::string& statement) {
    // A separate set, so the rows of the last select stay as they are.
    RecordSet writer(m_handle, m_recordSet.fieldList());
    return writer.query(statement);
}

}  // namespace sql
