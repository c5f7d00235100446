/*
 * Holds one row's values against a FieldList and turns them into SQL statement text. The values
 * sit in a vector parallel to the list and are reached by a field's index; name lookups go through
 * the list's find. insertStatement and updateStatement render each value as a literal chosen by
 * its field's type. The list is held by pointer, so it must outlive the record.
 */
#include "sql/record.h"

#include "sql/exception.h"

namespace sql {

// A null list gives a record with no values, on which the name lookups return null and fieldByName
// throws.
Record::Record(const FieldList* fields)
    : m_fields(fields), m_values(fields != nullptr ? static_cast<size_t>(fields->size()) : 0) {}

Value* Record::value(int position) {
    if (position < 0 || position >= valueCount()) return nullptr;
    return &m_values[static_cast<size_t>(position)];
}

const Value* Record::value(int position) const {
    // The const overloads reuse the non-const ones; the cast only lets them share the lookup, and
    // nothing is written through it.
    return const_cast<Record*>(this)->value(position);
}

const Field& Record::fieldByName(const std::string& name) const {
    const Field* field = m_fields != nullptr ? m_fields->find(name) : nullptr;
    if (field == nullptr) throw Exception("Record::fieldByName: field '" + name + "' not found");
    return *field;
}

Value* Record::valueByName(const std::string& name) {
    const Field* field = m_fields != nullptr ? m_fields->find(name) : nullptr;
    return field != nullptr ? value(field->index) : nullptr;
}

const Value* Record::valueByName(const std::string& name) const {
    return const_cast<Record*>(this)->valueByName(name);
}

Value* Record::keyValue() {
    if (m_fields == nullptr) return nullptr;
    for (int i = 0; i < m_fields->size(); ++i) {
        if (m_fields->field(i).use == keyId) return value(m_fields->field(i).index);
    }
    return nullptr;
}

const Value* Record::keyValue() const {
    return const_cast<Record*>(this)->keyValue();
}

void Record::assign(const std::string& name, const std::string& text) {
    // An unknown name throws from fieldByName, whereas valueByName returns null for it.
    Value* target = value(fieldByName(name).index);
    if (target != nullptr) target->assignText(text);
}

namespace {

// The literal of the value of `field`; a field without a value reads as null.
std::string literalOf(const Record& record, const Field& field) {
    const Value* value = record.value(field.index);
    // A missing value is rendered as a default Value would be, so every column still gets a
    // literal.
    return value != nullptr ? value->sqlLiteral(field.type) : Value().sqlLiteral(field.type);
}

}  // namespace

std::string Record::insertStatement(const std::string& tableName) const {
    std::string names;
    std::string literals;
    const int count = m_fields != nullptr ? m_fields->size() : 0;
    for (int i = 0; i < count; ++i) {
        const Field& field = m_fields->field(i);
        if (i > 0) {
            names += ", ";
            literals += ", ";
        }
        names += field.name;
        literals += literalOf(*this, field);
    }
    // For example, the fields _ID and key give "insert into config (_ID, key) values (<_ID
    // literal>, <key literal>)"; the key column is included.
    return "insert into " + tableName + " (" + names + ") values (" + literals + ")";
}

std::string Record::updateStatement(const std::string& tableName) const {
    std::string statement = "update " + tableName + " set ";
    const int count = m_fields != nullptr ? m_fields->size() : 0;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const Field& field = m_fields->field(i);
        if (field.use == keyId) continue;
        if (!first) statement += ", ";
        first = false;
        statement += field.name + "=" + literalOf(*this, field);
    }
    for (int i = 0; i < count; ++i) {
        const Field& field = m_fields->field(i);
        if (field.use == keyId) {
            const Value* key = value(field.index);
            // The key is written as an integer literal whatever its field's type, and only the
            // first keyId field is used.
            statement += " where _ID = " + (key != nullptr ? key->sqlLiteral(integer) : "null");
            break;
        }
    }
    return statement;
}

}  // namespace sql
