#pragma once
// Field: the description of one table column. A table is described by a
// static array of fields (a "definition") whose key field comes first and
// whose last element is a listEnd marker.

#include <cstdint>
#include <string>

namespace sql {

enum FieldUse : std::int32_t {
    ordinary = 0,
    keyId = 1,    // the integer row id column, "_ID"
    listEnd = 2,  // ends a definition array
};

// Only text and timestamp change how a value is written or shown; any other
// code is plain text written unquoted.
enum FieldType : std::int32_t {
    none = 0,
    integer = 1,
    text = 2,
    timestamp = 5,  // seconds since 1970-01-01 UTC, held as decimal text
};

struct Field {
    std::string name;
    FieldUse use;
    FieldType type;
    std::int32_t index;  // position in its FieldList; -1 until placed in one
    std::int32_t flags;  // copied with the field, never interpreted here

    // An ordinary column.
    Field(std::string fieldName, FieldType fieldType, std::int32_t fieldFlags)
        : name(std::move(fieldName)),
          use(ordinary),
          type(fieldType),
          index(-1),
          flags(fieldFlags) {}

    // keyId: the "_ID" integer column (flags 2); listEnd: the end marker.
    explicit Field(FieldUse fieldUse)
        : name(fieldUse == keyId ? "_ID" : ""),
          use(fieldUse),
          type(fieldUse == keyId ? integer : none),
          index(-1),
          flags(fieldUse == keyId ? 2 : 0) {}
};

}  // namespace sql
