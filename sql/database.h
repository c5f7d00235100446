#pragma once
// Database: one owned connection to an SQLite file.

#include <string>

struct sqlite3;

namespace sql {

class Database {
public:
    // The first Database of the process also loads the time-zone settings,
    // on which the local-time display of timestamps depends.
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Read-write, creating the file when it does not exist. True, or throws
    // Exception "Database::open: <engine message>".
    bool open(const std::string& fileName);
    // Read-write; a missing file is an error, never created.
    bool openExisting(const std::string& fileName);
    // Read-only; a missing file is an error, never created.
    bool openReadOnly(const std::string& fileName);
    void close();

    // True after a successful open.
    bool isOpen() const;
    const std::string& lastError() const { return m_lastError; }
    // The connection, for building tables (null while closed).
    sqlite3* handle() const { return m_handle; }

private:
    bool openWith(const std::string& fileName, int flags);

    sqlite3* m_handle = nullptr;
    std::string m_lastError;
    int m_resultCode = 1;
};

}  // namespace sql
