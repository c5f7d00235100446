/*
 * Tests Field's constructors and checks that the static definitions carry their positions from
 * static initialisation. It also covers how FieldList copies and indexes a definition up to its
 * end marker, that copies index their own fields, and that building lists from shared definitions
 * on several threads keeps the indices right.
 */
#include "sql/field_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sql/definitions.h"

namespace sql {
namespace {

TEST(Field, Constructors) {
    const struct {
        Field field;
        const char* name;
        FieldUse use;
        FieldType type;
        int flags;
    } cases[] = {
        {Field("key", text, 1), "key", ordinary, text, 1},
        {Field(keyId), "_ID", keyId, integer, 2},
        {Field(listEnd), "", listEnd, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.name, c.name);
        EXPECT_EQ(c.field.use, c.use);
        EXPECT_EQ(c.field.type, c.type);
        EXPECT_EQ(c.field.flags, c.flags);
        // Every constructor leaves index at -1; a position comes only from a FieldList or
        // assignIndices.
        EXPECT_EQ(c.field.index, -1);
    }
}

TEST(Definitions, AreIndexedBeforeAnyListIsBuilt) {
    // No test in this binary has to build a list first: static
    // initialisation gave the positions.
    const struct {
        Field* definition;
        std::vector<std::string> names;
    } cases[] = {
        {configFields, {"_ID", "key", "value_i", "value_s"}},
        {resourceVersionFields, {"_ID", "name", "version"}},
        {resourceOriginFields, {"_ID", "name", "origin"}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(c.definition[i].name, c.names[i]);
            EXPECT_EQ(c.definition[i].index, static_cast<int>(i));
        }
        EXPECT_EQ(c.definition[c.names.size()].use, listEnd);
        EXPECT_EQ(c.definition[0].use, keyId);
    }
}

TEST(FieldList, BuildsFromADefinitionAndIndexesIt) {
    // The field after listEnd must be ignored: the list stops at the marker, which gives three
    // fields.
    Field definition[] = {Field(keyId), Field("a", text, 1), Field("b", timestamp, 1),
                          Field(listEnd), Field("after the end", text, 1)};
    FieldList fields(definition);
    ASSERT_EQ(fields.size(), 3);
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields.field(i).index, i);
        EXPECT_EQ(definition[i].index, i) << "written back into the definition";
    }
    // The marker and anything after it keep index -1, because the loop never reaches them.
    EXPECT_EQ(definition[3].index, -1);
    EXPECT_EQ(definition[4].index, -1);
    EXPECT_EQ(fields.find("b"), &fields.field(2));
    EXPECT_EQ(fields.find("after the end"), nullptr);
    EXPECT_EQ(fields.find("missing"), nullptr);
}

TEST(FieldList, NullOrEmptyDefinitionGivesAnEmptyList) {
    EXPECT_EQ(FieldList(nullptr).size(), 0);
    Field onlyEnd[] = {Field(listEnd)};
    EXPECT_EQ(FieldList(onlyEnd).size(), 0);
}

TEST(FieldList, CopiesIndexTheirOwnFields) {
    // The original is destroyed before the checks, so find must return pointers into each list's
    // own vector, not into the original's.
    auto original = std::make_unique<FieldList>(configFields);
    FieldList copied(*original);
    FieldList assigned;
    assigned = *original;
    original.reset();
    for (const FieldList* list : {&copied, &assigned}) {
        ASSERT_EQ(list->size(), 4);
        EXPECT_EQ(list->find("value_s"), &list->field(3));
        EXPECT_EQ(list->find("value_s")->name, "value_s");
    }
}

// Built under the thread sanitizer, this fails if building lists from a
// shared definition on several threads at once is a data race.
TEST(FieldList, BuildingFromSeveralThreadsAtOnce) {
    // fresh starts with every index at -1, so the threads race to write its indices, unlike the
    // static definitions, which are already indexed and are only read.
    Field fresh[] = {Field(keyId), Field("a", text, 1), Field("b", integer, 1), Field(listEnd)};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&fresh] {
            for (int i = 0; i < 200; ++i) {
                FieldList config(configFields);
                FieldList versions(resourceVersionFields);
                FieldList other(fresh);
                // A fatal assertion inside the lambda returns from the lambda only, ending that
                // thread's loop.
                ASSERT_EQ(config.find("value_i")->index, 2);
                ASSERT_EQ(versions.find("version")->index, 2);
                ASSERT_EQ(other.find("b")->index, 2);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Both the pre-indexed static definition and the fresh one end with the same positions,
    // whatever order the threads wrote in.
    EXPECT_EQ(configFields[3].index, 3);
    EXPECT_EQ(fresh[2].index, 2);
}

}  // namespace
}  // namespace sql
