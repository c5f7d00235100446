// The version store on real SQLite files: the rule that decides whether a
// cached copy is current, saving and loading resource_version and
// resource_origin rows.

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
    static bool outdated(const std::string& path, const std::string& version,
                         const std::string& origin = kGame) {
        return store().isResourceOutdated(path, version, origin);
    }
    static bool save(const std::string& path, const std::string& version,
                     const std::string& origin = kGame) {
        return store().recordDownload(path, version, origin);
    }
    // path -> tag
    static std::map<std::string, std::string> map() {
        std::map<std::string, std::string> tags;
        for (const auto& entry : store().versions()) tags[entry.first] = entry.second.version;
        return tags;
    }
    static std::map<std::string, VersionStore::RecordedCopy> copies() { return store().versions(); }

    static constexpr char kGame[] = "http://game.example:80";
    static constexpr char kEvil[] = "http://evil.example:80";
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

// name -> (version, row count for that name); with `table` "resource_origin"
// name -> (origin, row count).
std::map<std::string, std::pair<std::string, int>> rows(
    const std::string& file, const std::string& table = "resource_version") {
    std::map<std::string, std::pair<std::string, int>> result;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    const std::string column = table == "resource_version" ? "version" : "origin";
    sqlite3_prepare_v2(db, ("select name, " + column + " from " + table + " order by _ID").c_str(),
                       -1, &stmt, nullptr);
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
    // A database as the installation ships it: both tables.
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        db = dir.file("resdata.s3db");
        execSql(db,
                "create table resource_version (_ID integer primary key, name text, version "
                "text);"
                "create table resource_origin (_ID integer primary key, name text, origin text)");
    }
    // A cached copy as an earlier run leaves it; without an origin as an
    // installation from before origins were recorded leaves it.
    void addRow(const std::string& name, const std::string& version,
                const std::string& origin = "") {
        execSql(db, "insert into resource_version (name, version) values ('" + name + "', '" +
                        version + "')");
        if (!origin.empty()) {
            execSql(db, "insert into resource_origin (name, origin) values ('" + name + "', '" +
                            origin + "')");
        }
    }
    void TearDown() override {
        Peer::open("");
        ASSERT_EQ(::chdir("/"), 0);
    }

    testsupport::TempDir dir;
    std::string db;
};

TEST_F(ResourceVersions, OutdatedRule) {
    addRow("res/a.swf", "v7", Peer::kGame);
    dir.writeFile("res/a.swf", "A");
    dir.writeFile("res/copied.swf", "C");  // on disk, never recorded
    addRow("res/gone.swf", "v1", Peer::kGame);
    addRow("res/old.swf", "v7");  // recorded before origins were
    dir.writeFile("res/old.swf", "O");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());

    struct Case {
        const char* path;
        const char* version;
        const char* origin;
        bool outdated;
    };
    const Case cases[] = {
        {"res/a.swf", "v7", Peer::kGame, false},
        {"res/a.swf", "v8", Peer::kGame, true},
        {"res/a.swf", "v6", Peer::kGame, true},
        {"res/a.swf", "v77", Peer::kGame, true},    // longer
        {"res/a.swf", "v", Peer::kGame, true},      // shorter
        {"res/a.swf", "V7", Peer::kGame, true},     // other case
        {"res/a.swf", "v7", Peer::kEvil, true},     // the same tag from another origin
        {"res/a.swf", "v7", "", true},              // a base URL without an origin
        {"res/a.swf", "", Peer::kEvil, false},      // no tag: served from the cache
        {"res/gone.swf", "v1", Peer::kGame, true},  // recorded, but the file was deleted
        {"res/old.swf", "v7", Peer::kGame, true},   // no origin recorded
        {"res/old.swf", "v7", "", true},            // ... matches no empty one either
        {"res/copied.swf", "v1", Peer::kGame, true},
        {"res/never.swf", "", Peer::kGame, false},
        {"", "v1", Peer::kGame, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Peer::outdated(c.path, c.version, c.origin), c.outdated)
            << c.path << " [" << c.version << "] from [" << c.origin << "]";
    }
}

TEST_F(ResourceVersions, SaveInsertsOnceThenUpdates) {
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    ASSERT_TRUE(Peer::save("res/x.swf", "t1"));
    ASSERT_TRUE(Peer::save("res/x.swf", "t2"));
    ASSERT_TRUE(Peer::save("res/y/z.swf", "t1"));
    ASSERT_TRUE(Peer::save("res/y/z.swf", "t1", Peer::kEvil));
    auto stored = rows(db);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["res/x.swf"], std::make_pair(std::string("t2"), 1));
    EXPECT_EQ(stored["res/y/z.swf"], std::make_pair(std::string("t1"), 1));
    auto origins = rows(db, "resource_origin");
    ASSERT_EQ(origins.size(), 2u);
    EXPECT_EQ(origins["res/x.swf"], std::make_pair(std::string(Peer::kGame), 1));
    EXPECT_EQ(origins["res/y/z.swf"], std::make_pair(std::string(Peer::kEvil), 1));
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

    // A fresh start finds them all, with their origins.
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    auto loaded = Peer::copies();
    for (const auto& name : names) {
        EXPECT_EQ(loaded[name].version, "v2") << name;
        EXPECT_EQ(loaded[name].origin, Peer::kGame) << name;
    }
}

TEST_F(ResourceVersions, DuplicateRowsLoadTheLastAndAllTakeASavedTag) {
    execSql(db,
            "insert into resource_version (name, version) values ('res/d.swf', 'old');"
            "insert into resource_version (name, version) values ('res/d.swf', 'new');");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    EXPECT_EQ(Peer::map()["res/d.swf"], "new");

    // A tag saved over them reaches every row: loaded again, the path has
    // the saved tag, not one of a row left behind.
    ASSERT_TRUE(Peer::save("res/d.swf", "v3"));
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    EXPECT_EQ(Peer::map()["res/d.swf"], "v3");
    EXPECT_EQ(rows(db)["res/d.swf"], std::make_pair(std::string("v3"), 2));
}

TEST_F(ResourceVersions, UnusableDatabase) {
    // Not open: loading and saving report false and nothing is stored.
    Peer::open("");
    EXPECT_FALSE(Peer::load());
    EXPECT_FALSE(Peer::save("res/a.swf", "v1"));
    EXPECT_EQ(Peer::map()["res/a.swf"], "v1");  // memory still learns the tag

    // Open but without the tag table: the failure is printed and reported,
    // the map stays empty, saving does not throw but says it stored nothing.
    const std::string empty = dir.file("empty.s3db");
    Peer::open(empty);
    EXPECT_FALSE(Peer::load());
    EXPECT_TRUE(Peer::map().empty());
    EXPECT_FALSE(Peer::save("res/a.swf", "v1"));
    EXPECT_EQ(Peer::map()["res/a.swf"], "v1");
}

// A resdata.s3db from before origins were recorded: the table is made at
// start, its copies count as from no origin until downloaded once more, and
// from then on they are current across restarts.
TEST_F(ResourceVersions, DatabaseWithoutOriginsGainsThem) {
    execSql(db, "drop table resource_origin");
    addRow("res/a.swf", "v7");
    dir.writeFile("res/a.swf", "A");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    EXPECT_TRUE(Peer::outdated("res/a.swf", "v7", Peer::kGame));
    ASSERT_TRUE(Peer::save("res/a.swf", "v7", Peer::kGame));
    EXPECT_FALSE(Peer::outdated("res/a.swf", "v7", Peer::kGame));

    Peer::open(db);
    ASSERT_TRUE(Peer::load());
    EXPECT_FALSE(Peer::outdated("res/a.swf", "v7", Peer::kGame));
    EXPECT_TRUE(Peer::outdated("res/a.swf", "v7", Peer::kEvil));
    EXPECT_EQ(rows(db, "resource_origin")["res/a.swf"],
              std::make_pair(std::string(Peer::kGame), 1));
}

// What the disk says at the moment a download replaces a cached copy (a
// crash there keeps it): never the old tag beside the old origin once the
// bytes are another origin's.
TEST_F(ResourceVersions, ACopyFromAnotherOriginLosesItsTagBeforeItIsReplaced) {
    addRow("res/a.swf", "v1", Peer::kGame);
    dir.writeFile("res/a.swf", "from the game");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());

    struct Case {
        const char* what;
        const char* version;
        const char* origin;
        const char* tagWhilePlacing;
    };
    const Case cases[] = {
        {"another origin, same tag", "v1", Peer::kEvil, ""},
        {"back to the first origin", "v1", Peer::kGame, ""},
        {"same origin, same tag", "v1", Peer::kGame, "v1"},
        {"same origin, another tag", "v2", Peer::kGame, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tagWhilePlacing = "not placed";
        VersionStore::Placed outcome = VersionStore::Placed::NotPlaced;
        Peer::store().placeDownload(
            "res/a.swf", c.version, c.origin,
            [&] {
                tagWhilePlacing = rows(db)["res/a.swf"].first;
                return true;
            },
            [&](VersionStore::Placed placed) { outcome = placed; });
        EXPECT_EQ(tagWhilePlacing, c.tagWhilePlacing);
        EXPECT_EQ(outcome, VersionStore::Placed::Recorded);
        EXPECT_EQ(rows(db)["res/a.swf"], std::make_pair(std::string(c.version), 1));
        EXPECT_EQ(rows(db, "resource_origin")["res/a.swf"],
                  std::make_pair(std::string(c.origin), 1));
        EXPECT_FALSE(Peer::outdated("res/a.swf", c.version, c.origin));
    }
}

// When the old tag cannot be cleared (another connection holds the
// database), the copy is not replaced: replaced, it would be current on disk
// for the origin it no longer comes from.
TEST_F(ResourceVersions, ACopyWhoseTagCannotBeClearedIsNotReplaced) {
    addRow("res/a.swf", "v1", Peer::kGame);
    dir.writeFile("res/a.swf", "from the game");
    Peer::open(db);
    ASSERT_TRUE(Peer::load());

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    bool placed = false;
    VersionStore::Placed outcome = VersionStore::Placed::Recorded;
    Peer::store().placeDownload(
        "res/a.swf", "v1", Peer::kEvil,
        [&] {
            placed = true;
            return true;
        },
        [&](VersionStore::Placed result) { outcome = result; });
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(placed);
    EXPECT_EQ(outcome, VersionStore::Placed::NotPlaced);
    EXPECT_EQ(rows(db)["res/a.swf"], std::make_pair(std::string("v1"), 1));
    EXPECT_TRUE(Peer::outdated("res/a.swf", "v1", Peer::kEvil));
}

// A tag is written only once its origin is: a database that takes tags
// but not origins (here resource_origin is a view) stores neither, and the
// copy is not current after a restart.
TEST_F(ResourceVersions, ATagIsStoredOnlyBesideItsOrigin) {
    execSql(db,
            "drop table resource_origin;"
            "create view resource_origin as select 1 as _ID, 'res/x.swf' as name, '' as origin");
    dir.writeFile("res/a.swf", "A");
    Peer::open(db);
    Peer::load();
    EXPECT_FALSE(Peer::save("res/a.swf", "v1"));
    EXPECT_EQ(rows(db).count("res/a.swf"), 0u);
    Peer::open(db);
    Peer::load();
    EXPECT_TRUE(Peer::outdated("res/a.swf", "v1"));
}

}  // namespace
