// The update check and the download worker in this process, against a real
// HTTP origin, in an installation directory with a real cfgdata.s3db.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "loader/sha256.h"
#include "loader/update_run.h"
#include "loader/update_info.h"
#include "loader/url_config.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/working_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

using testsupport::Behaviour;

const char kStart[] = "开始更新";
const char kSucceeded[] = "更新成功！";
const char kFailed[] = "更新失败！";

// A front end that keeps everything the dialog passes on.
class RecordingView : public IUpdateView {
public:
    void addLine(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }
    void setProgress(int percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back(percent);
    }
    void updateDone(bool success) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(success);
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<int> progress() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    std::vector<bool> done() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<int> m_progress;
    std::vector<bool> m_done;
};

std::string sha256Of(const std::string& data) {
    Sha256 digest;
    digest.update(data.data(), data.size());
    return digest.hexDigest();
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An installation at 1.0.0 (the working directory) and an update server
// offering 1.0.1 under /upd.
class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KV_STAGE_DIR", KV_TEST_STAGE_DIR, 0);
        m_install = std::make_unique<testsupport::InstallDir>(std::initializer_list<std::string>{});
        m_cwd = std::make_unique<testsupport::ScopedWorkingDirectory>(m_install->path());
        m_install->setConfigStr("info_app_version", "1.0.0");
        UrlConfig::get().reset();
        UrlConfig::get().setUpdateUrl(m_origin.baseUrl() + "/upd");
    }
    void TearDown() override {
        UrlConfig::get().reset();
        UpdateInfo::get().clearFiles();
        m_cwd.reset();
    }

    void offer(const std::string& version, const std::string& files, const std::string& extra = "") {
        m_site.writeFile("upd/update.ini",
                         "[Version]\nversion=" + version + "\n[UpdateFiles]\n" + files + extra);
    }
    void serve(const std::string& entry, const std::string& content) {
        m_site.writeFile("upd/1.0.1/" + entry, content);
    }
    std::string version() const { return m_install->configStr("info_app_version"); }
    int fileRequests(const std::string& entry) const {
        return m_origin.requestCount("/upd/1.0.1/" + entry);
    }
    // The ".update" files in the installation directory.
    std::vector<std::string> updateFiles() const {
        std::vector<std::string> names;
        for (const char* name : {"a.bin.update", "b.bin.update", "c.bin.update"})
            if (m_install->exists(name)) names.push_back(name);
        return names;
    }

    testsupport::TempDir m_site;
    testsupport::HttpOrigin m_origin{m_site.path()};
    std::unique_ptr<testsupport::InstallDir> m_install;
    std::unique_ptr<testsupport::ScopedWorkingDirectory> m_cwd;
};

TEST_F(UpdateDownloadTest, OnlyANewerUsableOfferIsAnUpdate) {
    struct Case {
        const char* installed;
        const char* offered;
        bool update;
    };
    const Case cases[] = {
        {"1.2.9", "1.10.0", true},
        {"1.0.3", "1.0.3", false},
        {"1.0.3", "1.0.2", false},
        {"1.0.3", "1.1", false},
        {"1.0.3", "1.0.3.1", false},
        {"", "1.0.4", false},
        {"1.0", "1.0.4", false},
    };
    for (const Case& c : cases) {
        m_install->setConfigStr("info_app_version", c.installed);
        offer(c.offered, "1=a.bin\n");
        EXPECT_EQ(CheckForUpdate(), c.update) << c.installed << " -> " << c.offered;
        EXPECT_FALSE(m_install->exists("update.ini"));
        if (c.update) {
            EXPECT_EQ(UpdateInfo::get().version(), c.offered);
            ASSERT_EQ(UpdateInfo::get().fileCount(), 1);
            EXPECT_EQ(UpdateInfo::get().urlAt(0), m_origin.baseUrl() + "/upd/" + c.offered + "/a.bin");
            EXPECT_EQ(UpdateInfo::get().urlAt(1), "");
            EXPECT_EQ(UpdateInfo::get().fileAt(-1), "");
        }
    }
}

TEST_F(UpdateDownloadTest, NoUpdateWhenTheDescriptionCannotBeFetched) {
    offer("1.0.1", "1=a.bin\n");
    for (Behaviour behaviour : {Behaviour::NotFound, Behaviour::ServerError, Behaviour::ResetMidBody}) {
        m_origin.setBehaviour("/upd/update.ini", behaviour);
        EXPECT_FALSE(CheckForUpdate());
        EXPECT_FALSE(m_install->exists("update.ini"));
    }
    UrlConfig::get().setUpdateUrl("");
    m_origin.setBehaviour("/upd/update.ini", Behaviour::Serve);
    const int before = m_origin.totalRequests();
    EXPECT_FALSE(CheckForUpdate());
    EXPECT_EQ(m_origin.totalRequests(), before);
}

TEST_F(UpdateDownloadTest, DownloadsEveryEntryInKeyOrderAndRecordsTheVersion) {
    // Keys sort byte-wise: "10" < "a" < "b", whatever the file order.
    offer("1.0.1", "b=b.bin\na=a.bin\n10=c.bin\n");
    const std::string big(200000, 'x');
    serve("a.bin", "first");
    serve("b.bin", big);
    serve("c.bin", "third");
    m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::Slow);
    ASSERT_TRUE(CheckForUpdate());

    RecordingView view;
    UpdateRun dlg(&view);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, "c.bin", "a.bin", "b.bin", kSucceeded}));
    EXPECT_EQ(view.done(), std::vector<bool>{true});
    EXPECT_EQ(m_install->readFile("c.bin.update"), "third");
    EXPECT_EQ(m_install->readFile("a.bin.update"), "first");
    EXPECT_EQ(m_install->readFile("b.bin.update"), big);
    EXPECT_EQ(version(), "1.0.1");
    EXPECT_FALSE(m_install->exists("update.ini"));
    EXPECT_EQ(UpdateInfo::get().fileCount(), 0);

    const std::vector<int> progress = view.progress();
    ASSERT_FALSE(progress.empty());
    for (int percent : progress) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(UpdateDownloadTest, UpdateWithoutFilesRecordsTheVersionAlone) {
    offer("1.0.1", "");
    ASSERT_TRUE(CheckForUpdate());
    RecordingView view;
    UpdateRun dlg(&view);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, kSucceeded}));
    EXPECT_EQ(version(), "1.0.1");
}

TEST_F(UpdateDownloadTest, FailedSecondFileRemovesTheFirstAndRecordsNothing) {
    // Error statuses fail the transfer: an error page is not the file.
    for (Behaviour behaviour : {Behaviour::NotFound, Behaviour::ServerError, Behaviour::ResetMidBody}) {
        offer("1.0.1", "1=a.bin\n2=b.bin\n3=c.bin\n");
        serve("a.bin", "first");
        serve("b.bin", std::string(5000, 'b'));
        serve("c.bin", "third");
        m_origin.setBehaviour("/upd/1.0.1/b.bin", behaviour);
        const int thirdBefore = fileRequests("c.bin");
        ASSERT_TRUE(CheckForUpdate());

        RecordingView view;
        UpdateRun dlg(&view);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, "a.bin", "b.bin", kFailed}));
        EXPECT_EQ(view.done(), std::vector<bool>{false});
        EXPECT_EQ(updateFiles(), std::vector<std::string>{});
        EXPECT_EQ(fileRequests("c.bin"), thirdBefore);
        EXPECT_EQ(version(), "1.0.0");
        EXPECT_FALSE(m_install->exists("update.ini"));
    }
}

TEST_F(UpdateDownloadTest, ChecksumsDecideWhenTheUpdateNamesThem) {
    struct Case {
        const char* name;
        std::string checksums;
        bool success;
    };
    const std::string a = "first", b = "second";
    const Case cases[] = {
        {"no checksum section", "", true},
        {"matching, upper-case hex", "[Checksums]\na.bin=" + upper(sha256Of(a)) + "\nb.bin=" + sha256Of(b) + "\n", true},
        {"only some files named", "[Checksums]\nb.bin=" + sha256Of(b) + "\n", true},
        {"second file differs", "[Checksums]\na.bin=" + sha256Of(a) + "\nb.bin=" + sha256Of("other") + "\n", false},
        {"malformed value", "[Checksums]\na.bin=abc\n", false},
    };
    for (const Case& c : cases) {
        m_install->setConfigStr("info_app_version", "1.0.0");
        offer("1.0.1", "1=a.bin\n2=b.bin\n", c.checksums);
        serve("a.bin", a);
        serve("b.bin", b);
        ASSERT_TRUE(CheckForUpdate()) << c.name;
        RecordingView view;
        UpdateRun dlg(&view);
        EXPECT_EQ(dlg.DoModal(), c.success ? IDOK : IDCANCEL) << c.name;
        EXPECT_EQ(version(), c.success ? "1.0.1" : "1.0.0") << c.name;
        EXPECT_EQ(updateFiles(), c.success ? (std::vector<std::string>{"a.bin.update", "b.bin.update"})
                                           : std::vector<std::string>{})
            << c.name;
        for (const char* name : {"a.bin.update", "b.bin.update"}) ::unlink(name);
    }
}

TEST_F(UpdateDownloadTest, EntriesOutsideTheInstallationFailBeforeAnyDownload) {
    const char* entries[] = {"sub/c.bin", "..\\c.bin", "/tmp/c.bin", "..", "C:c.bin"};
    serve("a.bin", "first");
    for (const char* entry : entries) {
        offer("1.0.1", std::string("1=a.bin\n2=") + entry + "\n");
        ASSERT_TRUE(CheckForUpdate()) << entry;
        RecordingView view;
        UpdateRun dlg(&view);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << entry;
        EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, kFailed})) << entry;
        EXPECT_EQ(fileRequests("a.bin"), 0) << entry;
        EXPECT_EQ(updateFiles(), std::vector<std::string>{}) << entry;
        EXPECT_EQ(version(), "1.0.0") << entry;
    }
}

TEST_F(UpdateDownloadTest, ClosingTheDialogStopsTheDownloadAndLeavesNothing) {
    offer("1.0.1", "1=a.bin\n2=b.bin\n");
    serve("a.bin", "first");
    serve("b.bin", std::string(100000, 'b'));
    m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::Stall);
    ASSERT_TRUE(CheckForUpdate());

    RecordingView view;
    UpdateRun dlg(&view);
    std::atomic<int> result{0};
    std::thread modal([&] { result = dlg.DoModal(); });
    // The second transfer hangs half way; the user gives up.
    const bool stalled = testsupport::waitUntil(
        [&] { return fileRequests("b.bin") == 1 && m_install->exists("b.bin.update"); });
    const std::vector<std::string> linesAtClose = view.lines();
    dlg.close();
    modal.join();
    ASSERT_TRUE(stalled);

    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(linesAtClose, (std::vector<std::string>{kStart, "a.bin", "b.bin"}));
    // Nothing reaches the front end once the dialog has ended.
    EXPECT_EQ(view.lines(), linesAtClose);
    EXPECT_EQ(view.done(), std::vector<bool>{});
    EXPECT_EQ(updateFiles(), std::vector<std::string>{});
    EXPECT_EQ(version(), "1.0.0");
    EXPECT_FALSE(m_install->exists("update.ini"));
}

TEST_F(UpdateDownloadTest, ClosedBeforeItRunsTheDialogDownloadsNothing) {
    offer("1.0.1", "1=a.bin\n");
    serve("a.bin", "first");
    ASSERT_TRUE(CheckForUpdate());
    RecordingView view;
    UpdateRun dlg(&view);
    dlg.close();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(fileRequests("a.bin"), 0);
    EXPECT_EQ(version(), "1.0.0");
}

}  // namespace
