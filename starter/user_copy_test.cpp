/*
 * Runs layOutCopy, refreshCopy and inspectCopy on real files in a temporary directory, starting
 * from the shipped databases so that version and settings are real SQLite rows. Each test builds a
 * package, lays out a copy beside it, then changes the package or the copy. It checks which files
 * changed and which were kept, what version inspectCopy reports, and that no dot-named temporary
 * folder is left. The failure tests put a FIFO into the package; the copy step cannot copy it, so
 * the work stops part-way.
 */
#include "starter/user_copy.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "starter/installed_version.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace starter {
namespace {

// A package directory as scripts/package.sh stages it (programs as small
// text files), with the shipped databases recording `version`, and the path
// of a user's installation beside it.
class UserCopyTest : public ::testing::Test {
protected:
    void makePackage(const std::string& version, const std::string& programText) {
        // Removed first so that a second call replaces the package wholly, as a newer package
        // would.
        fs::remove_all(package());
        for (const char* name : {"loader", "vornhelper", "updater", "libgeneral.so", "libnet.so"})
            dir.writeFile(std::string("package/") + name, programText);
        // Only loader gets the execute bit, so the lay-out test can check that copying keeps
        // permissions.
        fs::permissions(package() + "/loader", fs::perms::owner_exec, fs::perm_options::add);
        dir.writeFile("package/update.pub", "key " + programText);
        fs::copy_file(KV_SHIPPED_DB_DIR "/cfgdata.s3db", package() + "/cfgdata.s3db");
        fs::copy_file(KV_SHIPPED_DB_DIR "/resdata.s3db", package() + "/resdata.s3db");
        // The shipped database's version is overwritten so that each test controls the version the
        // package carries.
        ASSERT_EQ(writeInstalledVersion(package() + "/cfgdata.s3db", version), "");
    }
    std::string package() const { return dir.file("package"); }
    std::string copy() const { return dir.file("data/kestavar"); }
    std::string read(const std::string& relative) const {
        return dir.readFile("data/kestavar/" + relative);
    }
    // Names of the temporary folders left in `folder`.
    static std::vector<std::string> leftovers(const std::string& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().front() == '.')
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Changes an existing config row only; a missing key leaves the database as it was.
    static void setText(const std::string& db, const std::string& key, const std::string& value) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        std::string statement =
            "update config set value_s = '" + value + "' where key = '" + key + "'";
        EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    // Empty when the row or its value is missing, as readInstalledVersion answers.
    static std::string text(const std::string& db, const std::string& key) {
        sqlite3* handle = nullptr;
        std::string value;
        sqlite3_open(db.c_str(), &handle);
        sqlite3_stmt* stmt = nullptr;
        std::string query = "select value_s from config where key = '" + key + "'";
        if (sqlite3_prepare_v2(handle, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
        return value;
    }

    testsupport::TempDir dir;
};

TEST_F(UserCopyTest, FirstStartLaysOutTheWholePackage) {
    makePackage("1.0.0", "programs 1.0.0");
    ASSERT_EQ(layOutCopy(package(), copy()), "");

    CopyState state = inspectCopy(copy());
    EXPECT_TRUE(state.exists);
    EXPECT_TRUE(state.complete);
    EXPECT_EQ(state.version, "1.0.0");
    EXPECT_EQ(read("loader"), "programs 1.0.0");
    // loader must still be executable after the lay-out copy.
    EXPECT_TRUE(fs::status(copy() + "/loader").permissions() != fs::perms::none &&
                (fs::status(copy() + "/loader").permissions() & fs::perms::owner_exec) !=
                    fs::perms::none);
    EXPECT_TRUE(fs::exists(copy() + "/resdata.s3db"));
    // The lay-out stages beside the copy, so leftovers are looked for in data/.
    EXPECT_TRUE(leftovers(dir.file("data")).empty());
    EXPECT_EQ(decideStart(state, "1.0.0"), StartAction::Start);
}

TEST_F(UserCopyTest, RefreshReplacesTheProgramsAndKeepsTheUsersEntries) {
    makePackage("1.0.0", "programs 1.0.0");
    ASSERT_EQ(layOutCopy(package(), copy()), "");
    // What the client made of it: a cache, a setting of its own, a log, an
    // update download it has not installed yet.
    dir.writeFile("data/kestavar/res/ui/hero.png", "picture");
    dir.writeFile("data/kestavar/resdata.s3db", "the user's versions");
    dir.writeFile("data/kestavar/log/loader.log", "a log line");
    dir.writeFile("data/kestavar/loader.update", "half an update");

    makePackage("1.0.1", "programs 1.0.1");
    ASSERT_EQ(decideStart(inspectCopy(copy()), "1.0.1"), StartAction::Refresh);
    ASSERT_EQ(refreshCopy(package(), copy(), "1.0.1"), "");

    // The programs, libraries and update.pub take the new package's text. res/, resdata.s3db, log/
    // and loader.update keep the client's content, because the package either lacks them or counts
    // them as user entries.
    for (const char* name : {"loader", "vornhelper", "updater", "libgeneral.so", "libnet.so"})
        EXPECT_EQ(read(name), "programs 1.0.1") << name;
    EXPECT_EQ(read("update.pub"), "key programs 1.0.1");
    EXPECT_EQ(read("res/ui/hero.png"), "picture");
    EXPECT_EQ(read("resdata.s3db"), "the user's versions");
    EXPECT_EQ(read("log/loader.log"), "a log line");
    EXPECT_EQ(read("loader.update"), "half an update");
    EXPECT_EQ(inspectCopy(copy()).version, "1.0.1");
    // A refresh stages inside the copy, so leftovers are looked for there.
    EXPECT_TRUE(leftovers(copy()).empty());
    EXPECT_EQ(decideStart(inspectCopy(copy()), "1.0.1"), StartAction::Start);
}

TEST_F(UserCopyTest, RefreshKeepsTheSettingsTheClientWrote) {
    makePackage("1.0.0", "programs 1.0.0");
    ASSERT_EQ(layOutCopy(package(), copy()), "");
    setText(copy() + "/cfgdata.s3db", "url_mini", "http://written.by.the.client/");

    makePackage("2.0.0", "programs 2.0.0");
    // The two databases get different url_mini values, so the test can tell whose settings the
    // refresh kept while only the version comes from the package.
    setText(package() + "/cfgdata.s3db", "url_mini", "http://from.the.package/");
    ASSERT_EQ(refreshCopy(package(), copy(), "2.0.0"), "");
    EXPECT_EQ(readInstalledVersion(copy() + "/cfgdata.s3db"), "2.0.0");
    EXPECT_EQ(text(copy() + "/cfgdata.s3db", "url_mini"), "http://written.by.the.client/");
}

TEST_F(UserCopyTest, FailedRefreshLeavesTheCopyAsItWas) {
    makePackage("1.0.0", "programs 1.0.0");
    ASSERT_EQ(layOutCopy(package(), copy()), "");
    makePackage("1.0.1", "programs 1.0.1");
    // An entry that cannot be copied stops the refresh half-way through
    // the package, as a full disk would.
    ASSERT_EQ(::mkfifo((package() + "/zz-pipe").c_str(), 0600), 0);

    // In whatever order the directory is read, staging stops at the FIFO before any rename, so the
    // programs and the version stay at 1.0.0.
    EXPECT_NE(refreshCopy(package(), copy(), "1.0.1"), "");
    EXPECT_EQ(read("loader"), "programs 1.0.0");
    EXPECT_EQ(read("updater"), "programs 1.0.0");
    EXPECT_EQ(inspectCopy(copy()).version, "1.0.0");
    // The staging folder was removed after the failure.
    EXPECT_TRUE(leftovers(copy()).empty());
}

TEST_F(UserCopyTest, FailedLayOutLeavesNoCopy) {
    makePackage("1.0.0", "programs 1.0.0");
    ASSERT_EQ(::mkfifo((package() + "/zz-pipe").c_str(), 0600), 0);
    EXPECT_NE(layOutCopy(package(), copy()), "");
    // The failure came before the rename, so no copy directory exists and the temporary folder
    // beside it is gone.
    EXPECT_FALSE(inspectCopy(copy()).exists);
    EXPECT_TRUE(leftovers(dir.file("data")).empty());

    // A data folder that is a file: nothing can be laid out below it.
    fs::remove(package() + "/zz-pipe");
    dir.writeFile("file", "not a folder");
    // create_directories fails on the parent because "file" is a regular file, and the message
    // names that parent's path.
    std::string problem = layOutCopy(package(), dir.file("file/kestavar"));
    EXPECT_NE(problem.find(dir.file("file")), std::string::npos) << problem;
}

}  // namespace
}  // namespace starter
