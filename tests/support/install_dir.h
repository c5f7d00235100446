#pragma once
// An installation directory for one test: copies of the named programs, the
// shared libraries and the shipped databases from the build's staging
// directory (environment KV_STAGE_DIR, set by CTest), in a fresh TempDir.
#include <initializer_list>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

// The build's staging directory (KV_STAGE_DIR); throws std::runtime_error
// saying so when unset, which fails the test with that message.
std::string stageDir();

class InstallDir : public TempDir {
public:
    // Copies the programs (for example {"vornhelper"}; a missing one throws)
    // and those of libgeneral.so, libnet.so, cfgdata.s3db and resdata.s3db
    // that the stage holds. The database calls below throw when their file
    // is missing or unusable.
    explicit InstallDir(std::initializer_list<std::string> programs);

    // Sets a row of table config in cfgdata.s3db (inserted when missing).
    void setConfigInt(const std::string& key, long long value) const;
    void setConfigStr(const std::string& key, const std::string& value) const;
    std::string configStr(const std::string& key) const;
    // Deletes the rows of `key` from table config (the programs then use
    // their own value for it).
    void removeConfig(const std::string& key) const;

    // name -> version of every row of resource_version in resdata.s3db.
    std::map<std::string, std::string> resourceVersions() const;
    // Inserts a row into resource_version, as an installation from before
    // origins were recorded leaves it.
    void addResourceVersion(const std::string& name, const std::string& version) const;
    // Inserts a row into resource_version and one into resource_origin:
    // a copy downloaded from `origin` ("http://127.0.0.1:<port>").
    void addResourceVersion(const std::string& name, const std::string& version,
                            const std::string& origin) const;
    // name -> origin of every row of resource_origin.
    std::map<std::string, std::string> resourceOrigins() const;
    // Drops table resource_origin: resdata.s3db as installations made
    // before it existed have it.
    void dropResourceOrigins() const;

    // Lines of log/<channel>.log ("" when missing).
    std::string log(const std::string& channel) const;
};

}  // namespace testsupport
