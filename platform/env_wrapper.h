#pragma once
// EnvWrapper: an Env that hands every call to another one. A test derives
// from it and overrides only the calls whose answers it wants to choose
// (a running process, say), instead of starting a real process to steer
// one decision; everything else still reaches the real system.

#include "platform/env.h"

namespace platform {

class EnvWrapper : public Env {
public:
    explicit EnvWrapper(Env& target) : m_target(target) {}

    Env& target() const { return m_target; }

    std::string programDirectory() override { return m_target.programDirectory(); }
    std::string currentDirectory() override { return m_target.currentDirectory(); }
    bool setCurrentDirectory(const std::string& path) override {
        return m_target.setCurrentDirectory(path);
    }

    ProcessId findProcessByName(const std::string& exeName) override {
        return m_target.findProcessByName(exeName);
    }
    bool processHasName(ProcessId pid, const std::string& exeName) override {
        return m_target.processHasName(pid, exeName);
    }
    ProcessId currentProcessId() override { return m_target.currentProcessId(); }
    ProcessWatch watchProcess(ProcessId pid) override { return m_target.watchProcess(pid); }
    bool processEnded(ProcessWatch watch) override { return m_target.processEnded(watch); }
    void closeProcessWatch(ProcessWatch watch) override { m_target.closeProcessWatch(watch); }
    bool startProgram(const std::string& name) override { return m_target.startProgram(name); }
    bool stopProcess(ProcessId pid) override { return m_target.stopProcess(pid); }

    ModuleHandle loadModule(const std::string& name) override { return m_target.loadModule(name); }
    void* moduleSymbol(ModuleHandle module, const char* symbol) override {
        return m_target.moduleSymbol(module, symbol);
    }
    void unloadModule(ModuleHandle module) override { m_target.unloadModule(module); }

    bool isDirectory(const std::string& path) override { return m_target.isDirectory(path); }
    bool createDirectory(const std::string& path) override {
        return m_target.createDirectory(path);
    }
    bool deleteFile(const std::string& path) override { return m_target.deleteFile(path); }
    bool renameFile(const std::string& from, const std::string& to) override {
        return m_target.renameFile(from, to);
    }
    bool copyPermissions(const std::string& from, const std::string& to) override {
        return m_target.copyPermissions(from, to);
    }
    bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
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
    Env& m_target;
};

}  // namespace platform
