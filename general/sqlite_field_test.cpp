/*
 * Tests the single-value read and write functions against a real SQLite file in a scratch
 * directory. The fixture builds a config table whose eight rows hold text, nulls, a negative
 * number, digits followed by letters, and numbers beyond int range; helpers select a row by key.
 * The tests cover number and text conversion, empty results for unusable tables, columns or
 * conditions, files that are missing or are no database, updates that reach every match but never
 * add a row, and reads while a writer runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <thread>
#include <vector>

#include "common/general.h"
#include "sql/database.h"
#include "sql/definitions.h"
#include "sql/scratch_dir_test.h"
#include "sql/table.h"

namespace {

using sql::configFields;

class SqliteFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        m_file = m_dir.file("cfgdata.s3db");
        run("create table config (_ID INTEGER PRIMARY KEY, key TEXT, value_i INTEGER, value_s "
            "TEXT)");
        // The "huge" and "tiny" rows hold ±(2^32 + 1), outside the range of int.
        run("insert into config (key, value_i, value_s) values "
            "('info_app_version', null, '1.0.0'), ('url_api', null, ''), "
            "('log_resdetail_open', 1, null), ('negative', -5, null), ('text_number', '7abc', "
            "null), "
            "('huge', 4294967297, null), ('tiny', -4294967297, null), ('nulls', null, null)");
    }

    void run(const std::string& statement) {
        sql::Database db;
        db.open(m_file);
        sql::RecordSet(db.handle(), configFields).query(statement);
    }

    // The key is pasted between quotes, so a key holding a quote breaks the SQL; the
    // broken-condition case relies on this.
    std::string str(const std::string& key, const std::string& column = "value_s") {
        return general::getSQLiteFieldStr(m_file, "config", column, "key='" + key + "'");
    }
    int num(const std::string& key, const std::string& column = "value_i") {
        return general::getSQLiteFieldInt(m_file, "config", column, "key='" + key + "'");
    }
    bool set(const std::string& key, const std::string& value,
             const std::string& column = "value_s") {
        return general::setSQLiteFieldStr(m_file, "config", column, "key='" + key + "'", value);
    }

    sqltest::ScratchDir m_dir;
    std::string m_file;
};

TEST_F(SqliteFieldTest, ReadsIntegers) {
    const struct {
        const char* key;
        int value;
    } cases[] = {
        {"log_resdetail_open", 1}, {"negative", -5}, {"text_number", 7},
        {"huge", INT_MAX},  // saturates rather than wrapping round to 1
        {"tiny", INT_MIN},         {"nulls", 0},     {"absent", 0},
    };
    // "absent" matches no row, so readField fails and the result is 0. For "text_number" the
    // expected 7 is the leading digits of '7abc'.
    for (const auto& c : cases) EXPECT_EQ(num(c.key), c.value) << c.key;
}

TEST_F(SqliteFieldTest, ReadsTexts) {
    EXPECT_EQ(str("info_app_version"), "1.0.0");
    EXPECT_EQ(str("url_api"), "");
    EXPECT_EQ(str("nulls"), "");
    EXPECT_EQ(str("absent"), "");
    // An integer column read as text gives its digits.
    EXPECT_EQ(str("log_resdetail_open", "value_i"), "1");
}

TEST_F(SqliteFieldTest, MissingTableColumnOrBadConditionReadsEmpty) {
    const struct {
        const char* what;
        const char* table;
        const char* column;
        const char* condition;
    } cases[] = {
        {"missing table", "nosuch", "value_i", "key='log_resdetail_open'"},
        {"column outside the definition", "config", "other", "key='log_resdetail_open'"},
        {"broken condition", "config", "value_i", "key='it's'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general::getSQLiteFieldInt(m_file, c.table, c.column, c.condition), 0) << c.what;
        EXPECT_EQ(general::getSQLiteFieldStr(m_file, c.table, c.column, c.condition), "") << c.what;
        EXPECT_FALSE(general::setSQLiteFieldStr(m_file, c.table, c.column, c.condition, "x"))
            << c.what;
    }
    // A table name the system knows but that was never created in this file.
    EXPECT_EQ(general::getSQLiteFieldInt(m_file, "resource_version", "value_i", "key='huge'"), 0)
        << "a table of the system that is not in this file";
    EXPECT_EQ(str("info_app_version"), "1.0.0") << "nothing was changed";
}

TEST_F(SqliteFieldTest, NoCallCreatesAMissingFile) {
    const std::string missing = m_dir.file("absent.s3db");
    EXPECT_EQ(general::getSQLiteFieldInt(missing, "config", "value_i", "key='a'"), 0);
    EXPECT_EQ(general::getSQLiteFieldStr(missing, "config", "value_s", "key='a'"), "");
    EXPECT_FALSE(general::setSQLiteFieldStr(missing, "config", "value_s", "key='a'", "v"));
    EXPECT_FALSE(m_dir.exists("absent.s3db"));
    // No journal file either: nothing wrote to the path at all.
    EXPECT_FALSE(m_dir.exists("absent.s3db-journal"));
}

TEST_F(SqliteFieldTest, AFileThatIsNoDatabaseIsLeftAlone) {
    const std::string garbage = m_dir.file("garbage.s3db");
    const std::string content(4096, 'g');
    // 4096 bytes that are not a SQLite file; after the three calls the content must be unchanged
    // byte for byte.
    std::ofstream(garbage, std::ios::binary) << content;
    EXPECT_EQ(general::getSQLiteFieldInt(garbage, "config", "value_i", "key='a'"), 0);
    EXPECT_EQ(general::getSQLiteFieldStr(garbage, "config", "value_s", "key='a'"), "");
    EXPECT_FALSE(general::setSQLiteFieldStr(garbage, "config", "value_s", "key='a'", "v"));
    std::ifstream in(garbage, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              content);
}

TEST_F(SqliteFieldTest, SetThenGet) {
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"info_app_version", "1.0.3"},
        {"url_api", "http://127.0.0.1:8080/api"},
        {"nulls", "it's quoted"},
        {"info_app_version", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(set(c.key, c.value)) << c.key;
        EXPECT_EQ(str(c.key), c.value) << c.key;
    }
    // The other columns and rows are as they were.
    EXPECT_EQ(num("log_resdetail_open"), 1);
    EXPECT_EQ(num("negative"), -5);
    // url_api keeps the value written earlier in the loop.
    EXPECT_EQ(str("url_api"), "http://127.0.0.1:8080/api");
}

TEST_F(SqliteFieldTest, SetNeverAddsRows) {
    // No row matches, so rowCount is 0 and the call returns false.
    EXPECT_FALSE(set("absent", "v"));
    EXPECT_EQ(str("absent"), "");
    // An unknown column makes the write fail and leaves the row as it was.
    EXPECT_FALSE(set("info_app_version", "v", "no_column"));
    EXPECT_EQ(str("info_app_version"), "1.0.0");

    sql::Database db;
    db.openReadOnly(m_file);
    sql::Table table(db.handle(), "config", configFields);
    table.selectAll();
    // Still the fixture's eight rows.
    EXPECT_EQ(table.rowCount(), 8);
}

TEST_F(SqliteFieldTest, SetReachesEveryMatchingRow) {
    // Two rows share a key; both must be updated.
    run("insert into config (key, value_s) values ('twice', 'a'), ('twice', 'b')");
    EXPECT_TRUE(set("twice", "c"));
    sql::Database db;
    db.openReadOnly(m_file);
    sql::Table table(db.handle(), "config", configFields);
    table.selectWhere("key='twice'");
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.row(0)->valueByName("value_s")->text, "c");
    EXPECT_EQ(table.row(1)->valueByName("value_s")->text, "c");
}

// loader reads on two threads while its update worker writes; the reads
// must see a value every time, never an empty one caused by the writer.
TEST_F(SqliteFieldTest, ReadersAndAWriterAtOnce) {
    // One thread writes 100 versions while two threads each read 100 times. The library's busy
    // timeout lets a reader wait for the writer's lock instead of failing. rfind(prefix, 0) == 0
    // tests for a leading "1.0.".
    std::atomic<int> badReads{0};
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            if (!set("info_app_version", "1.0." + std::to_string(i))) ++failedWrites;
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (str("info_app_version").rfind("1.0.", 0) != 0 || num("log_resdetail_open") != 1)
                    ++badReads;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    // The writer runs in order, so its last value, "1.0.99", is the one kept.
    EXPECT_EQ(str("info_app_version"), "1.0.99");
}

}  // namespace
