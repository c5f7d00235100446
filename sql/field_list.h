#pragma once
// FieldList: the ordered copies of a definition's fields plus an index from
// column name to field.

#include <map>
#include <string>
#include <vector>

#include "sql/field.h"

namespace sql {

class FieldList {
public:
    FieldList() = default;
    // Copies the fields of `definition` up to its listEnd marker, each with
    // index = its position. The definition's own index members are brought to
    // the same values (written only where they differ, so building lists from
    // an already indexed definition on several threads at once is safe). A
    // null definition gives an empty list.
    explicit FieldList(Field* definition);
    FieldList(const FieldList& other);
    FieldList& operator=(const FieldList& other);

    int size() const { return static_cast<int>(m_fields.size()); }
    // The field at `position` (below size()).
    const Field& field(int position) const { return m_fields[static_cast<size_t>(position)]; }
    // The field called `name`, or null.
    const Field* find(const std::string& name) const;

private:
    void rebuildIndex();

    std::vector<Field> m_fields;
    std::map<std::string, const Field*> m_byName;
};

// Gives every field of `definition` (up to its listEnd marker) index = its
// position. Run once on each static definition while it is initialised.
void assignIndices(Field* definition);

}  // namespace sql
