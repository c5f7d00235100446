// kv_set_config DB KEY VALUE: sets the text value of one key of the config
// table (adding the row when it is missing). Used to point an installation at
// the demo site.

#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kv_set_config DB KEY VALUE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "kv_set_config: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    const char* statements[] = {
        "update config set value_s = ?2 where key = ?1",
        "insert into config (key, value_s) select ?1, ?2 where changes() = 0",
    };
    for (const char* text : statements) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(stmt, 1, argv[2], -1, SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_bind_text(stmt, 2, argv[3], -1, SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "kv_set_config: %s\n", sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            return 1;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return 0;
}
