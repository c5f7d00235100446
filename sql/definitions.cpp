#include "sql/definitions.h"

#include "sql/field_list.h"

namespace sql {

Field configFields[5] = {
    Field(keyId),   Field("key", text, 1), Field("value_i", integer, 1), Field("value_s", text, 1),
    Field(listEnd),
};

Field resourceVersionFields[4] = {
    Field(keyId),
    Field("name", text, 1),
    Field("version", text, 1),
    Field(listEnd),
};

Field resourceOriginFields[4] = {
    Field(keyId),
    Field("name", text, 1),
    Field("origin", text, 1),
    Field(listEnd),
};

namespace {

// Runs right after the arrays above are constructed (same translation unit,
// in order), before any thread can build a list from them.
const bool definitionsIndexed = [] {
    assignIndices(configFields);
    assignIndices(resourceVersionFields);
    assignIndices(resourceOriginFields);
    return true;
}();

}  // namespace

Field* definitionOf(const std::string& tableName) {
    if (tableName == "config") return configFields;
    if (tableName == "resource_version") return resourceVersionFields;
    return nullptr;
}

}  // namespace sql
