/*
 * Carries out the starter's plan on files with std::filesystem: inspecting a user's copy, laying
 * it out whole from the package, and refreshing its programs. Both writers first stage everything
 * in a freshly made temporary folder, rename into place only after staging worked, and remove that
 * folder before returning, on success and on failure. Errors travel as text built by failure, and
 * empty text means success. refreshCopy relies on readInstalledVersion's counterpart
 * writeInstalledVersion to record the new version in the carried-over settings.
 */
#include "starter/user_copy.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "starter/installed_version.h"

namespace fs = std::filesystem;

namespace starter {

namespace {

const char kConfig[] = "cfgdata.s3db";

std::string failure(const std::string& what, const fs::path& path, const std::error_code& error) {
    return what + " " + path.string() + ": " + error.message();
}

// Creates a fresh directory `prefix<random>` in `parent`.
std::string makeTemporaryDirectory(const fs::path& parent, const std::string& prefix,
                                   fs::path& made) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = parent / (prefix + std::to_string(random() % 1000000000));
        // create_directory returns false without an error when the name already exists, so another
        // random name is tried, up to 100 times.
        if (fs::create_directory(candidate, error)) {
            made = candidate;
            return {};
        }
        if (error) return failure("cannot create", candidate, error);
    }
    return "cannot create a temporary folder in " + parent.string();
}

std::string copyEntry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // recursive takes whole directories such as res/; copy_symlinks copies links as links rather
    // than what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return error ? failure("cannot copy to", to, error) : std::string();
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

CopyState inspectCopy(const std::string& copyDir) {
    CopyState state;
    std::error_code error;
    // An error here, such as a missing path, counts as no copy at all.
    state.exists = fs::is_directory(copyDir, error);
    if (!state.exists) return state;
    // complete stays true only when each required program is a regular file; the version is read
    // even for an incomplete copy.
    state.complete = true;
    for (const char* program : kRequiredPrograms)
        if (!fs::is_regular_file(fs::path(copyDir) / program, error)) state.complete = false;
    state.version = readInstalledVersion((fs::path(copyDir) / kConfig).string());
    return state;
}

std::string layOutCopy(const std::string& packageDir, const std::string& copyDir) {
    const fs::path target(copyDir);
    const fs::path parent = target.parent_path();
    std::error_code error;
    // The temporary folder is made beside the target, inside this parent, so the final rename
    // stays within one directory.
    fs::create_directories(parent, error);
    if (error) return failure("cannot create", parent, error);

    fs::path temporary;
    std::string problem =
        makeTemporaryDirectory(parent, "." + target.filename().string() + "-new-", temporary);
    if (!problem.empty()) return problem;
    // When the package cannot be read, the loop ends at once with problem still empty; the error
    // is reported just after.
    for (const fs::directory_entry& entry : fs::directory_iterator(packageDir, error)) {
        problem = copyEntry(entry.path(), temporary / entry.path().filename());
        if (!problem.empty()) break;
    }
    if (problem.empty() && error) problem = failure("cannot read", packageDir, error);
    if (problem.empty()) {
        fs::rename(temporary, target, error);
        // A start that ran at the same time may have laid it out first.
        if (error && inspectCopy(copyDir).complete) error.clear();
        if (error) problem = failure("cannot rename to", target, error);
    }
    // After a successful rename the temporary folder no longer exists, so this clears only a
    // failed attempt.
    removeQuietly(temporary);
    return problem;
}

std::string refreshCopy(const std::string& packageDir, const std::string& copyDir,
                        const std::string& packageVersion) {
    const fs::path target(copyDir);
    fs::path staging;
    // Staging inside the copy keeps every later rename within one file system.
    std::string problem = makeTemporaryDirectory(target, ".refresh-", staging);
    if (!problem.empty()) return problem;

    // Everything the refresh puts in place is first copied into the
    // staging folder; a failure here leaves the copy untouched.
    std::vector<std::string> staged;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(packageDir, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kConfig) continue;  // below: the copy's own settings
        // A user entry is staged only when the copy lacks it. symlink_status makes even a dangling
        // link count as present.
        if (isUserEntry(name) &&
            fs::symlink_status(target / name).type() != fs::file_type::not_found)
            continue;
        problem = copyEntry(entry.path(), staging / name);
        if (!problem.empty()) break;
        staged.push_back(name);
    }
    if (problem.empty() && error) problem = failure("cannot read", packageDir, error);
    if (problem.empty()) {
        const fs::path ownConfig = target / kConfig;
        // The copy's own settings are carried over when present, else the package's. The new
        // version is written into the staged database, so the live one changes only at its rename.
        problem = copyEntry(fs::exists(ownConfig) ? ownConfig : fs::path(packageDir) / kConfig,
                            staging / kConfig);
        if (problem.empty())
            problem = writeInstalledVersion((staging / kConfig).string(), packageVersion);
    }
    if (!problem.empty()) {
        removeQuietly(staging);
        return problem;
    }

    // Renames within one folder: no space needed, nothing half-written. A
    // directory in the way is moved into the staging folder first (rename
    // cannot replace a directory that has entries).
    staged.push_back(kConfig);
    // cfgdata.s3db was appended last, so the version is raised only after each program is in
    // place; a refresh stopped earlier still shows the old version.
    const fs::path retired = staging / ".retired";
    fs::create_directory(retired, error);
    for (const std::string& name : staged) {
        const fs::path place = target / name;
        // Only a real directory is moved aside; a file or a symlink is replaced directly by the
        // rename below.
        if (fs::symlink_status(place).type() == fs::file_type::directory) {
            fs::rename(place, retired / name, error);
            if (error) {
                problem = failure("cannot move aside", place, error);
                break;
            }
        }
        fs::rename(staging / name, place, error);
        if (error) {
            problem = failure("cannot rename to", place, error);
            break;
        }
    }
    // Removing staging also removes .retired along with the old directories moved into it.
    removeQuietly(staging);
    return problem;
}

}  // namespace starter
