/*
 * Tests Database against real files in a scratch directory. It checks that open creates the file,
 * the thrown message and closed state after each kind of failed open, that a read-only connection
 * refuses an insert through Table, and that opening again drops the earlier connection, also when
 * the new open fails.
 */
#include "sql/database.h"

#include <gtest/gtest.h>

#include "sql/definitions.h"
#include "sql/exception.h"
#include "sql/scratch_dir_test.h"
#include "sql/table.h"

namespace sql {
namespace {

TEST(Database, OpeningAMissingFileCreatesIt) {
    sqltest::ScratchDir dir;
    Database db;
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.handle(), nullptr);
    ASSERT_TRUE(db.open(dir.file("new.s3db")));
    EXPECT_TRUE(db.isOpen());
    EXPECT_NE(db.handle(), nullptr);
    EXPECT_TRUE(dir.exists("new.s3db"));

    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.handle(), nullptr);
}

TEST(Database, OpenFailuresThrowAndLeaveItClosed) {
    sqltest::ScratchDir dir;
    using Opener = bool (Database::*)(const std::string&);
    const struct {
        const char* what;
        Opener open;
        std::string file;
    } cases[] = {
        {"create in a missing directory", &Database::open, dir.file("no/such/dir.s3db")},
        {"read-only of a missing file", &Database::openReadOnly, dir.file("absent.s3db")},
        {"existing-only of a missing file", &Database::openExisting, dir.file("absent.s3db")},
    };
    for (const auto& c : cases) {
        Database db;
        try {
            (db.*c.open)(c.file);
            ADD_FAILURE() << "no exception: " << c.what;
        } catch (const Exception& e) {
            // All three failures give the same engine text, so the message does not tell them
            // apart; lastError keeps that text even though the handle is gone.
            EXPECT_EQ(std::string(e.what()), "Database::open: unable to open database file")
                << c.what;
        }
        EXPECT_FALSE(db.isOpen()) << c.what;
        EXPECT_EQ(db.handle(), nullptr) << c.what;
        EXPECT_EQ(db.lastError(), "unable to open database file") << c.what;
    }
    // Neither the read-only nor the existing-only open may create the missing file.
    EXPECT_FALSE(dir.exists("absent.s3db"));
}

TEST(Database, ReadOnlyConnectionCannotWrite) {
    sqltest::ScratchDir dir;
    {
        Database db;
        db.open(dir.file("cfg.s3db"));
        RecordSet(db.handle(), configFields)
            .query(
                "create table config (_ID INTEGER PRIMARY KEY, key TEXT, value_i INTEGER, value_s "
                "TEXT)");
    }
    Database db;
    ASSERT_TRUE(db.openReadOnly(dir.file("cfg.s3db")));
    Table table(db.handle(), "config", configFields);
    EXPECT_TRUE(table.selectAll());
    Record record(&table.fieldList());
    record.assign("key", "k");
    try {
        table.insert(&record);
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const Exception& e) {
        // The expected prefix shows that the refused insert fails inside RecordSet::query.
        EXPECT_EQ(std::string(e.what()), "RecordSet::query: attempt to write a readonly database");
    }
}

TEST(Database, ReopeningClosesTheFirstConnection) {
    sqltest::ScratchDir dir;
    Database db;
    ASSERT_TRUE(db.open(dir.file("a.s3db")));
    RecordSet(db.handle(), resourceVersionFields).query("create table only_in_a (x)");
    ASSERT_TRUE(db.open(dir.file("b.s3db")));
    EXPECT_TRUE(db.isOpen());
    // only_in_a exists only in a.s3db, so the failing query shows that the handle now belongs to
    // b.s3db.
    EXPECT_THROW(RecordSet(db.handle(), resourceVersionFields).query("select * from only_in_a"),
                 Exception);

    // A failed reopen leaves no connection behind.
    EXPECT_THROW(db.openReadOnly(dir.file("absent.s3db")), Exception);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.handle(), nullptr);
}

}  // namespace
}  // namespace sql
