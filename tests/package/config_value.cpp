// kv_config_value DB KEY: prints the text value of one key of the config
// table of a cfgdata.s3db (nothing when the row is missing), for tests
// written as scripts.
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_config_value DB KEY\n");
        return 2;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    int status = 1;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "select value_s from config where key = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, argv[2], -1, SQLITE_STATIC) == SQLITE_OK) {
        status = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            std::printf("%s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    } else {
        std::fprintf(stderr, "kv_config_value: %s: %s\n", argv[1], sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return status;
}
