#pragma once
// Value: one column value of a record, kept as text.

#include <cstdint>
#include <string>

#include "sql/field.h"

namespace sql {

struct Value {
    std::string text;
    bool isNull = true;
    FieldType type = none;

    // A timestamp shows as local time "%d-%m-%Y %H:%M, %a" ("" when it cannot
    // be converted); every other type as the stored text.
    std::string toText() const;
    // 0 when null, else the leading decimal number of the text.
    std::int64_t toInt64() const;
    // Sets the text and clears isNull; the type stays.
    void assignText(const std::string& newText);
    // The value as it is written into a statement for a field of `fieldType`:
    // null -> "null"; text field -> quoted with quotes doubled; timestamp
    // value -> its decimal number; otherwise the text unchanged.
    std::string sqlLiteral(FieldType fieldType) const;
};

// `raw` with every "'" doubled, ready to go between single quotes.
std::string quoteSql(const std::string& raw);

}  // namespace sql
