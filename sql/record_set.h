#pragma once
// RecordSet: runs one statement at a time on a connection and keeps the rows
// it returned, matched to the fields by position.

#include <string>
#include <vector>

#include "sql/field_list.h"
#include "sql/record.h"

struct sqlite3;

namespace sql {

class RecordSet {
public:
    // `handle` is not owned.
    RecordSet(sqlite3* handle, const FieldList& fields);
    RecordSet(sqlite3* handle, Field* definition);
    // The records point at this set's own field list: no copies.
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // Runs `statement`, replacing the collected records with its rows. True on
    // success; throws Exception "RecordSet::query: <engine message>" otherwise
    // (the set then holds no records).
    bool query(const std::string& statement);

    int rowCount() const { return static_cast<int>(m_records.size()); }
    // The record at `position`, null when outside 0..rowCount()-1.
    Record* row(int position);
    const std::string& lastError() const { return m_lastError; }
    // The engine's result code of the last query; 1 before any.
    int resultCode() const { return m_resultCode; }
    const FieldList& fieldList() const { return m_fields; }

private:
    static int onRow(void* context, int columnCount, char** columnTexts, char** columnNames);

    sqlite3* m_handle;
    std::string m_lastError;
    int m_resultCode = 1;
    FieldList m_fields;
    std::vector<Record> m_records;
};

}  // namespace sql
