/*
 * Runs a statement through sqlite3_exec and collects each result row as a Record of this set's
 * field list, filled by position in onRow, which query hands the set to as its context. query
 * clears the previous rows and error first, so pointers from row() do not outlive the next query.
 * On failure it keeps the engine message and throws.
 */
#include "sql/record_set.h"

#include <sqlite3.h>

#include <algorithm>

#include "sql/exception.h"

namespace sql {

RecordSet::RecordSet(sqlite3* handle, const FieldList& fields)
    : m_handle(handle), m_fields(fields) {}

RecordSet::RecordSet(sqlite3* handle, Field* definition) : m_handle(handle), m_fields(definition) {}

bool RecordSet::query(const std::string& statement) {
    m_lastError.clear();
    m_records.clear();
    m_resultCode = 1;

    char* message = nullptr;
    // sqlite3_exec calls onRow once per result row before it returns; the engine allocates
    // message, so it must be released with sqlite3_free.
    m_resultCode = sqlite3_exec(m_handle, statement.c_str(), &RecordSet::onRow, this, &message);
    if (m_resultCode == SQLITE_OK) return true;

    if (message != nullptr) {
        m_lastError = message;
        sqlite3_free(message);
    } else {
        m_lastError = sqlite3_errstr(m_resultCode);
    }
    // Rows collected before the failure are not a result.
    m_records.clear();
    throw Exception("RecordSet::query: " + m_lastError);
}

Record* RecordSet::row(int position) {
    if (position < 0 || position >= rowCount()) return nullptr;
    return &m_records[static_cast<size_t>(position)];
}

int RecordSet::onRow(void* context, int columnCount, char** columnTexts, char** /*columnNames*/) {
    RecordSet& self = *static_cast<RecordSet*>(context);
    // The record points at this set's own m_fields, which is why the set cannot be copied.
    Record record(&self.m_fields);
    // Columns are matched to fields by position; extra columns are ignored,
    // fields without a column keep a new (null) value.
    const int count = std::min(columnCount, self.m_fields.size());
    for (int i = 0; i < count; ++i) {
        Value& value = record.m_values[static_cast<size_t>(i)];
        value.isNull = true;
        value.text.clear();
        // Only fields matched by a column take their type; a field with no column keeps type none.
        value.type = self.m_fields.field(i).type;
        if (columnTexts != nullptr && columnTexts[i] != nullptr) {
            value.isNull = false;
            value.text = columnTexts[i];
        }
    }
    self.m_records.push_back(std::move(record));
    return 0;
}

}  // namespace sql
