// Build-time tool: creates a shipped SQLite database from a schema script.
//
//   make_database <schema.sql> <output.s3db>
//
// The output is written to "<output>.tmp" first and renamed over the old
// file only when the whole script ran, so a failed build leaves no
// half-made database behind.

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_database <schema.sql> <output.s3db>\n";
        return 2;
    }
    const std::string schemaFile = argv[1];
    const std::string outputFile = argv[2];
    const std::string tempFile = outputFile + ".tmp";

    std::ifstream schemaStream(schemaFile, std::ios::binary);
    if (!schemaStream) {
        std::cerr << "make_database: cannot read " << schemaFile << "\n";
        return 1;
    }
    std::ostringstream schema;
    schema << schemaStream.rdbuf();

    std::remove(tempFile.c_str());
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(tempFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::cerr << "make_database: " << schemaFile << ": "
                  << (message != nullptr ? message : sqlite3_errstr(rc)) << "\n";
        sqlite3_free(message);
        sqlite3_close(db);
        std::remove(tempFile.c_str());
        return 1;
    }
    if (sqlite3_close(db) != SQLITE_OK) {
        std::cerr << "make_database: cannot close " << tempFile << "\n";
        std::remove(tempFile.c_str());
        return 1;
    }
    std::remove(outputFile.c_str());
    if (std::rename(tempFile.c_str(), outputFile.c_str()) != 0) {
        std::perror(("make_database: rename to " + outputFile).c_str());
        std::remove(tempFile.c_str());
        return 1;
    }
    return 0;
}
