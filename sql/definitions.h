#pragma once
// The definitions of the system's tables. Their index members hold the
// field positions from static initialisation on.

#include <string>

#include "sql/field.h"

namespace sql {

// Table config of cfgdata.s3db: _ID, key, value_i, value_s, end marker.
extern Field configFields[5];
// Table resource_version of resdata.s3db: _ID, name, version, end marker.
extern Field resourceVersionFields[4];
// Table resource_origin of resdata.s3db: _ID, name, origin, end marker.
extern Field resourceOriginFields[4];

// The definition of the system table called `tableName`, or null for any
// other name.
Field* definitionOf(const std::string& tableName);

}  // namespace sql
