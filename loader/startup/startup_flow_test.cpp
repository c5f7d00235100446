#include "loader/startup/startup_flow.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One journal of every step, in order, across the three stand-ins.
struct Journal {
    std::vector<std::string> steps;
};

// startWarmFill and stopWarmFill keep the interface's empty defaults, so the warm fill leaves no
// step in any expected list.
class FakeServices : public IStartupServices {
public:
    explicit FakeServices(Journal& journal) : m_journal(journal) {}
    bool loadUrlConfig() override { return log("config", bConfig); }
    bool checkForUpdate() override { return log("check", bUpdate); }
    bool isProgramRunning(const char* pszName) override {
        return log(std::string("running? ") + pszName, bHelperRunning);
    }
    void startProgram(const char* pszName) override { log(std::string("start ") + pszName, true); }
    // Overridden only to be journaled; without it the base's default would leave "keep vornhelper"
    // out of the journal.
    void keepProgramRunning(const char* pszName) override {
        log(std::string("keep ") + pszName, true);
    }
    // Not journaled: the expected lists show where the flow ends, never the stop check itself.
    bool stopRequested() override { return bStop; }
    void checkResourcePort() override { log("port?", true); }

    // The defaults give the plain path: the URL set loads, no update, vornhelper not running, no
    // stop.
    bool bConfig = true, bUpdate = false, bHelperRunning = false, bStop = false;

private:
    // Records the step and returns bResult, so each query logs and answers in one expression.
    bool log(const std::string& step, bool bResult) {
        m_journal.steps.push_back(step);
        return bResult;
    }
    Journal& m_journal;
};

class FakePrompt : public IUpdatePrompt {
public:
    explicit FakePrompt(Journal& journal) : m_journal(journal) {}
    bool runUpdate() override {
        m_journal.steps.push_back("update dialog");
        return bComplete;
    }
    bool bComplete = true;

private:
    Journal& m_journal;
};

class FakeShell : public ILauncherShell {
public:
    explicit FakeShell(Journal& journal) : m_journal(journal) {}
    void runLauncher() override { m_journal.steps.push_back("launcher"); }

private:
    Journal& m_journal;
};

TEST(StartupFlowTest, Scenarios) {
    using S = std::vector<std::string>;
    const struct {
        const char* name;
        // complete matters only when update is true, since the dialog runs only after
        // checkForUpdate returns true. stop is checked after the update branch, so a complete
        // update would reach updater even with stop set.
        bool config, update, complete, helperRunning, stop;
        StartupEnd end;
        S steps;
    } cases[] = {
        {"no configuration", false, false, false, false, false, StartupEnd::NoConfiguration,
         S{"config"}},
        {"no update", true, false, false, false, false, StartupEnd::LauncherClosed,
         S{"config", "check", "port?", "running? vornhelper", "start vornhelper", "keep vornhelper",
           "launcher"}},
        {"helper already runs", true, false, false, true, false, StartupEnd::LauncherClosed,
         S{"config", "check", "port?", "running? vornhelper", "keep vornhelper", "launcher"}},
        {"complete update", true, true, true, false, false, StartupEnd::HandedToUpdater,
         S{"config", "check", "update dialog", "start updater"}},
        {"failed or closed update", true, true, false, false, false, StartupEnd::LauncherClosed,
         S{"config", "check", "update dialog", "port?", "running? vornhelper", "start vornhelper",
           "keep vornhelper", "launcher"}},
        {"stopped during the update", true, true, false, false, true, StartupEnd::Stopped,
         S{"config", "check", "update dialog"}},
    };
    // Fresh fakes and a fresh Journal per case, so no step or flag carries over.
    for (const auto& c : cases) {
        Journal journal;
        FakeServices services(journal);
        services.bConfig = c.config;
        services.bUpdate = c.update;
        services.bHelperRunning = c.helperRunning;
        services.bStop = c.stop;
        FakePrompt prompt(journal);
        prompt.bComplete = c.complete;
        FakeShell shell(journal);
        EXPECT_EQ(runStartup(services, prompt, shell), c.end) << c.name;
        EXPECT_EQ(journal.steps, c.steps) << c.name;
    }
}

}  // namespace
