#include "sql/database.h"

#include <sqlite3.h>

#include <ctime>
#include <mutex>

#include "sql/exception.h"

namespace sql {

namespace {

// Connections are made on several threads at once, and tzset rewrites the
// C library's time-zone state: load it once, the first time a Database is
// made. (The process's TZ is not expected to change while it runs.)
void loadTimeZoneOnce() {
    static std::once_flag loaded;
    std::call_once(loaded, [] { tzset(); });
}

}  // namespace

Database::Database() {
    loadTimeZoneOnce();
}

Database::~Database() {
    close();
}

bool Database::open(const std::string& fileName) {
    return openWith(fileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool Database::openExisting(const std::string& fileName) {
    return openWith(fileName, SQLITE_OPEN_READWRITE);
}

bool Database::openReadOnly(const std::string& fileName) {
    return openWith(fileName, SQLITE_OPEN_READONLY);
}

bool Database::openWith(const std::string& fileName, int flags) {
    close();
    m_resultCode = sqlite3_open_v2(fileName.c_str(), &m_handle, flags, nullptr);
    if (m_resultCode == SQLITE_OK) return true;

    m_lastError = m_handle != nullptr ? sqlite3_errmsg(m_handle) : sqlite3_errstr(m_resultCode);
    // A failed open may still hand out a connection object; it must be
    // released, and the database stays closed.
    if (m_handle != nullptr) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
    throw Exception("Database::open: " + m_lastError);
}

void Database::close() {
    if (m_handle != nullptr) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
    m_lastError.clear();
    m_resultCode = 1;
}

bool Database::isOpen() const {
    return m_resultCode == SQLITE_OK;
}

}  // namespace sql
