/*
 * Turns the text held in a Value into display text, a 64-bit number or a statement literal, the
 * last doubling quotes through quoteSql.
 */
#include "sql/value.h"

#include <cstdlib>
#include <ctime>

namespace sql {

std::string Value::toText() const {
    if (type != timestamp) return text;
    // toInt64 gives 0 for null, so a null timestamp shows the time for 0 seconds rather than an
    // empty string.
    const std::time_t seconds = static_cast<std::time_t>(toInt64());
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::string();
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, "%d-%m-%Y %H:%M, %a", &local);
    if (length == 0) return std::string();
    return std::string(buffer, length);
}

std::int64_t Value::toInt64() const {
    if (isNull) return 0;
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

void Value::assignText(const std::string& newText) {
    text = newText;
    isNull = false;
}

std::string Value::sqlLiteral(FieldType fieldType) const {
    if (isNull) return "null";
    // The field's type is checked first, so a timestamp in a text field is quoted in its shown
    // date form.
    if (fieldType == FieldType::text) return "'" + quoteSql(toText()) + "'";
    if (type == timestamp) return std::to_string(toInt64());
    return toText();
}

std::string quoteSql(const std::string& raw) {
    std::string quoted;
    quoted.reserve(raw.size() + 2);
    for (char c : raw) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

}  // namespace sql
