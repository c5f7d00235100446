#pragma once
// Env: what the programs need from the operating system (paths, processes,
// modules, files, time, text conversion), behind one interface. The
// programs (helper/, loader/, updater/) reach these services only through
// it; the one exception is loader's stop-signal watcher. libnet (sockets,
// epoll) and libgeneral's log files are written against the system's own
// interfaces and do not go through it. A class that decides on processes,
// files or time takes an Env& (the real one, Env::get(), by default), so
// that a test can hand in an EnvWrapper that overrides part of it
// (env_wrapper.h). env_posix.cpp implements it for Linux; another platform
// adds its own env_<platform>.cpp and nothing above changes. Every Env is
// safe to use from several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

using ProcessId = std::uint32_t;  // 0 means "no process"
using ModuleHandle = void*;       // null means "not loaded"
using ProcessWatch = int;         // kNoProcessWatch means "not watched"
constexpr ProcessWatch kNoProcessWatch = -1;

struct DirectoryEntry {
    std::string name;  // file name only, no directory part
    bool isDirectory = false;
};

class Env {
public:
    virtual ~Env() = default;

    // The process-wide environment of this platform.
    static Env& get();

    // ---- Paths -----------------------------------------------------------
    // Directory of the running executable, ending in a separator.
    virtual std::string programDirectory() = 0;
    virtual std::string currentDirectory() = 0;
    virtual Status setCurrentDirectory(const std::string& path) = 0;

    // ---- Processes -------------------------------------------------------
    // A program name is no identity: another user of the machine, or another
    // installation, may run a program of the same name. Every lookup by name
    // therefore sees only the processes of the calling user, those whose
    // real user id equals ours; processes of others are never found, waited
    // for or stopped. A process whose executable cannot be read (a kernel
    // thread, one that has just ended) is never found either. The executable
    // of a process whose file was replaced or deleted while it runs (an
    // update) still counts under its old path.
    //
    // Identifier of the first such process (in ascending identifier order)
    // whose executable file name equals exeName exactly: whole name,
    // case-sensitive, no directory part. 0 when there is none.
    virtual ProcessId findProcessByName(const std::string& exeName) = 0;
    // The same lookup narrowed to one installation: only a process whose
    // executable lies directly in `directory` (the executable's directory
    // equals `directory`, both with links resolved; a trailing separator
    // does not matter). 0 when there is none, or when `directory` cannot be
    // resolved.
    virtual ProcessId findProcessInDirectory(const std::string& exeName,
                                             const std::string& directory) = 0;
    // True when process `pid` runs, is ours and its executable file name
    // equals exeName exactly (same rule as findProcessByName). Much cheaper
    // than a full lookup for re-checking a process found before.
    virtual bool processHasName(ProcessId pid, const std::string& exeName) = 0;
    virtual ProcessId currentProcessId() = 0;
    // A watch on process `pid` that stays tied to that very process, even
    // when its identifier is later given to another one. kNoProcessWatch
    // when the process does not run or the system cannot watch processes;
    // callers then re-check with processHasName.
    virtual ProcessWatch watchProcess(ProcessId pid) = 0;
    // True once the watched process has ended (also for kNoProcessWatch).
    // Never blocks; cheap enough to ask many times a second.
    virtual bool processEnded(ProcessWatch watch) = 0;
    virtual void closeProcessWatch(ProcessWatch watch) = 0;
    // Starts the program file `name` from the program directory with no
    // arguments, the current directory inherited, standard streams on the
    // null device, in a session of its own, and does not wait for it; the
    // child is never left behind as a zombie. False when it could not start.
    virtual bool startProgram(const std::string& name) = 0;
    // Ends the process at once, without giving it a chance to clean up.
    virtual bool stopProcess(ProcessId pid) = 0;

    // ---- Modules ---------------------------------------------------------
    // Loads the shared module called `name` ("net") from the program
    // directory only, never through the system's search path.
    virtual ModuleHandle loadModule(const std::string& name) = 0;
    virtual void* moduleSymbol(ModuleHandle module, const char* symbol) = 0;
    virtual void unloadModule(ModuleHandle module) = 0;

    // ---- Files and directories -------------------------------------------
    // The calls that change or list files return a Status that says why
    // they failed.
    virtual bool isDirectory(const std::string& path) = 0;
    // Creates one directory level; fails when it could not be created
    // (including when it already exists).
    virtual Status createDirectory(const std::string& path) = 0;
    virtual Status deleteFile(const std::string& path) = 0;
    // Renames `from` to `to`, atomically replacing an existing `to`.
    virtual Status renameFile(const std::string& from, const std::string& to) = 0;
    // Gives `to` the access permissions of `from` (a file that replaces a
    // program stays executable). Fails when either cannot be reached.
    virtual Status copyPermissions(const std::string& from, const std::string& to) = 0;
    // Lets the file run as a program (where the system marks programs by a
    // permission: whoever may read it may run it). Fails when it cannot be
    // reached.
    virtual Status markProgram(const std::string& path) = 0;
    // The entries of a directory, "." and ".." included as the system lists
    // them, in no particular order. Fails when it cannot be listed.
    virtual Status listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;

    // ---- Locks between processes -----------------------------------------
    // Held while it exists; a process that ends lets go of its locks.
    class FileLock {
    public:
        virtual ~FileLock() = default;
    };
    // An exclusive lock named by the file `path` (created, empty, when
    // missing), or null when another holder has it or the file cannot be
    // opened. Any process of the system may be the other holder, or this one
    // through an earlier lock that still exists. Never waits.
    virtual std::unique_ptr<FileLock> tryLockFile(const std::string& path) = 0;

    // ---- Time ------------------------------------------------------------
    // Wall clock in 100-nanosecond units since 1601-01-01 00:00 UTC.
    virtual std::uint64_t systemTimeAsFileTime() = 0;

    // ---- Text ------------------------------------------------------------
    // Narrow (UTF-8 here) to UTF-16; a leading U+FEFF is dropped. Empty when
    // the text cannot be converted.
    virtual std::u16string toWide(const std::string& narrow) = 0;
    // UTF-16 to narrow; empty when the text cannot be converted.
    virtual std::string toNarrow(const std::u16string& wide) = 0;

    // ---- Memory and desktop settings -------------------------------------
    // Hands unused heap memory back to the system.
    virtual void releaseFreeMemory() = 0;
    // Removes the browser-engine settings that the system stores for the
    // program `exeName`, where the platform keeps such settings.
    virtual void resetBrowserEmulation(const std::string& exeName) = 0;
};

}  // namespace platform
