// The crash reporter in a real process that crashes: the dump under dump/,
// the report appended to log/error.log, and a debugger reading the dump.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDir;

const std::string kSeparator = "\n________________________________________\n\n";
const char kCutMarker[] = "(call stack cut here: the report is full)\r\n";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, so callers can test a log that was never
    // written.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> dumpFiles(const TempDir& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload makes a missing dump directory give an empty list instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(dir.file("dump"), ec))
        files.push_back(entry.path().filename().string());
    // Sorting fixes the order, so the same directory always yields the same first entry.
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the crashing program in `dir`; how it ended (-signal when killed).
int crash(const TempDir& dir, const std::string& mode) {
    ChildProcess child =
        ChildProcess::start(CRASH_CHILD_PATH, {mode}, dir.path(), "", dir.file("stderr.txt"));
    // A child still running after 60 seconds counts as a failure, and 0 is then returned.
    std::optional<int> status = child.waitExit(std::chrono::seconds(60));
    EXPECT_TRUE(status.has_value()) << mode << " did not end";
    return status.value_or(0);
}

// The reports of a log, each without the separator before it.
std::vector<std::string> reportsIn(const std::string& log) {
    std::vector<std::string> reports;
    // Any text before the first separator is ignored; the tests first check that the log starts
    // with a separator.
    std::size_t at = log.find(kSeparator);
    while (at != std::string::npos) {
        std::size_t next = log.find(kSeparator, at + kSeparator.size());
        // The last report runs to the end of the log. For example, a log made of separator, "A",
        // separator, "B" yields "A" and "B".
        reports.push_back(log.substr(at + kSeparator.size(), next == std::string::npos
                                                                 ? std::string::npos
                                                                 : next - at - kSeparator.size()));
        at = next;
    }
    return reports;
}

// Whether `text` holds `pattern` somewhere, where in the pattern 'H' stands
// for an upper-case hex digit, '9' for one or more decimal digits and every
// other character for itself.
bool containsPattern(const std::string& text, const std::string& pattern) {
    // Each start position is tried in turn, so this is a search for the pattern, not a match of
    // the whole text.
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t t = start;
        std::size_t p = 0;
        for (; p < pattern.size() && t < text.size(); ++p) {
            char c = text[t];
            if (pattern[p] == 'H') {
                // Lower-case a to f do not count, so the pattern also requires upper-case hex.
                if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) break;
                ++t;
            } else if (pattern[p] == '9') {
                // '9' takes every digit in a row, so "9:9" matches "12:34", while "H" takes
                // exactly one character.
                if (!std::isdigit(static_cast<unsigned char>(c))) break;
                while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
            } else {
                if (c != pattern[p]) break;
                ++t;
            }
        }
        // The pattern matched only if all of it was used up; running off the end of the text first
        // leaves p short and tries the next start.
        if (p == pattern.size()) return true;
    }
    return false;
}

std::string callStackOf(const std::string& report) {
    // Starting at the "Call stack" heading keeps a function name seen earlier, for instance in the
    // File line, from counting.
    std::size_t at = report.find("\r\nCall stack:\r\n");
    return at == std::string::npos ? std::string() : report.substr(at);
}

struct CrashCase {
    const char* mode;
    int signal;            // how the process ends
    const char* codeLine;  // the exception line of the report
    const char* function;  // named in the call stack
};

// Each mode must be one that crash_child's main accepts, otherwise the child returns 2 without
// crashing.
const CrashCase kCrashCases[] = {
    {"divide", SIGFPE, "Exception code: C0000094 INT_DIVIDE_BY_ZERO\r\n", "divideByZero"},
    {"float-divide", SIGFPE, "Exception code: C000008E FLT_DIVIDE_BY_ZERO\r\n",
     "divideFloatByZero"},
    {"null", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "writeThroughNull"},
    {"overflow", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW\r\n", "recurseForever"},
    {"purecall", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "callPureVirtual"},
    {"terminate", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "terminateNow"},
    {"abort", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "abortNow"},
    {"breakpoint", SIGTRAP, "Exception code: 80000003 BREAKPOINT\r\n", "hitBreakpoint"},
    // A code without a fixed name carries the system's text for it.
    {"raise-trap", SIGTRAP, "Exception code: 00000005 Trace/breakpoint trap\r\n",
     "raiseTrapSignal"},
    {"worker-thread", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "writeThroughNull"},
    {"worker-overflow", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW\r\n", "recurseForever"},
    {"many-threads", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\r\n", "writeThroughNull"},
};

// The mode names the case; the case's bytes would say nothing.
void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.mode;
}

class CrashModeTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashModeTest, LeavesOneDumpAndOneReportNamingTheFault) {
    const CrashCase& c = GetParam();
    TempDir dir;  // neither dump/ nor log/ exists yet
    EXPECT_EQ(crash(dir, c.mode), -c.signal);

    std::vector<std::string> dumps = dumpFiles(dir);
    ASSERT_EQ(dumps.size(), 1u);
    // Together with the pattern below, a name such as fourteen digits followed by ".dmp" would
    // pass both checks.
    EXPECT_EQ(dumps[0].size(), 18u);
    EXPECT_TRUE(containsPattern(dumps[0], "9.dmp")) << dumps[0];
    // The file must start with the "MDMP" signature.
    EXPECT_EQ(readFile(dir.file("dump/" + dumps[0])).substr(0, 4), "MDMP");

    std::string log = readFile(dir.file("log/error.log"));
    // Starting with a separator also means reportsIn drops no text in front of the first report.
    ASSERT_EQ(log.compare(0, kSeparator.size(), kSeparator), 0) << log;
    std::vector<std::string> reports = reportsIn(log);
    ASSERT_EQ(reports.size(), 1u) << log;
    const std::string& report = reports[0];
    EXPECT_LT(report.size(), 10000u);
    // rfind at position 0 tests whether the report starts with this text: the line right after the
    // separator.
    EXPECT_EQ(report.rfind("\nException Time: ", 0), 0u) << report;
    EXPECT_TRUE(
        containsPattern(report, "\nException Time: 9:9:9 (9-9-9)\n\nProcess ID=9, Thread ID=9\n"))
        << report;
    EXPECT_NE(report.find(c.codeLine), std::string::npos) << report;
    EXPECT_TRUE(
        containsPattern(report, "Fault address:  HHHHHHHHHHHHHHHH HH:HHHHHHHHHHHHHHHH\r\nFile: /"))
        << report;
    EXPECT_TRUE(containsPattern(report, "\r\nRegisters:\r\nRAX:HHHHHHHHHHHHHHHH\tRBX:")) << report;
    EXPECT_TRUE(containsPattern(
        report, "CS:RIP:HHHH:HHHHHHHHHHHHHHHH\r\nSS:RSP:HHHH:HHHHHHHHHHHHHHHH  RBP:"))
        << report;
    // If the heading is missing, callStackOf returns an empty string and this check fails.
    EXPECT_NE(callStackOf(report).find(c.function), std::string::npos) << report;
    // Nothing of the runtime's own crash messages reaches the error output.
    EXPECT_EQ(readFile(dir.file("stderr.txt")), "");
}

// Parameter names in a test name allow only letters, digits and underscores, so for example
// "float-divide" becomes "float_divide".
std::string caseName(const char* mode) {
    std::string name = mode;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashModeTest, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             return caseName(info.param.mode);
                         });

TEST(CrashReportTest, DeepCallStackIsCutWithAMarkerInsideTheBuffer) {
    TempDir dir;
    EXPECT_EQ(crash(dir, "overflow"), -SIGSEGV);
    std::vector<std::string> reports = reportsIn(readFile(dir.file("log/error.log")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_LE(reports[0].size(), 9999u);
    // Checked first so the substr below cannot start before the beginning of the report; sizeof
    // minus one leaves out the terminating NUL.
    ASSERT_GE(reports[0].size(), sizeof kCutMarker - 1);
    EXPECT_EQ(reports[0].substr(reports[0].size() - (sizeof kCutMarker - 1)), kCutMarker);
}

TEST(CrashReportTest, CrashesInDifferentSecondsAppendTwoReportsAndLeaveTwoDumps) {
    TempDir dir;
    EXPECT_EQ(crash(dir, "null"), -SIGSEGV);
    std::time_t first = std::time(nullptr);
    // Waits until the clock has passed the second of the first crash, so the two crashes happen in
    // different seconds, as the test's name requires.
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::time(nullptr) > first; },
                                       std::chrono::seconds(10)));
    EXPECT_EQ(crash(dir, "divide"), -SIGFPE);

    EXPECT_EQ(dumpFiles(dir).size(), 2u);
    std::vector<std::string> reports = reportsIn(readFile(dir.file("log/error.log")));
    // Reports are appended in order, so the first one belongs to the null write.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("C0000005 ACCESS_VIOLATION"), std::string::npos);
    EXPECT_NE(reports[1].find("C0000094 INT_DIVIDE_BY_ZERO"), std::string::npos);
}

TEST(CrashReportTest, AHandlerInstalledLaterRunsAfterTheReportInsteadOfReplacingIt) {
    TempDir dir;
    EXPECT_EQ(crash(dir, "late-handler"), -SIGSEGV);
    EXPECT_EQ(dumpFiles(dir).size(), 1u);
    std::vector<std::string> reports = reportsIn(readFile(dir.file("log/error.log")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(callStackOf(reports[0]).find("writeNullAfterLateHandler"), std::string::npos)
        << reports[0];
    EXPECT_EQ(readFile(dir.file("late_handler.txt")), "ran\n");
}

struct BlockedCase {
    const char* blocked;  // a plain file where the directory would go
    bool dumpExpected;
    bool reportExpected;
};

TEST(CrashReportTest, AnOutputThatCannotBeWrittenLosesOnlyItselfAndTheProcessStillEnds) {
    // A plain file where the directory belongs means that output cannot be written; the other
    // output is still expected.
    const BlockedCase cases[] = {
        {"dump", false, true},
        {"log", true, false},
    };
    for (const BlockedCase& c : cases) {
        SCOPED_TRACE(c.blocked);
        TempDir dir;
        dir.writeFile(c.blocked, "not a directory");
        EXPECT_EQ(crash(dir, "null"), -SIGSEGV);
        // A "dump" that exists only as a file fails is_directory, so that case counts as no dump.
        EXPECT_EQ(fs::is_directory(dir.file("dump")) && !dumpFiles(dir).empty(), c.dumpExpected);
        // If the log could not be created, readFile returns "" and no reports are found.
        EXPECT_EQ(reportsIn(readFile(dir.file("log/error.log"))).size(),
                  c.reportExpected ? 1u : 0u);
    }
}

TEST(CrashReportTest, AfterUninstallAFaultStillLeavesADumpButNoReport) {
    TempDir dir;
    EXPECT_EQ(crash(dir, "uninstalled"), -SIGSEGV);
    EXPECT_EQ(dumpFiles(dir).size(), 1u);
    EXPECT_FALSE(fs::exists(dir.file("log/error.log")));
}

// ---- The dump ------------------------------------------------------------------

std::uint32_t u32At(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    // Outside the data, 0 is returned instead of reading past the end; inside it, the bytes are
    // copied in host byte order.
    if (at + 4 <= data.size()) std::memcpy(&v, data.data() + at, 4);
    return v;
}

TEST(CrashDumpTest, HoldsTheStreamsDebuggersRead) {
    TempDir dir;
    EXPECT_EQ(crash(dir, "null"), -SIGSEGV);
    std::vector<std::string> dumps = dumpFiles(dir);
    ASSERT_EQ(dumps.size(), 1u);
    std::string dump = readFile(dir.file("dump/" + dumps[0]));
    ASSERT_GE(dump.size(), 32u);
    std::uint32_t streams = u32At(dump, 8);
    std::uint32_t directory = u32At(dump, 12);
    // The 12ull makes the product 64-bit, so a large stream count cannot wrap past the size check;
    // each directory entry is 12 bytes: type, size and offset.
    ASSERT_LE(directory + streams * 12ull, dump.size());
    std::map<std::uint32_t, std::string> contents;
    for (std::uint32_t i = 0; i < streams; ++i) {
        std::uint32_t type = u32At(dump, directory + i * 12);
        std::uint32_t size = u32At(dump, directory + i * 12 + 4);
        std::uint32_t rva = u32At(dump, directory + i * 12 + 8);
        // The widening to 64 bits keeps offset plus size from wrapping before it is compared.
        ASSERT_LE(std::uint64_t(rva) + size, dump.size()) << "stream " << type;
        // If a type appears twice, the later entry overwrites the earlier, so count() below only
        // proves that the type is present.
        contents[type] = dump.substr(rva, size);
    }
    const std::uint32_t expected[] = {3, 4, 5, 6, 7, 9, 0x47670004, 0x47670009};
    for (std::uint32_t type : expected)
        EXPECT_EQ(contents.count(type), 1u) << "stream " << std::hex << type;
    EXPECT_EQ(u32At(contents[7], 0) & 0xFFFF, 9u);             // AMD64
    EXPECT_EQ(u32At(contents[7], 20), 0x8201u);                // Linux
    EXPECT_EQ(u32At(contents[6], 8), std::uint32_t(SIGSEGV));  // the signal as code
    EXPECT_NE(contents[0x47670009].find("crash_child"), std::string::npos);
    EXPECT_NE(contents[0x47670004].find("Pid:"), std::string::npos);
}

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If popen fails, the empty output looks the same as a command that printed nothing.
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

struct DebuggerCase {
    const char* mode;
    const char* function;
};

// The mode names the case; the case's bytes would say nothing.
void PrintTo(const DebuggerCase& c, std::ostream* os) {
    *os << c.mode;
}

class CrashDumpDebuggerTest : public ::testing::TestWithParam<DebuggerCase> {};

TEST_P(CrashDumpDebuggerTest, LldbShowsTheCrashingFunctionInTheBacktrace) {
    // Whether lldb is present is decided by whether "command -v" prints anything.
    if (runCommand("command -v lldb").empty()) SKIP_HERE_FAIL_IN_CI("lldb is not installed");
    TempDir dir;
    // How the child ended is not checked here; only the dump it leaves matters.
    crash(dir, GetParam().mode);
    std::vector<std::string> dumps = dumpFiles(dir);
    ASSERT_EQ(dumps.size(), 1u);
    // The modules are found by their paths and matched by build id.
    std::string output = runCommand("lldb --batch -x -c '" + dir.file("dump/" + dumps[0]) +
                                    "' -o 'bt 20' 2>/dev/null");
    EXPECT_NE(output.find(GetParam().function), std::string::npos) << output;
}

const DebuggerCase kDebuggerCases[] = {
    {"divide", "divideByZero"},
    {"overflow", "recurseForever"},
};

INSTANTIATE_TEST_SUITE_P(Modes, CrashDumpDebuggerTest, ::testing::ValuesIn(kDebuggerCases),
                         [](const ::testing::TestParamInfo<DebuggerCase>& info) {
                             // No mode in kDebuggerCases has a hyphen, so the mode is used as the
                             // name unchanged.
                             return std::string(info.param.mode);
                         });

}  // namespace
