// The databases the build makes for the installation.
#include <gtest/gtest.h>

#include <map>

#include <sqlite3.h>

#include "sql/database.h"
#include "sql/definitions.h"
#include "sql/table.h"

namespace sql {
namespace {

// Directory holding the built databases, given by the KV_SHIPPED_DB_DIR macro.
const std::string kShippedDir = KV_SHIPPED_DB_DIR;

TEST(ShippedDatabases, ConfigHoldsEveryKeyOnce) {
    Database db;
    ASSERT_TRUE(db.openReadOnly(kShippedDir + "/cfgdata.s3db"));
    Table table(db.handle(), "config", configFields);
    ASSERT_TRUE(table.selectAll());

    struct Setting {
        bool isInt;
        std::string text;
        long long number;
    };
    // Each setting's isInt decides which column is checked: value_i through toInt64 for integer
    // settings, value_s as text for the rest; number and text hold the expected value of that
    // column.
    const std::map<std::string, Setting> expected = {
        {"info_app_version", {false, "1.0.0", 0}},
        {"info_op_platform", {false, "kestavar", 0}},
        {"url_api", {false, "", 0}},
        {"url_mini", {false, "", 0}},
        {"url_game", {false, "", 0}},
        {"url_charge", {false, "", 0}},
        {"url_call", {false, "", 0}},
        {"url_forum", {false, "", 0}},
        {"log_resdetail_open", {true, "", 0}},
        // The cache server ships on demand (see the README's settings table).
        {"helper_pass_ms", {true, "", 0}},
        {"helper_replies_per_pass", {true, "", 0}},
        {"helper_waits_per_pass", {true, "", 0}},
    };
    // Counts every key read, so both repeated and absent keys can be caught after the loop.
    std::map<std::string, int> seen;
    for (int i = 0; i < table.rowCount(); ++i) {
        Record* row = table.row(i);
        const std::string key = row->valueByName("key")->text;
        ++seen[key];
        auto it = expected.find(key);
        if (it == expected.end()) {
            ADD_FAILURE() << "unexpected key " << key;
            continue;
        }
        EXPECT_FALSE(row->keyValue()->isNull) << key;
        if (it->second.isInt) {
            EXPECT_FALSE(row->valueByName("value_i")->isNull) << key;
            EXPECT_EQ(row->valueByName("value_i")->toInt64(), it->second.number) << key;
        } else {
            EXPECT_FALSE(row->valueByName("value_s")->isNull) << key;
            EXPECT_EQ(row->valueByName("value_s")->text, it->second.text) << key;
        }
    }
    // seen[] yields 0 for a key never read, so a missing key fails here just as a repeated one
    // does.
    for (const auto& entry : expected) EXPECT_EQ(seen[entry.first], 1) << entry.first;
}

// Both tables of resdata.s3db are there, empty, with the columns of their
// definitions in order.
TEST(ShippedDatabases, ResourceTablesExistEmpty) {
    Database db;
    ASSERT_TRUE(db.openReadOnly(kShippedDir + "/resdata.s3db"));
    const struct {
        const char* table;
        Field* definition;
        const char* names[3];
    } tables[] = {
        {"resource_version", resourceVersionFields, {"_ID", "name", "version"}},
        {"resource_origin", resourceOriginFields, {"_ID", "name", "origin"}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        // A missing table would make selectAll throw, which fails the test.
        Table table(db.handle(), t.table, t.definition);
        ASSERT_TRUE(table.selectAll());
        EXPECT_EQ(table.rowCount(), 0);
        // The definition serves only as three positional slots: onRow copies the result columns
        // name, type and pk into fields 0, 1 and 2, whatever those fields are called.
        RecordSet columns(db.handle(), t.definition);
        ASSERT_TRUE(columns.query(std::string("select name, type, pk from pragma_table_info('") +
                                  t.table + "')"));
        ASSERT_EQ(columns.rowCount(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(columns.row(i)->value(0)->text, t.names[i]);
        // The first column must be declared INTEGER and be the primary key (pk 1), the form SQLite
        // uses as the row id.
        EXPECT_EQ(columns.row(0)->value(1)->text, "INTEGER");
        EXPECT_EQ(columns.row(0)->value(2)->text, "1");
    }
}

// The server finds a path's row by name when it records a download: with
// thousands of cached files a lookup that reads the whole table made filling
// the cache take time in the square of the files.
TEST(ShippedDatabases, ResourceRowsAreFoundByNameThroughAnIndex) {
    Database db;
    ASSERT_TRUE(db.openReadOnly(kShippedDir + "/resdata.s3db"));
    for (const char* table : {"resource_version", "resource_origin"}) {
        SCOPED_TRACE(table);
        // explain query plan returns one row per plan step; its fourth column describes the step
        // and names the index when one is used.
        const std::string query =
            std::string("explain query plan select * from ") + table + " where name='res/a'";
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.handle(), query.c_str(), -1, &statement, nullptr),
                  SQLITE_OK);
        std::string plan;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
            plan += '\n';
        }
        sqlite3_finalize(statement);
        // A plan that reads the whole table would not mention USING INDEX.
        EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
    }
}

}  // namespace
}  // namespace sql
