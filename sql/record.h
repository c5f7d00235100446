#pragma once
// Record: one row, a value per field of the FieldList it belongs to.

#include <string>
#include <vector>

#include "sql/field_list.h"
#include "sql/value.h"

namespace sql {

class Record {
public:
    // A new record: one null value per field. `fields` is not owned and must
    // outlive the record.
    explicit Record(const FieldList* fields);

    const FieldList* fieldList() const { return m_fields; }
    int valueCount() const { return static_cast<int>(m_values.size()); }
    Value* value(int position);
    const Value* value(int position) const;

    // The field called `name`; throws Exception
    // "Record::fieldByName: field '<name>' not found" when there is none.
    const Field& fieldByName(const std::string& name) const;
    // The value of the field called `name`, or null (never throws).
    Value* valueByName(const std::string& name);
    const Value* valueByName(const std::string& name) const;
    // The value of the first keyId field, or null.
    Value* keyValue();
    const Value* keyValue() const;
    // Sets the value of the field called `name`; throws like fieldByName
    // (and then changes nothing).
    void assign(const std::string& name, const std::string& text);

    // "insert into <table> (<all names>) values (<all literals>)"
    std::string insertStatement(const std::string& tableName) const;
    // "update <table> set <name>=<literal>, ... where _ID = <key>"
    std::string updateStatement(const std::string& tableName) const;

private:
    friend class RecordSet;

    const FieldList* m_fields;
    std::vector<Value> m_values;
};

}  // namespace sql
