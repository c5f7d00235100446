/*
 * Drives the exported logging functions against the real file system. Each fixture test moves into
 * a scratch directory, so the relative "log" directory is created there, and then reads the files
 * back. The tests cover stamping and one-line text, file names built from channel names, an
 * unusable log directory, many threads and forked processes writing at once, folding of a flood
 * into counts, the size cap with one older file, and the two console streams.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/general.h"
#include "general/line_folder.h"
#include "sql/scratch_dir_test.h"

namespace {

// Runs each test in a fresh working directory: the log lands under it.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        m_oldDir = buffer;
        // The working directory belongs to the whole process; TearDown restores it so later tests
        // start where the process began.
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_oldDir.c_str()), 0); }

    // A missing file gives an empty list, because the stream fails on open.
    std::vector<std::string> lines(const std::string& relative) const {
        std::ifstream in(m_dir.file(relative));
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    std::vector<std::string> files(const std::string& relative) const {
        std::vector<std::string> names;
        std::error_code ignored;
        // The error_code overload makes a missing directory an empty list instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.file(relative), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    sqltest::ScratchDir m_dir;
    std::string m_oldDir;
};

// "YYYY-MM-DD HH:MM:SS.mmm " is 10 + 1 + 12 + 1 = 24 characters.
const size_t kStampLength = 24;

// Whether `line` starts with "YYYY-MM-DD HH:MM:SS.mmm ".
bool startsWithStamp(const std::string& line) {
    // A 'd' stands for any digit; every other character must match exactly.
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                        : line[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

TEST_F(OutputTest, OneStampedLinePerCallInTheChannelFile) {
    // The directory does not exist yet, so the first call must create it.
    EXPECT_FALSE(m_dir.exists("log"));
    general::outputstring("iferr", "IF_NOT(%s) in %s, %d", "m_DB.isOpen()", "resmanager", 42);
    // Empty text still writes a line: the stamp alone, exactly kStampLength long.
    general::outputstring("iferr", "%s", "");
    general::outputstring("helper_debug", "two\nlines\r\nbecome one");

    const auto iferr = lines("log/iferr.log");
    ASSERT_EQ(iferr.size(), 2u);
    ASSERT_TRUE(startsWithStamp(iferr[0])) << iferr[0];
    EXPECT_EQ(iferr[0].substr(kStampLength), "IF_NOT(m_DB.isOpen()) in resmanager, 42");
    EXPECT_TRUE(startsWithStamp(iferr[1])) << iferr[1];
    EXPECT_EQ(iferr[1].size(), kStampLength) << "stamp and nothing else";

    const auto debug = lines("log/helper_debug.log");
    ASSERT_EQ(debug.size(), 1u);
    // "\n" becomes one space and "\r\n" becomes two, hence the double space.
    EXPECT_EQ(debug[0].substr(kStampLength), "two lines  become one");
}

TEST_F(OutputTest, LongLinesStayWhole) {
    // 100000 bytes, far beyond any fixed buffer; formatLine measures the length before formatting.
    const std::string big(100000, 'x');
    general::outputstring("big", "<%s>", big.c_str());
    const auto got = lines("log/big.log");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(kStampLength), "<" + big + ">");
}

TEST_F(OutputTest, ChannelNamesNeverLeaveTheLogDirectory) {
    const struct {
        const char* channel;
        const char* file;
    } cases[] = {
        {"plain-name_1", "plain-name_1.log"},
        {"../escape", "___escape.log"},
        {"/etc/passwd", "_etc_passwd.log"},
        {"a/b", "a_b.log"},
        {"..", "__.log"},
        {"sp ace", "sp_ace.log"},
        {"", "general.log"},
        {nullptr, "general.log"},
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        general::outputstring(c.channel, "entry");
        expected.insert(c.file);
        EXPECT_TRUE(m_dir.exists(std::string("log/") + c.file)) << (c.channel ? c.channel : "null");
    }
    const auto logFiles = files("log");
    EXPECT_EQ(std::set<std::string>(logFiles.begin(), logFiles.end()), expected);
    // Only "log" appears in the working directory: no channel file was made outside it.
    EXPECT_EQ(files("."), std::vector<std::string>{"log"});
}

TEST_F(OutputTest, UnwritableLogDirectoryIsQuietlySkipped) {
    // A plain file where the directory should be.
    std::ofstream(m_dir.file("log")) << "not a directory";
    general::outputstring("iferr", "lost");
    std::ifstream in(m_dir.file("log"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a directory");
}

// Every line written by several threads and processes at once arrives
// intact: no torn, merged or missing lines.
TEST_F(OutputTest, ConcurrentWritersNeverInterleave) {
    const int kProcesses = 2;
    const int kThreads = 4;
    const int kLines = 500;
    // Each line carries its writer and number, so no two texts are equal and folding never holds
    // one back. 3000 lines of about 240 bytes stay far below the 8 MiB cap, so no file is moved
    // aside.
    const std::string padding(200, 'p');

    auto writeLines = [&](const std::string& who) {
        for (int n = 0; n < kLines; ++n)
            general::outputstring("shared", "%s %d %s end", who.c_str(), n, padding.c_str());
    };

    // Children first, while this process has a single thread.
    std::vector<pid_t> children;
    // Forking while other threads run copies only the calling thread, which could leave the output
    // lock held in the child.
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            writeLines("process" + std::to_string(p));
            // _exit skips the exit handlers and the test framework's teardown in the child.
            _exit(0);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(writeLines, "thread" + std::to_string(t));
    for (auto& thread : threads) thread.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::set<std::string> seen;
    const auto got = lines("log/shared.log");
    const std::string tail = " " + padding + " end";
    for (const std::string& line : got) {
        // "<stamp><who> <n> <padding> end", nothing more, nothing less
        ASSERT_TRUE(startsWithStamp(line) && line.size() > kStampLength + tail.size() &&
                    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            << "torn line: " << line.substr(0, 80);
        // Between the stamp and the tail is "<name> <n>".
        const std::string who = line.substr(kStampLength, line.size() - kStampLength - tail.size());
        std::istringstream fields(who);
        std::string name;
        int n = -1;
        fields >> name >> n;
        // eof after n rules out trailing text from a merged line.
        ASSERT_TRUE(fields && fields.eof() && n >= 0 && n < kLines) << "torn line: " << who;
        EXPECT_TRUE(seen.insert(who).second) << "duplicate " << who;
    }
    // An exact total means no line was lost.
    EXPECT_EQ(got.size(), static_cast<size_t>((kProcesses + kThreads) * kLines));
}

// The count a line stands for: 1, or N for "... [repeated N times]".
std::uint64_t copiesIn(const std::string& line, const std::string& text) {
    // Returns 1 for the plain text, N for a folded line, and 0 for any other line. stoull reads
    // the digits and stops at " times]".
    const std::string plain = text;
    const std::string body = line.substr(kStampLength);
    if (body == plain) return 1;
    const std::string head = plain + " [repeated ";
    if (body.compare(0, head.size(), head) != 0) return 0;
    return std::stoull(body.substr(head.size()));
}

// A flood of one line from one place writes a few lines with counts, and
// the counts add up to every copy.
TEST_F(OutputTest, ARepeatedLineIsFoldedIntoACount) {
    const int kCopies = 200000;
    // The flood runs in a child so that its exit handler writes the remaining counts, and the
    // parent's own folding state stays untouched.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int n = 0; n < kCopies; ++n)
            general::outputstring("iferr", "IF_NOT(%s) in %s, %d", "strChunk.empty()", "netmanager",
                                  7);
        // A different text is a separate place; it is the single line counted in others.
        general::outputstring("iferr", "%s", "another line");
        // std::exit, unlike _exit, runs the handler registered with atexit, which drains every
        // debt.
        std::exit(0);  // a normal end writes the counts still owed
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string text = "IF_NOT(strChunk.empty()) in netmanager, 7";
    std::uint64_t copies = 0;
    int others = 0;
    const auto got = lines("log/iferr.log");
    for (const std::string& line : got) {
        ASSERT_TRUE(startsWithStamp(line)) << line;
        const std::uint64_t n = copiesIn(line, text);
        copies += n;
        others += n == 0 ? 1 : 0;
    }
    EXPECT_EQ(copies, static_cast<std::uint64_t>(kCopies));
    EXPECT_EQ(others, 1);
    // Per second the first copies as they come and one line with a count.
    EXPECT_LE(got.size(), 5 * (general::LineFolder::kBurst + 1));
}

// A channel file never passes 8 MiB: the older lines move to "<name>.1",
// which keeps only the latest of them.
TEST_F(OutputTest, AChannelFileIsCappedKeepingOneOlderFile) {
    // The same limit as kMaxLogFileBytes in the library.
    const size_t kLimit = 8 * 1024 * 1024;
    const int kLines = 100;
    const std::string padding(200 * 1024, 'x');
    for (int n = 0; n < kLines; ++n) general::outputstring("big", "%d %s", n, padding.c_str());

    EXPECT_EQ(files("log"), (std::vector<std::string>{"big.log", "big.log.1"}));
    const auto current = lines("log/big.log");
    const auto older = lines("log/big.log.1");
    EXPECT_LE(std::filesystem::file_size(m_dir.file("log/big.log")), kLimit);
    EXPECT_LE(std::filesystem::file_size(m_dir.file("log/big.log.1")), kLimit);
    // The two files hold the latest lines, in order, without a gap.
    std::vector<int> numbers;
    // The older file is read first, so the numbers come out in writing order.
    for (const auto* file : {&older, &current})
        for (const std::string& line : *file)
            numbers.push_back(std::stoi(line.substr(kStampLength)));
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), kLines - 1);
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    // 40 lines, about 8.19 MB, exceed 8388608 − 204800 − 64.
    EXPECT_GT(std::filesystem::file_size(m_dir.file("log/big.log.1")), kLimit - padding.size() - 64)
        << "the older file was full when it was moved aside";
}

TEST(ConsoleOutput, OneLineOnEachStream) {
    // Each call adds its own newline, and "%d%%" writes "5%".
    testing::internal::CaptureStdout();
    general::outputstdout("%s", "RecordSet::query: no such table: x");
    general::outputstdout("%d%%", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "RecordSet::query: no such table: x\n5%\n");

    testing::internal::CaptureStderr();
    general::outputstderror("%u bind failed!", 8492u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "8492 bind failed!\n");
}

}  // namespace
