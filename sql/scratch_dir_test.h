/*
 * Creates a unique directory with mkdtemp under TMPDIR, or under /tmp when that is unset or empty,
 * and deletes it with its contents on destruction. path() stays empty when creation fails, so
 * callers check it before using file().
 */
#pragma once
// A fresh directory for one test, removed with its contents afterwards.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sqltest {

class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvsql.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    bool exists(const std::string& name) const {
        struct stat info;
        return ::stat(file(name).c_str(), &info) == 0;
    }

private:
    std::string m_path;
};

}  // namespace sqltest
