/*
 * Routes every virtual call of Env unchanged to another Env held by reference, so a derived test
 * class can override a chosen few calls and leave the rest to the target. The wrapper keeps no
 * state beyond that reference and adds nothing to any call.
 */
#pragma once
// EnvWrapper: an Env that hands every call to another one. A test derives
// from it and overrides only the calls it wants to steer (a process that
// "runs", a rename that fails); everything else reaches the real system.

#include "platform/env.h"

namespace platform {

class EnvWrapper : public Env {
public:
    // `target` is not owned and must outlive the wrapper.
    explicit EnvWrapper(Env& target) : m_target(target) {}

    // The same Env the calls go to, so an override can do its own part and still reach the real
    // system through it.
    Env& target() const { return m_target; }

    std::string programDirectory() override { return m_target.programDirectory(); }
    std::string currentDirectory() override { return m_target.currentDirectory(); }
    Status setCurrentDirectory(const std::string& path) override {
        return m_target.setCurrentDirectory(path);
    }

    ProcessId findProcessByName(const std::string& exeName) override {
        return m_target.findProcessByName(exeName);
    }
    ProcessId findProcessInDirectory(const std::string& exeName,
                                     const std::string& directory) override {
        return m_target.findProcessInDirectory(exeName, directory);
    }
    bool processHasName(ProcessId pid, const std::string& exeName) override {
        return m_target.processHasName(pid, exeName);
    }
    ProcessId currentProcessId() override { return m_target.currentProcessId(); }
    // Watch handles come from the target. An override of watchProcess should override processEnded
    // and closeProcessWatch too, or its handles would reach the target.
    ProcessWatch watchProcess(ProcessId pid) override { return m_target.watchProcess(pid); }
    bool processEnded(ProcessWatch watch) override { return m_target.processEnded(watch); }
    void closeProcessWatch(ProcessWatch watch) override { m_target.closeProcessWatch(watch); }
    bool startProgram(const std::string& name) override { return m_target.startProgram(name); }
    bool stopProcess(ProcessId pid) override { return m_target.stopProcess(pid); }

    // Module handles likewise go back to the Env that made them, so loadModule, moduleSymbol and
    // unloadModule are overridden together or not at all.
    ModuleHandle loadModule(const std::string& name) override { return m_target.loadModule(name); }
    void* moduleSymbol(ModuleHandle module, const char* symbol) override {
        return m_target.moduleSymbol(module, symbol);
    }
    void unloadModule(ModuleHandle module) override { m_target.unloadModule(module); }

    bool isDirectory(const std::string& path) override { return m_target.isDirectory(path); }
    Status createDirectory(const std::string& path) override {
        return m_target.createDirectory(path);
    }
    Status deleteFile(const std::string& path) override { return m_target.deleteFile(path); }
    Status renameFile(const std::string& from, const std::string& to) override {
        return m_target.renameFile(from, to);
    }
    Status copyPermissions(const std::string& from, const std::string& to) override {
        return m_target.copyPermissions(from, to);
    }
    Status markProgram(const std::string& path) override { return m_target.markProgram(path); }
    // The lock object comes straight from the target and its ownership passes to the caller.
    std::unique_ptr<FileLock> tryLockFile(const std::string& path) override {
        return m_target.tryLockFile(path);
    }
    // `entries` is passed through by reference, so the caller's vector is filled exactly as the
    // target fills it.
    Status listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
        return m_target.listDirectory(path, entries);
    }

    std::uint64_t systemTimeAsFileTime() override { return m_target.systemTimeAsFileTime(); }

    std::u16string toWide(const std::string& narrow) override { return m_target.toWide(narrow); }
    std::string toNarrow(const std::u16string& wide) override { return m_target.toNarrow(wide); }

    void releaseFreeMemory() override { m_target.releaseFreeMemory(); }
    void resetBrowserEmulation(const std::string& exeName) override {
        m_target.resetBrowserEmulation(exeName);
    }

private:
    // Fixed at construction; being a reference, it makes the wrapper not copy-assignable.
    Env& m_target;
};

}  // namespace platform
