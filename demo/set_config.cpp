// kv_set_config DB KEY VALUE: sets the text value of one key of the config
// table (adding the row when it is missing). Used to point an installation at
// the demo site.
// kv_set_config DB KEY: prints the text value of the key (nothing when the
// key or its text is missing). Used to carry the installed version across a
// new installation of the demo.

#include <sqlite3.h>

#include <cstdio>

namespace {

int printValue(sqlite3* db, const char* key) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select value_s from config where key = ?1", -1, &stmt, nullptr) !=
            SQLITE_OK ||
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC) != SQLITE_OK) {
        std::fprintf(stderr, "kv_set_config: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return 1;
    }
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text) std::printf("%s\n", reinterpret_cast<const char*>(text));
    } else if (step != SQLITE_DONE) {
        std::fprintf(stderr, "kv_set_config: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return 1;
    }
    sqlite3_finalize(stmt);
    return 0;
}

int setValue(sqlite3* db, const char* key, const char* value) {
    const char* statements[] = {
        "update config set value_s = ?2 where key = ?1",
        "insert into config (key, value_s) select ?1, ?2 where changes() = 0",
    };
    for (const char* text : statements) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_bind_text(stmt, 2, value, -1, SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "kv_set_config: %s\n", sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            return 1;
        }
        sqlite3_finalize(stmt);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kv_set_config DB KEY [VALUE]\n");
        return 2;
    }
    sqlite3* db = nullptr;
    const int flags = argc == 4 ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(argv[1], &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "kv_set_config: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    const int result = argc == 4 ? setValue(db, argv[2], argv[3]) : printValue(db, argv[2]);
    sqlite3_close(db);
    return result;
}
