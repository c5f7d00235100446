/*
 * Builds a test installation in a TempDir by copying staged programs and optional libraries and
 * databases into it, then reads and edits the copied SQLite databases. Each database method opens
 * its own Db connection for that one call and closes it on return, so no connection stays open
 * between calls while a program under test uses the same file. Statements are made with
 * Db::prepare, bound with bindText or a caller's lambda, and run with Db::run. Any SQLite failure
 * becomes a std::runtime_error naming the file and the statement.
 */
#include "tests/support/install_dir.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/copy_file.h"

namespace testsupport {

namespace {

// True only for an existing regular file; a directory, a missing path or a failing stat all give
// false.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One open connection to a database file that must already exist.
class Db {
public:
    // The existence check gives a missing file a message that points at the stage. The open flags
    // leave out SQLITE_OPEN_CREATE, so this class never creates a database.
    explicit Db(const std::string& path) {
        if (!isFile(path))
            throw std::runtime_error("InstallDir: database missing: " + path +
                                     " (is it staged in KV_STAGE_DIR?)");
        // When the open fails, SQLite may still hand back a handle that must be closed. A null
        // handle means it could not allocate one, and closing null does nothing.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::string msg = "InstallDir: cannot open " + path + ": " +
                              (m_db ? sqlite3_errmsg(m_db) : "out of memory");
            sqlite3_close(m_db);
            throw std::runtime_error(msg);
        }
        // A program under test may hold the database at the same moment.
        sqlite3_busy_timeout(m_db, 10000);
        // m_path is set only after a successful open, and fail() puts it in every later message.
        // The busy timeout above makes a step wait up to 10000 ms on a database locked by another
        // process before it reports SQLITE_BUSY.
        m_path = path;
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // A prepared statement, finalized when it goes out of scope.
    using Stmt = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
    // On failure, fail() throws with the SQL text itself. The statement is owned by Stmt, so it is
    // finalized even when a later bind or step throws.
    Stmt prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail(sql);
        return Stmt(stmt, sqlite3_finalize);
    }
    // Runs a statement that returns no rows.
    void run(sqlite3_stmt* stmt, const char* what) {
        // Any result other than SQLITE_DONE counts as failure, SQLITE_ROW included, so this suits
        // only statements that return no rows.
        if (sqlite3_step(stmt) != SQLITE_DONE) fail(what);
    }
    // The number of rows changed by the most recent insert, update or delete on this connection;
    // setConfig reads it right after its update.
    int changes() const { return sqlite3_changes(m_db); }
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string("InstallDir: ") + m_path + ": " + what + ": " +
                                 sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
    std::string m_path;
};

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Sets one column of the config row `key`, inserting the row when missing.
template <typename Bind>
void setConfig(const std::string& dbPath, const char* column, const std::string& key,
               Bind bindValue) {
    Db db(dbPath);
    // The column name is pasted into the SQL text, not bound; here it only ever comes from the two
    // fixed literals below. An update sets every row that has the key, if there are several.
    std::string update = std::string("update config set ") + column + " = ?1 where key = ?2";
    auto upd = db.prepare(update.c_str());
    bindValue(upd.get(), 1);
    bindText(upd.get(), 2, key);
    db.run(upd.get(), update.c_str());
    // Example: setConfigInt("k", 5) with no row for k changes 0 rows, so the insert runs and adds
    // (null, 'k', 5).
    if (db.changes() > 0) return;
    std::string insert =
        std::string("insert into config (_ID, key, ") + column + ") values (null, ?2, ?1)";
    auto ins = db.prepare(insert.c_str());
    bindValue(ins.get(), 1);
    bindText(ins.get(), 2, key);
    db.run(ins.get(), insert.c_str());
}

// SQL NULL gives "". The length comes from sqlite3_column_bytes, called after the text, so
// embedded NUL bytes are kept.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (!text) return "";
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

std::string stageDir() {
    const char* dir = std::getenv("KV_STAGE_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir)
        throw std::runtime_error(
            "KV_STAGE_DIR is not set: run this test through ctest, or set KV_STAGE_DIR to the "
            "build's bin directory");
    return dir;
}

InstallDir::InstallDir(std::initializer_list<std::string> programs) {
    const std::string stage = stageDir();
    // Programs are required and copied with mode 0755. A missing one throws at once; programs
    // copied before it stay in the directory.
    for (const std::string& program : programs) {
        const std::string from = stage + "/" + program;
        if (!isFile(from))
            throw std::runtime_error("InstallDir: program " + program + " not found in " + stage +
                                     " (build it first)");
        copyFile(from, file(program), 0755);
    }
    // Each optional file is copied with mode 0644 only when the stage has it. Its absence shows up
    // later, when a database call's Db constructor throws.
    for (const char* optional : {"libgeneral.so", "libnet.so", "cfgdata.s3db", "resdata.s3db"}) {
        const std::string from = stage + "/" + optional;
        if (isFile(from)) copyFile(from, file(optional), 0644);
    }
}

void InstallDir::setConfigInt(const std::string& key, long long value) const {
    setConfig(file("cfgdata.s3db"), "value_i", key,
              [value](sqlite3_stmt* stmt, int index) { sqlite3_bind_int64(stmt, index, value); });
}

void InstallDir::setConfigStr(const std::string& key, const std::string& value) const {
    setConfig(file("cfgdata.s3db"), "value_s", key,
              [&value](sqlite3_stmt* stmt, int index) { bindText(stmt, index, value); });
}

void InstallDir::removeConfig(const std::string& key) const {
    Db db(file("cfgdata.s3db"));
    const char* remove = "delete from config where key = ?1";
    auto stmt = db.prepare(remove);
    bindText(stmt.get(), 1, key);
    db.run(stmt.get(), remove);
}

std::string InstallDir::configStr(const std::string& key) const {
    Db db(file("cfgdata.s3db"));
    // When a key has several rows, the one with the lowest _ID is read. Both "no row" and a NULL
    // value_s return "", so callers cannot tell them apart.
    auto stmt = db.prepare("select value_s from config where key = ?1 order by _ID limit 1");
    bindText(stmt.get(), 1, key);
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) return columnText(stmt.get(), 0);
    if (rc != SQLITE_DONE) db.fail("select value_s");
    return "";
}

std::map<std::string, std::string> InstallDir::resourceVersions() const {
    Db db(file("resdata.s3db"));
    auto stmt = db.prepare("select name, version from resource_version order by _ID");
    std::map<std::string, std::string> versions;
    int rc;
    // Rows come in _ID order, so a name that appears twice keeps the version from its highest _ID.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        versions[columnText(stmt.get(), 0)] = columnText(stmt.get(), 1);
    if (rc != SQLITE_DONE) db.fail("select from resource_version");
    return versions;
}

void InstallDir::addResourceVersion(const std::string& name, const std::string& version) const {
    Db db(file("resdata.s3db"));
    auto stmt =
        db.prepare("insert into resource_version (_ID, name, version) values (null, ?1, ?2)");
    bindText(stmt.get(), 1, name);
    bindText(stmt.get(), 2, version);
    db.run(stmt.get(), "insert into resource_version");
}

void InstallDir::addResourceVersion(const std::string& name, const std::string& version,
                                    const std::string& origin) const {
    // Two separate connections and no transaction: if the origin insert fails, the version row
    // already inserted stays.
    addResourceVersion(name, version);
    Db db(file("resdata.s3db"));
    auto stmt = db.prepare("insert into resource_origin (_ID, name, origin) values (null, ?1, ?2)");
    bindText(stmt.get(), 1, name);
    bindText(stmt.get(), 2, origin);
    db.run(stmt.get(), "insert into resource_origin");
}

std::map<std::string, std::string> InstallDir::resourceOrigins() const {
    Db db(file("resdata.s3db"));
    auto stmt = db.prepare("select name, origin from resource_origin order by _ID");
    std::map<std::string, std::string> origins;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        origins[columnText(stmt.get(), 0)] = columnText(stmt.get(), 1);
    if (rc != SQLITE_DONE) db.fail("select from resource_origin");
    return origins;
}

// Afterwards resourceOrigins and the three-argument addResourceVersion throw, because prepare
// fails on the missing table.
void InstallDir::dropResourceOrigins() const {
    Db db(file("resdata.s3db"));
    auto stmt = db.prepare("drop table resource_origin");
    db.run(stmt.get(), "drop table resource_origin");
}

std::string InstallDir::log(const std::string& channel) const {
    return readFile("log/" + channel + ".log");
}

}  // namespace testsupport
