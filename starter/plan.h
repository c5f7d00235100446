#pragma once
// The starter's decisions. The package installs a read-only copy of the
// client (/opt/kestavar); the programs need a writable installation
// directory of their own (databases, res/, log/, dump/ and the ".update"
// files the updater moves over the programs), so every user runs a copy in
// their data folder. These plain functions say where that copy lives, what
// a start does with it, and which of its entries belong to the user.
#include <optional>
#include <string>

namespace starter {

// The user's installation: "$XDG_DATA_HOME/kestavar", or
// "$HOME/.local/share/kestavar" when XDG_DATA_HOME is unset, empty or
// relative (the base directory rules ignore a relative one). Nothing when
// neither gives an absolute directory.
std::optional<std::string> copyDirectory(const std::string& xdgDataHome, const std::string& home);

// What a start finds in the user's installation.
struct CopyState {
    bool exists = false;    // the directory is there
    bool complete = false;  // it holds the programs (loader, vornhelper, updater)
    std::string version;    // info_app_version of its cfgdata.s3db, "" when unreadable
};

enum class StartAction {
    LayOut,   // no installation yet: copy the package whole
    Refresh,  // replace the programs and libraries, keep the user's entries
    Start,    // start loader as it is
};

// `packageVersion` is the version the package's cfgdata.s3db carries. A
// copy is refreshed when the package is newer than the version loader
// recorded in it, or when it lacks a program or a readable version (it
// cannot start as it is). A copy that updated itself past the package is
// never taken back to the package's older programs.
StartAction decideStart(const CopyState& copy, const std::string& packageVersion);

// Entries of the installation that are the user's, never replaced by a
// refresh: the settings the client wrote (cfgdata.s3db, whose version the
// refresh raises), the cache (resdata.s3db, res/), log/ and dump/. Every
// other entry of the package is a program, a library or a file that comes
// with them. Only top-level names are asked about.
bool isUserEntry(const std::string& name);

// The programs a copy needs to start at all.
inline constexpr const char* kRequiredPrograms[] = {"loader", "vornhelper", "updater"};

}  // namespace starter
