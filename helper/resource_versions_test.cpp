// The version store on real SQLite files: the rule that decides whether a
// cached copy is current, saving and loading resource_version rows.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <string>

#include "helper/version_store.h"
#include "tests/support/temp_dir.h"

// The version store of one test at a time.
struct VersionStorePeer {
    static VersionStore& store() {
        static VersionStore s_store;
        return s_store;
    }
    static void open(const std::string& file) {
        store().close();
        if (!file.empty()) store().open(file);
    }
    static bool load() { return store().loadResourceVersions(); }
    static bool outdated(const std::string& path, const std::string& version) {
        return store().isResourceOutdated(path, version);
    }
    static bool save(const std::string& path, const std::string& version) {
        return store().recordDownload(path, version);
    }
    static std::map<std::string, std::string> map() { return store().versions(); }
};

namespace {

using Peer = VersionStorePeer;

void execSql(const std::string& file, const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// name -> (version, row count for that name)
std::map<std::string, std::pair<std::string, int>> rows(const std::string& file) {
    std::map<std::string, std::pair<std::string, int>> result;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select name, version from resource_version order by _ID", -1, &stmt,
                       nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        auto& entry = result[name];
        entry.first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        ++entry.second;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

class ResourceVersions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        db = dir.file("resdata.s3db");
        execSql(db,
                "create table resource_version (_ID integer primary key, name text, version "
                "text)");
    }
    void TearDown() override {
        Peer::open("");
        ASSERT_EQ(::chdir("/"), 0);
    }

    testsupport::TempDir dir;
    std::string db;
};

TEST_F(ResourceVersions, OutdatedRule) {
    execSql(db, "insert into resource_version (name, version) values ('res/a.swf', 'v7')");
    dir.writeFile("res/a.swf", "A");
    dir.writeFile("res/copied.swf", "C");  // on disk, never recorded
    execSql(db, "insert into resource_version (name, version) values ('res/gone.swf', 'v1')");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());

    struct Case {
        const char* path;
        const char* version;
        bool outdated;
    };
    const Case cases[] = {
        {"res/a.swf", "v7", false},     {"res/a.swf", "v8", true},    {"res/a.swf", "v6", true},
        {"res/a.swf", "v77", true},    // longer
        {"res/a.swf", "v", true},      // shorter
        {"res/a.swf", "V7", true},     // other case
        {"res/a.swf", "", false},      // no tag: served from the cache
        {"res/gone.swf", "v1", true},  // recorded, but the file was deleted
        {"res/copied.swf", "v1", true}, {"res/never.swf", "", false}, {"", "v1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Peer::outdated(c.path, c.version), c.outdated)
            << c.path << " [" << c.version << "]";
    }
}

TEST_F(ResourceVersions, SaveInsertsOnceThenUpdates) {
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    ASSERT_TRUE(Peer::save("res/x.swf", "t1"));
    ASSERT_TRUE(Peer::save("res/x.swf", "t2"));
    ASSERT_TRUE(Peer::save("res/y/z.swf", "t1"));
    auto stored = rows(db);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["res/x.swf"], std::make_pair(std::string("t2"), 1));
    EXPECT_EQ(stored["res/y/z.swf"], std::make_pair(std::string("t1"), 1));
}

TEST_F(ResourceVersions, AwkwardNamesAreStoredAndFoundAgain) {
    const std::string names[] = {
        "res/it's.swf", "res/''/a'b'.swf", "res/x' or '1'='1",
        "res/" + std::string(600, 'n') + ".swf",  // longer than any fixed buffer
    };
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    for (const auto& name : names) {
        ASSERT_TRUE(Peer::save(name, "v1"));
        ASSERT_TRUE(Peer::save(name, "v2"));
    }
    ASSERT_TRUE(Peer::save("res/plain.swf", "p"));
    auto stored = rows(db);
    ASSERT_EQ(stored.size(), 5u);
    for (const auto& name : names) {
        EXPECT_EQ(stored[name], std::make_pair(std::string("v2"), 1)) << name;
    }
    EXPECT_EQ(stored["res/plain.swf"], std::make_pair(std::string("p"), 1));

    // A fresh start finds them all.
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    auto loaded = Peer::map();
    for (const auto& name : names) EXPECT_EQ(loaded[name], "v2") << name;
}

TEST_F(ResourceVersions, LoadKeepsTheLastOfDuplicateRows) {
    execSql(db,
            "insert into resource_version (name, version) values ('res/d.swf', 'old');"
            "insert into resource_version (name, version) values ('res/d.swf', 'new');");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    EXPECT_EQ(Peer::map()["res/d.swf"], "new");
}

TEST_F(ResourceVersions, UnusableDatabase) {
    // Not open: loading and saving report false and nothing is stored.
    Peer::open("");
    EXPECT_FALSE(Peer::load());
    EXPECT_FALSE(Peer::save("res/a.swf", "v1"));
    EXPECT_EQ(Peer::map()["res/a.swf"], "v1");  // memory still learns the tag

    // Open but without the table: the failure is printed and reported,
    // the map stays empty, saving does not throw but says it stored nothing.
    const std::string empty = dir.file("empty.s3db");
    Peer::open(empty);
    EXPECT_FALSE(Peer::load());
    EXPECT_TRUE(Peer::map().empty());
    EXPECT_FALSE(Peer::save("res/a.swf", "v1"));
    EXPECT_EQ(Peer::map()["res/a.swf"], "v1");
}

}  // namespace
