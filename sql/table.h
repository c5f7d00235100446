#pragma once
// Table: a named table described by a definition, read into its own record
// set and written one record at a time.

#include <string>

#include "sql/record_set.h"

namespace sql {

class Table {
public:
    // `handle` is not owned.
    Table(sqlite3* handle, const std::string& tableName, Field* definition);

    // "select * from <table>"; throws Exception on an engine failure.
    bool selectAll();
    // Adds " where <condition>" when the condition is not empty. The
    // condition is used as it is, without escaping.
    bool selectWhere(const std::string& condition);
    // Run the record's insert / update statement; false for a null record,
    // throws Exception on an engine failure. The selected rows stay.
    bool insert(const Record* record);
    bool update(const Record* record);

    // The rows of the last select.
    int rowCount() const { return m_recordSet.rowCount(); }
    Record* row(int position) { return m_recordSet.row(position); }

    const std::string& name() const { return m_name; }
    const FieldList& fieldList() const { return m_recordSet.fieldList(); }
    const std::string& lastError() const { return m_recordSet.lastError(); }

private:
    bool run(const std::string& statement);

    sqlite3* m_handle;
    std::string m_name;
    RecordSet m_recordSet;
};

}  // namespace sql
