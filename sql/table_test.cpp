/*
 * Tests Table and RecordSet against a real SQLite file: each test gets a fresh database in its own
 * scratch directory with an empty resource_version table, and raw sqlite3_exec seeds rows. The
 * cases cover filtering, positional column matching, nulls, insert then update, and the exceptions
 * and cleared rows after failures.
 */
#include "sql/table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "sql/database.h"
#include "sql/definitions.h"
#include "sql/exception.h"
#include "sql/scratch_dir_test.h"

namespace sql {
namespace {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the directory was not made, and file() would then point at the root.
        ASSERT_FALSE(m_dir.path().empty());
        ASSERT_TRUE(m_db.open(m_dir.file("test.s3db")));
        exec("CREATE TABLE resource_version (_ID INTEGER PRIMARY KEY, name TEXT, version TEXT)");
    }

    // Runs setup SQL outside the layer under test.
    void exec(const std::string& statement) {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db.handle(), statement.c_str(), nullptr, nullptr, &message);
        ASSERT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << " in " << statement;
    }

    std::string textOf(Record* record, const char* name) {
        // Returns a marker instead of dereferencing null, so a missing row or field fails the
        // comparison rather than crashing.
        return record != nullptr && record->valueByName(name) != nullptr
                   ? record->valueByName(name)->toText()
                   : "<missing>";
    }

    sqltest::ScratchDir m_dir;
    Database m_db;
};

TEST_F(TableTest, SelectAllAndSelectWhere) {
    exec(
        "INSERT INTO resource_version (name, version) VALUES "
        "('x', '1'), ('xx', '2'), ('X', '3'), ('x', '4')");
    Table table(m_db.handle(), "resource_version", resourceVersionFields);

    // Conditions are appended verbatim, so a trailing order by works; name='x' skips 'xx' and 'X',
    // giving versions 1 and 4, and as text '3' and '4' sort after '2'.
    const struct {
        const char* condition;
        std::vector<std::string> versions;
    } cases[] = {
        {"", {"1", "2", "3", "4"}},
        {"name='x'", {"1", "4"}},
        {"name='none'", {}},
        {"version > '2' order by _ID desc", {"4", "3"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(table.selectWhere(c.condition)) << c.condition;
        std::vector<std::string> versions;
        for (int i = 0; i < table.rowCount(); ++i)
            versions.push_back(textOf(table.row(i), "version"));
        EXPECT_EQ(versions, c.versions) << c.condition;
    }

    ASSERT_TRUE(table.selectAll());
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.row(4), nullptr);
    EXPECT_EQ(table.row(-1), nullptr);
}

TEST_F(TableTest, ValuesCarryTheirFieldTypes) {
    exec("INSERT INTO resource_version (_ID, name, version) VALUES (9, 'a', 'v')");
    Table table(m_db.handle(), "resource_version", resourceVersionFields);
    ASSERT_TRUE(table.selectAll());
    Record* row = table.row(0);
    ASSERT_NE(row, nullptr);
    // The types come from resourceVersionFields, since every column arrives from the engine as
    // text.
    EXPECT_EQ(row->keyValue()->type, integer);
    EXPECT_EQ(row->keyValue()->toInt64(), 9);
    EXPECT_EQ(row->valueByName("name")->type, text);
    EXPECT_FALSE(row->valueByName("name")->isNull);
}

TEST_F(TableTest, SqlNullColumnReadsAsNullValue) {
    exec("INSERT INTO resource_version (name, version) VALUES ('a', NULL), ('b', '')");
    Table table(m_db.handle(), "resource_version", resourceVersionFields);
    ASSERT_TRUE(table.selectAll());
    ASSERT_EQ(table.rowCount(), 2);

    // SQL NULL arrives as a null column pointer: isNull with empty text, yet the field's type; an
    // empty string is a non-null value.
    const Value* nullVersion = table.row(0)->valueByName("version");
    EXPECT_TRUE(nullVersion->isNull);
    EXPECT_EQ(nullVersion->text, "");
    EXPECT_EQ(nullVersion->type, text);

    const Value* emptyVersion = table.row(1)->valueByName("version");
    EXPECT_FALSE(emptyVersion->isNull);
    EXPECT_EQ(emptyVersion->text, "");
}

TEST_F(TableTest, ColumnsAreMatchedToFieldsByPosition) {
    exec("CREATE TABLE wide (_ID INTEGER PRIMARY KEY, name TEXT, version TEXT, extra TEXT)");
    exec("INSERT INTO wide VALUES (1, 'n', 'v', 'ignored')");
    exec("CREATE TABLE narrow (_ID INTEGER PRIMARY KEY, name TEXT)");
    exec("INSERT INTO narrow VALUES (1, 'n')");

    Table wide(m_db.handle(), "wide", resourceVersionFields);
    ASSERT_TRUE(wide.selectAll());
    ASSERT_EQ(wide.rowCount(), 1);
    // The extra fourth column is dropped, leaving exactly one value per field.
    EXPECT_EQ(wide.row(0)->valueCount(), 3);
    EXPECT_EQ(textOf(wide.row(0), "name"), "n");
    EXPECT_EQ(textOf(wide.row(0), "version"), "v");

    Table narrow(m_db.handle(), "narrow", resourceVersionFields);
    ASSERT_TRUE(narrow.selectAll());
    ASSERT_EQ(narrow.rowCount(), 1);
    EXPECT_EQ(textOf(narrow.row(0), "name"), "n");
    const Value* version = narrow.row(0)->valueByName("version");
    // narrow has no third column, so version keeps the record's initial state: null and type none,
    // not text.
    EXPECT_TRUE(version->isNull);
    EXPECT_EQ(version->type, none);
}

TEST_F(TableTest, InsertThenUpdateTheSameRow) {
    Table table(m_db.handle(), "resource_version", resourceVersionFields);
    Record fresh(&table.fieldList());
    fresh.assign("name", "res/O'Brien.swf");
    fresh.assign("version", "1");
    ASSERT_TRUE(table.insert(&fresh));

    // selectWhere does not escape its condition, so the caller doubles the quote here, just as
    // insertStatement did for the stored name.
    ASSERT_TRUE(table.selectWhere("name='res/O''Brien.swf'"));
    ASSERT_EQ(table.rowCount(), 1);
    Record* row = table.row(0);
    EXPECT_EQ(row->keyValue()->toInt64(), 1);  // the engine assigned the row id
    row->assign("version", "2");
    // update writes through a separate record set, so row and the set holding it are untouched.
    ASSERT_TRUE(table.update(row));
    // The rows of the select are still there after the write.
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.row(0), row);

    ASSERT_TRUE(table.selectAll());
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(textOf(table.row(0), "name"), "res/O'Brien.swf");
    EXPECT_EQ(textOf(table.row(0), "version"), "2");
}

TEST_F(TableTest, NullRecordWritesNothing) {
    Table table(m_db.handle(), "resource_version", resourceVersionFields);
    EXPECT_FALSE(table.insert(nullptr));
    EXPECT_FALSE(table.update(nullptr));
    ASSERT_TRUE(table.selectAll());
    EXPECT_EQ(table.rowCount(), 0);
}

TEST_F(TableTest, FailingStatementsThrowWithTheQueryPrefix) {
    exec("INSERT INTO resource_version (name, version) VALUES ('a', '1')");
    Table table(m_db.handle(), "resource_version", resourceVersionFields);
    ASSERT_TRUE(table.selectAll());
    ASSERT_EQ(table.rowCount(), 1);

    // The unescaped quote in it's ends the string early, leaving s as stray syntax; the second
    // case names a column the table lacks.
    const struct {
        const char* condition;
        const char* message;
    } cases[] = {
        {"name='it's'", "RecordSet::query: near \"s\": syntax error"},
        {"nosuchcolumn=1", "RecordSet::query: no such column: nosuchcolumn"},
    };
    for (const auto& c : cases) {
        try {
            table.selectWhere(c.condition);
            ADD_FAILURE() << "no exception for " << c.condition;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // lastError holds the engine message alone: substr(18) drops the 18 characters of
            // "RecordSet::query: ".
            EXPECT_EQ(table.lastError(), std::string(c.message).substr(18));
        }
        // query clears the rows before running, so the row selected before the loop is gone after
        // a failure.
        EXPECT_EQ(table.rowCount(), 0) << "a failed query keeps no rows";
    }

    Table missing(m_db.handle(), "missing", resourceVersionFields);
    try {
        missing.selectAll();
        ADD_FAILURE() << "no exception for a missing table";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "RecordSet::query: no such table: missing");
    }
    Record record(&missing.fieldList());
    // Writes fail the same way as reads, since run also goes through RecordSet::query.
    EXPECT_THROW(missing.insert(&record), Exception);
}

TEST(TableWithoutConnection, ThrowsInsteadOfCrashing) {
    Database closed;
    Table table(closed.handle(), "resource_version", resourceVersionFields);
    try {
        table.selectAll();
        ADD_FAILURE() << "no exception without a connection";
    } catch (const Exception& e) {
        // Only the prefix is compared; rfind from position 0 returns 0 exactly when the message
        // starts with it.
        EXPECT_EQ(std::string(e.what()).rfind("RecordSet::query: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(table.rowCount(), 0);
}

TEST_F(TableTest, RecordSetRunsAnyStatement) {
    RecordSet set(m_db.handle(), resourceVersionFields);
    EXPECT_EQ(set.resultCode(), 1);
    // 5, 'five' and null fill _ID, name and version by position; keyValue is _ID, the first key
    // field.
    ASSERT_TRUE(set.query("select 5, 'five', null"));
    EXPECT_EQ(set.resultCode(), SQLITE_OK);
    ASSERT_EQ(set.rowCount(), 1);
    EXPECT_EQ(set.row(0)->keyValue()->text, "5");
    EXPECT_EQ(set.row(0)->valueByName("name")->text, "five");
    EXPECT_TRUE(set.row(0)->valueByName("version")->isNull);

    EXPECT_THROW(set.query("select * from nowhere"), Exception);
    // A failure keeps the engine's result code and its message without the prefix, and leaves no
    // rows.
    EXPECT_EQ(set.resultCode(), SQLITE_ERROR);
    EXPECT_EQ(set.lastError(), "no such table: nowhere");
    EXPECT_EQ(set.rowCount(), 0);
}

}  // namespace
}  // namespace sql
