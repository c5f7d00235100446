#include "sql/field_list.h"

namespace sql {

namespace {

// The definitions are shared by every thread that builds a list from them.
// Their index members are read and, only when they differ from the
// position, written atomically, so concurrent builds never race.
void bringIndexTo(Field& field, std::int32_t position) {
    if (__atomic_load_n(&field.index, __ATOMIC_RELAXED) != position)
        __atomic_store_n(&field.index, position, __ATOMIC_RELAXED);
}

}  // namespace

FieldList::FieldList(Field* definition) {
    if (definition == nullptr) return;
    for (std::int32_t i = 0; definition[i].use != listEnd; ++i) {
        bringIndexTo(definition[i], i);
        m_fields.push_back(definition[i]);
        m_fields.back().index = i;
    }
    rebuildIndex();
}

FieldList::FieldList(const FieldList& other) : m_fields(other.m_fields) {
    rebuildIndex();
}

FieldList& FieldList::operator=(const FieldList& other) {
    if (this != &other) {
        m_fields = other.m_fields;
        rebuildIndex();
    }
    return *this;
}

const Field* FieldList::find(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

void FieldList::rebuildIndex() {
    m_byName.clear();
    for (const Field& field : m_fields) m_byName.emplace(field.name, &field);
}

void assignIndices(Field* definition) {
    if (definition == nullptr) return;
    for (std::int32_t i = 0; definition[i].use != listEnd; ++i) bringIndexTo(definition[i], i);
}

}  // namespace sql
