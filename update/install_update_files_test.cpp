#include "update/install_update_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform/env_wrapper.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

namespace {

namespace fs = std::filesystem;

// The real system, except for the processes: the ones named here "run" in
// every directory asked about, and stopping one is only recorded.
class ProcessesOnPaper : public platform::EnvWrapper {
public:
    explicit ProcessesOnPaper(std::map<std::string, platform::ProcessId> running)
        : EnvWrapper(platform::Env::get()), m_running(std::move(running)) {}

    platform::ProcessId findProcessByName(const std::string&) override {
        ADD_FAILURE() << "a lookup by name alone would find programs of other installations";
        return 0;
    }
    platform::ProcessId findProcessInDirectory(const std::string& exeName,
                                               const std::string& directory) override {
        m_directories.push_back(directory);
        auto it = m_running.find(exeName);
        return it == m_running.end() ? 0 : it->second;
    }
    bool stopProcess(platform::ProcessId pid) override {
        m_stopped.push_back(pid);
        return true;
    }

    const std::vector<platform::ProcessId>& stopped() const { return m_stopped; }
    const std::vector<std::string>& directories() const { return m_directories; }

private:
    std::map<std::string, platform::ProcessId> m_running;
    std::vector<std::string> m_directories;
    std::vector<platform::ProcessId> m_stopped;
};

struct NameCase {
    const char* name;
    bool isUpdate;
    const char* target;
};

TEST(UpdateFileNameTest, ExtensionAndTarget) {
    const NameCase cases[] = {
        {"loader.update", true, "loader"},
        {"libgeneral.so.update", true, "libgeneral.so"},
        {"a.update.update", true, "a"},  // every ".update" goes
        {"x.updatey.update", true, "xy"},
        {"loader.UPDATE", false, "loader.UPDATE"},  // case-sensitive
        {"loader.update.bak", false, "loader.bak"},
        {"loader.updates", false, "loaders"},
        {"update", false, "update"},
        {"loader", false, "loader"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(HasUpdateExtension(c.name), c.isUpdate) << c.name;
        EXPECT_EQ(UpdateTargetName(c.name), c.target) << c.name;
    }
}

// Only a program of this installation about to be replaced is stopped: a
// file the update adds ends no program that merely shares its name.
TEST(InstallUpdateFilesTest, StopsOnlyProgramsWhoseFileIsReplaced) {
    testsupport::TempDir dir;
    dir.writeFile("tool", "old tool");
    dir.writeFile("tool.update", "new tool");
    dir.writeFile("editor.update", "new editor");
    ProcessesOnPaper env({{"tool", 4001}, {"editor", 4002}});
    {
        testsupport::ScopedWorkingDirectory inside(dir.path());
        EXPECT_TRUE(InstallUpdateFiles(env));
    }
    EXPECT_EQ(env.stopped(), std::vector<platform::ProcessId>{4001});
    // Looked for among the programs of updater's own directory.
    EXPECT_EQ(env.directories(), std::vector<std::string>{env.programDirectory()});
    EXPECT_EQ(dir.readFile("tool"), "new tool");
    EXPECT_FALSE(dir.exists("tool.update"));
    EXPECT_EQ(dir.readFile("editor"), "new editor") << "an update adds files too";
    EXPECT_FALSE(dir.exists("editor.update"));
}

// A file that cannot be put in place fails the installation; it stays
// under its ".update" name, and the other files are still installed.
TEST(InstallUpdateFilesTest, AFileThatCannotBePutInPlaceFailsTheInstallation) {
    testsupport::TempDir dir;
    dir.writeFile("a.bin.update", "new a");
    dir.writeFile("blocked/inside", "a directory where the file should go");
    dir.writeFile("blocked.update", "new blocked");
    dir.writeFile("z.bin", "old z");
    dir.writeFile("z.bin.update", "new z");
    ProcessesOnPaper env({});
    {
        testsupport::ScopedWorkingDirectory inside(dir.path());
        EXPECT_FALSE(InstallUpdateFiles(env));
    }
    EXPECT_EQ(dir.readFile("blocked.update"), "new blocked");
    EXPECT_EQ(dir.readFile("blocked/inside"), "a directory where the file should go");
    EXPECT_EQ(dir.readFile("a.bin"), "new a");
    EXPECT_EQ(dir.readFile("z.bin"), "new z");
}

// A file the update adds runs once installed when it is a program, told by
// its first bytes; other added files stay plain. A replacing file keeps the
// permissions of the file it replaces, whatever it holds.
TEST(InstallUpdateFilesTest, AddedProgramsRunAndOtherFilesStayPlain) {
    struct Case {
        const char* name;
        std::string content;
        bool hadTarget;
        bool executable;
    };
    const Case cases[] = {
        {"tool",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7),
         false, true},
        {"start.sh", "#!/bin/sh\necho hi\n", false, true},
        {"notes.txt", "#not a script\n", false, false},
        {"short", "\x7f", false, false},
        {"empty", "", false, false},
        {"data.bin",
         std::string("\x7f"
                     "ELF",
                     4),
         true, false},  // keeps the old file's
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        dir.writeFile(std::string(c.name) + ".update", c.content);
        if (c.hadTarget) {
            dir.writeFile(c.name, "old");
            fs::permissions(dir.path() + "/" + c.name, fs::perms(0640));
        }
        fs::permissions(dir.path() + "/" + c.name + ".update", fs::perms(0644));
    }
    ProcessesOnPaper env({});
    {
        testsupport::ScopedWorkingDirectory inside(dir.path());
        EXPECT_TRUE(InstallUpdateFiles(env));
    }
    for (const Case& c : cases) {
        const fs::perms expected = fs::perms(c.hadTarget ? 0640 : c.executable ? 0755 : 0644);
        EXPECT_EQ(fs::status(dir.path() + "/" + c.name).permissions(), expected) << c.name;
    }
}

}  // namespace
