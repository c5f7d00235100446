/*
 * Tests Record on the shared field definitions: a new record holds one null, untyped value per
 * field, insert and update statements are compared as whole strings, and name lookups are exact,
 * with assign throwing and leaving the record unchanged for an unknown name.
 */
#include "sql/record.h"

#include <gtest/gtest.h>

#include "sql/definitions.h"
#include "sql/exception.h"

namespace sql {
namespace {

TEST(Record, NewRecordHoldsOneNullValuePerField) {
    FieldList fields(resourceVersionFields);
    Record record(&fields);
    ASSERT_EQ(record.valueCount(), 3);
    for (int i = 0; i < record.valueCount(); ++i) {
        EXPECT_TRUE(record.value(i)->isNull);
        EXPECT_EQ(record.value(i)->type, none);
    }
    EXPECT_EQ(record.value(3), nullptr);
    EXPECT_EQ(record.value(-1), nullptr);
}

TEST(Record, InsertStatementOfANewVersionRow) {
    FieldList fields(resourceVersionFields);
    Record record(&fields);
    // _ID is left unassigned, so the insert writes it as null and leaves the row id to the engine.
    record.assign("name", "res/a/b.swf");
    record.assign("version", "3");
    EXPECT_EQ(
        record.insertStatement("resource_version"),
        "insert into resource_version (_ID, name, version) values (null, 'res/a/b.swf', '3')");
}

TEST(Record, UpdateStatementKeyedById) {
    FieldList fields(resourceVersionFields);
    Record record(&fields);
    // The update lists every field but the key in its set part and uses the key only in the where
    // part.
    record.assign("_ID", "7");
    record.assign("name", "res/a/b.swf");
    record.assign("version", "4");
    EXPECT_EQ(record.updateStatement("resource_version"),
              "update resource_version set name='res/a/b.swf', version='4' where _ID = 7");
}

TEST(Record, StatementsQuoteTextAndLeaveIntegersBare) {
    FieldList fields(configFields);
    Record record(&fields);
    record.assign("_ID", "2");
    // Text fields are quoted with the inner quote doubled; value_i is an integer field, so 5 stays
    // bare, and the unassigned value_s is written as null.
    record.assign("key", "it's");
    record.assign("value_i", "5");
    EXPECT_EQ(record.updateStatement("config"),
              "update config set key='it''s', value_i=5, value_s=null where _ID = 2");
    EXPECT_EQ(record.insertStatement("config"),
              "insert into config (_ID, key, value_i, value_s) values (2, 'it''s', 5, null)");
}

TEST(Record, DefinitionWithoutKeyHasNoWherePart) {
    // No field here is a key, so updateStatement ends after the set list.
    Field definition[] = {Field("a", text, 1), Field("b", integer, 1), Field(listEnd)};
    FieldList fields(definition);
    Record record(&fields);
    record.assign("a", "x");
    EXPECT_EQ(record.updateStatement("t"), "update t set a='x', b=null");
    EXPECT_EQ(record.keyValue(), nullptr);
}

TEST(Record, LookupByName) {
    FieldList fields(configFields);
    Record record(&fields);
    record.assign("value_s", "hello");

    ASSERT_NE(record.valueByName("value_s"), nullptr);
    EXPECT_EQ(record.valueByName("value_s")->text, "hello");
    EXPECT_EQ(record.valueByName("missing"), nullptr);
    EXPECT_EQ(record.valueByName(""), nullptr);
    EXPECT_EQ(record.fieldByName("value_i").type, integer);
    // The key is the first field of configFields, so keyValue returns the same pointer as
    // value(0).
    EXPECT_EQ(record.keyValue(), record.value(0));
}

TEST(Record, UnknownNameThrowsAndChangesNothing) {
    FieldList fields(configFields);
    Record record(&fields);
    record.assign("key", "k");
    const std::string before = record.insertStatement("config");

    // Matching is exact: case or a trailing space makes a different name, and the empty name is
    // never found.
    for (const std::string name : {"nope", "", "KEY", "value_s "}) {
        try {
            record.assign(name, "changed");
            ADD_FAILURE() << "no exception for '" << name << "'";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Record::fieldByName: field '" + name + "' not found");
        }
        EXPECT_THROW(record.fieldByName(name), Exception);
    }
    EXPECT_EQ(record.insertStatement("config"), before);
}

}  // namespace
}  // namespace sql
