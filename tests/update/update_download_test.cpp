// The update check and the download worker in this process, against a real
// HTTP origin, in an installation directory with a real cfgdata.s3db.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transfer/sha256.h"
#include "update/update_run.h"
#include "update/update_info.h"
#include "update/update_signature.h"
#include "update/update_worker.h"
#include "platform/env_wrapper.h"
#include "loader/startup/url_config.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/working_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/update/update_installation.h"

namespace {

using testsupport::Behaviour;

// The texts the view records for the start and for each outcome, so the expected line lists read
// like the dialog.
const char* const kStart = kUpdateStartText;
const char* const kSucceeded = kUpdateSuccessText;
const char* const kFailed = kUpdateFailureText;

// A front end that keeps everything the dialog passes on, as the lines the
// dialog shows.
class RecordingView : public IUpdateView {
public:
    void updateStarted() override { addLine(kStart); }
    void fileStarted(const std::string& entry) override { addLine(entry); }
    // One mutex guards every list: the worker calls the view from its own thread while the test
    // reads it.
    void addLine(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }
    void setProgress(int percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back(percent);
    }
    // The outcome line is added before the flag, so whenever done() has an entry, lines() already
    // ends with kSucceeded or kFailed.
    void updateDone(bool success) override {
        addLine(success ? kSucceeded : kFailed);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(success);
    }
    // The getters return copies, so the test can inspect them while the worker keeps appending.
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

// Upper-cases the hex digits, so cases can show that checksums are compared regardless of case.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The update server offers 1.0.1 under /upd.
class UpdateDownloadTest : public testsupport::UpdateInstallationTest {
protected:
    // Writes upd/update.ini on the site: a [Version] section, then [UpdateFiles] with `files` as
    // key=name lines, then `extra`, e.g. a [Checksums] section.
    void offer(const std::string& version, const std::string& files,
               const std::string& extra = "") {
        m_site.writeFile("upd/update.ini",
                         "[Version]\nversion=" + version + "\n[UpdateFiles]\n" + files + extra);
    }
    // Files are always served under upd/1.0.1, whatever version is offered.
    void serve(const std::string& entry, const std::string& content) {
        m_site.writeFile("upd/1.0.1/" + entry, content);
    }
    int fileRequests(const std::string& entry) const {
        return m_origin.requestCount("/upd/1.0.1/" + entry);
    }
    // Offers one file and runs the download with `env`, which makes it
    // fail: nothing is handed to updater and the installed version stays.
    void runUpdateThatFails(platform::Env& env) {
        offer("1.0.1", "1=a.bin\n");
        serve("a.bin", "first");
        ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
        RecordingView view;
        const std::atomic<bool> cancelled{false};
        // UpdateWorker is called directly, not through UpdateRun, so that the failing env can be
        // passed. cancelled stays false, so any failure comes from env alone.
        EXPECT_FALSE(UpdateWorker(view, cancelled, env));
        EXPECT_EQ(view.done(), std::vector<bool>{false});
        // The one file was fetched, so the failure comes after the download, while putting the
        // files in place.
        EXPECT_EQ(fileRequests("a.bin"), 1);
        EXPECT_EQ(updateFiles(), std::vector<std::string>{});
        EXPECT_EQ(version(), "1.0.0");
        EXPECT_EQ(pendingVersion(), "");
    }
    // The ".update" files in the installation directory.
    std::vector<std::string> updateFiles() const {
        // Only these three names are checked; an empty result means none of them was left behind.
        std::vector<std::string> names;
        for (const char* name : {"a.bin.update", "b.bin.update", "c.bin.update"})
            if (m_install->exists(name)) names.push_back(name);
        return names;
    }
};

TEST_F(UpdateDownloadTest, OnlyANewerUsableOfferIsAnUpdate) {
    struct Case {
        const char* installed;
        const char* offered;
        bool update;
    };
    const Case cases[] = {
        {"1.2.9", "1.10.0", true}, {"1.0.3", "1.0.3", false},   {"1.0.3", "1.0.2", false},
        {"1.0.3", "1.1", false},   {"1.0.3", "1.0.3.1", false}, {"", "1.0.4", false},
        {"1.0", "1.0.4", false},
    };
    for (const Case& c : cases) {
        m_install->setConfigStr("info_app_version", c.installed);
        offer(c.offered, "1=a.bin\n");
        EXPECT_EQ(CheckForUpdate(UrlConfig::get().updateUrl()), c.update)
            << c.installed << " -> " << c.offered;
        // Parsing the description leaves no update.ini in the installation directory.
        EXPECT_FALSE(m_install->exists("update.ini"));
        if (c.update) {
            EXPECT_EQ(UpdateInfo::get().version(), c.offered);
            ASSERT_EQ(UpdateInfo::get().fileCount(), 1);
            EXPECT_EQ(UpdateInfo::get().urlAt(0),
                      m_origin.baseUrl() + "/upd/" + c.offered + "/a.bin");
            // Indexes past the end, or negative ones, give "".
            EXPECT_EQ(UpdateInfo::get().urlAt(1), "");
            EXPECT_EQ(UpdateInfo::get().fileAt(-1), "");
        }
    }
}

// Each way the description fetch can fail gives no update. With an empty update URL, no request is
// made at all, as the unchanged totalRequests shows.
TEST_F(UpdateDownloadTest, NoUpdateWhenTheDescriptionCannotBeFetched) {
    offer("1.0.1", "1=a.bin\n");
    for (Behaviour behaviour :
         {Behaviour::NotFound, Behaviour::ServerError, Behaviour::ResetMidBody}) {
        m_origin.setBehaviour("/upd/update.ini", behaviour);
        EXPECT_FALSE(CheckForUpdate(UrlConfig::get().updateUrl()));
        EXPECT_FALSE(m_install->exists("update.ini"));
    }
    UrlConfig::get().setUpdateUrl("");
    m_origin.setBehaviour("/upd/update.ini", Behaviour::Serve);
    const int before = m_origin.totalRequests();
    EXPECT_FALSE(CheckForUpdate(UrlConfig::get().updateUrl()));
    EXPECT_EQ(m_origin.totalRequests(), before);
}

TEST_F(UpdateDownloadTest, DownloadsEveryEntryInKeyOrderAndHandsTheVersionOn) {
    // Keys sort byte-wise: "10" < "a" < "b", whatever the file order.
    offer("1.0.1", "b=b.bin\na=a.bin\n10=c.bin\n");
    const std::string big(200000, 'x');
    serve("a.bin", "first");
    serve("b.bin", big);
    serve("c.bin", "third");
    // The 200000-byte file is served with Slow, and it must still arrive whole.
    m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::Slow);
    ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));

    RecordingView view;
    UpdateRun dlg(&view);
    // IDOK comes only once every entry has been written as <name>.update.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(view.lines(),
              (std::vector<std::string>{kStart, "c.bin", "a.bin", "b.bin", kSucceeded}));
    EXPECT_EQ(view.done(), std::vector<bool>{true});
    EXPECT_EQ(m_install->readFile("c.bin.update"), "third");
    EXPECT_EQ(m_install->readFile("a.bin.update"), "first");
    EXPECT_EQ(m_install->readFile("b.bin.update"), big);
    // Recorded by updater once the files are in place, not before.
    EXPECT_EQ(version(), "1.0.0");
    EXPECT_EQ(pendingVersion(), "1.0.1");
    EXPECT_FALSE(m_install->exists("update.ini"));
    // After the run, the parsed description no longer lists any files.
    EXPECT_EQ(UpdateInfo::get().fileCount(), 0);

    // Every progress value is a percentage, and the last one is 100.
    const std::vector<int> progress = view.progress();
    ASSERT_FALSE(progress.empty());
    for (int percent : progress) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(UpdateDownloadTest, UpdateWithoutFilesHandsOnTheVersionAlone) {
    // An offer with no files still records the pending version.
    offer("1.0.1", "");
    ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
    RecordingView view;
    UpdateRun dlg(&view);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, kSucceeded}));
    EXPECT_EQ(pendingVersion(), "1.0.1");
}

// A version still waiting for updater at the next check means the last
// installation did not complete: that start takes no update (loader and
// updater would otherwise start each other for ever over a file that
// cannot be installed); the start after it offers the update again.
TEST_F(UpdateDownloadTest, AnInstallationThatDidNotCompleteSkipsOneCheck) {
    offer("1.0.1", "1=a.bin\n");
    m_install->writeFile("update.version", "1.0.1\n");
    // The check gives up before fetching anything, since the request count of update.ini stays the
    // same. It removes the leftover update.version, so the next check goes ahead and finds the
    // offer.
    const int before = m_origin.requestCount("/upd/update.ini");
    EXPECT_FALSE(CheckForUpdate(UrlConfig::get().updateUrl()));
    EXPECT_EQ(m_origin.requestCount("/upd/update.ini"), before);
    EXPECT_FALSE(m_install->exists("update.version"));
    EXPECT_EQ(version(), "1.0.0");
    EXPECT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
}

TEST_F(UpdateDownloadTest, FailedSecondFileRemovesTheFirstAndRecordsNothing) {
    // Error statuses fail the transfer: an error page is not the file.
    for (Behaviour behaviour :
         {Behaviour::NotFound, Behaviour::ServerError, Behaviour::ResetMidBody}) {
        // Each pass re-offers and re-serves the files on the same fixture. b.bin's failure must
        // remove a.bin's finished .update and must come before c.bin is ever requested.
        offer("1.0.1", "1=a.bin\n2=b.bin\n3=c.bin\n");
        serve("a.bin", "first");
        serve("b.bin", std::string(5000, 'b'));
        serve("c.bin", "third");
        m_origin.setBehaviour("/upd/1.0.1/b.bin", behaviour);
        const int thirdBefore = fileRequests("c.bin");
        ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));

        RecordingView view;
        UpdateRun dlg(&view);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(view.lines(), (std::vector<std::string>{kStart, "a.bin", "b.bin", kFailed}));
        EXPECT_EQ(view.done(), std::vector<bool>{false});
        EXPECT_EQ(updateFiles(), std::vector<std::string>{});
        EXPECT_EQ(fileRequests("c.bin"), thirdBefore);
        EXPECT_EQ(version(), "1.0.0");
        EXPECT_EQ(pendingVersion(), "");
        EXPECT_FALSE(m_install->exists("update.ini"));
    }
}

// Without a [Checksums] section any bytes are accepted. A named file must match its SHA-256 in hex
// of either case, files left unnamed pass, and a wrong or malformed value fails the whole run.
TEST_F(UpdateDownloadTest, ChecksumsDecideWhenTheUpdateNamesThem) {
    struct Case {
        const char* name;
        std::string checksums;
        bool success;
    };
    const std::string a = "first", b = "second";
    const Case cases[] = {
        {"no checksum section", "", true},
        {"matching, upper-case hex",
         "[Checksums]\na.bin=" + upper(transfer::Sha256Hex(a)) +
             "\nb.bin=" + transfer::Sha256Hex(b) + "\n",
         true},
        {"only some files named", "[Checksums]\nb.bin=" + transfer::Sha256Hex(b) + "\n", true},
        {"second file differs",
         "[Checksums]\na.bin=" + transfer::Sha256Hex(a) +
             "\nb.bin=" + transfer::Sha256Hex("other") + "\n",
         false},
        {"malformed value", "[Checksums]\na.bin=abc\n", false},
    };
    for (const Case& c : cases) {
        // The installed version is reset for each case, so an earlier case cannot change what
        // counts as newer.
        m_install->setConfigStr("info_app_version", "1.0.0");
        offer("1.0.1", "1=a.bin\n2=b.bin\n", c.checksums);
        serve("a.bin", a);
        serve("b.bin", b);
        ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl())) << c.name;
        RecordingView view;
        UpdateRun dlg(&view);
        EXPECT_EQ(dlg.DoModal(), c.success ? IDOK : IDCANCEL) << c.name;
        EXPECT_EQ(pendingVersion(), c.success ? "1.0.1" : "") << c.name;
        EXPECT_EQ(version(), "1.0.0") << c.name;
        EXPECT_EQ(updateFiles(), c.success
                                     ? (std::vector<std::string>{"a.bin.update", "b.bin.update"})
                                     : std::vector<std::string>{})
            << c.name;
        // Outputs of the case are removed by bare name, so the next case starts without them.
        for (const char* name : {"a.bin.update", "b.bin.update", "update.version"}) ::unlink(name);
    }
}

// With an update key in the installation, only a description signed by its
// private key, with a checksum for every file, is an update; anything else
// is no update at all, with nothing downloaded and nothing recorded.
TEST_F(UpdateDownloadTest, WithAnUpdateKeyOnlyASignedDescriptionCounts) {
    // The installed key pair, and a stranger's whose signature must not count.
    const auto key = updatesig::MakeKeyPair();
    const auto stranger = updatesig::MakeKeyPair();
    ASSERT_TRUE(key && stranger);
    const std::string a = "first", b = "second";
    const std::string allSums = "[Checksums]\na.bin=" + transfer::Sha256Hex(a) +
                                "\nb.bin=" + upper(transfer::Sha256Hex(b)) + "\n";
    struct Case {
        const char* name;
        std::string checksums;
        std::string signingKey;  // empty: no signature file
        bool tamper;             // the description changes after signing
        bool offered;
        bool installed;
    };
    const Case cases[] = {
        {"signed, every file summed", allSums, key->strPrivatePem, false, true, true},
        {"no signature", allSums, "", false, false, false},
        {"signed by another key", allSums, stranger->strPrivatePem, false, false, false},
        {"changed after signing", allSums, key->strPrivatePem, true, false, false},
        {"a file without checksum", "[Checksums]\na.bin=" + transfer::Sha256Hex(a) + "\n",
         key->strPrivatePem, false, false, false},
        {"a malformed checksum", "[Checksums]\na.bin=" + transfer::Sha256Hex(a) + "\nb.bin=abc\n",
         key->strPrivatePem, false, false, false},
        {"a file that differs from its checksum",
         "[Checksums]\na.bin=" + transfer::Sha256Hex(a) +
             "\nb.bin=" + transfer::Sha256Hex("other") + "\n",
         key->strPrivatePem, false, true, false},
    };
    // With update.pub present, the signature rules apply to every case.
    m_install->writeFile("update.pub", key->strPublicPem);
    serve("a.bin", a);
    serve("b.bin", b);
    for (const Case& c : cases) {
        // Each case starts at 1.0.0 installed and without the previous case's signature file, so a
        // case without a signature really has none.
        m_install->setConfigStr("info_app_version", "1.0.0");
        ::unlink(m_site.file("upd/update.ini.sig").c_str());
        offer("1.0.1", "1=a.bin\n2=b.bin\n", c.checksums);
        if (!c.signingKey.empty()) {
            const auto signature = updatesig::Sign(c.signingKey, m_site.readFile("upd/update.ini"));
            ASSERT_TRUE(signature) << c.name;
            m_site.writeFile("upd/update.ini.sig", *signature);
        }
        // Rewriting update.ini after signing, with a third file added, makes the signature stop
        // matching.
        if (c.tamper) offer("1.0.1", "1=a.bin\n2=b.bin\n3=c.bin\n", c.checksums);
        const int before = fileRequests("a.bin");

        // A description rejected for its signature or for missing checksums is no offer and
        // downloads nothing. A signed one whose file differs from its checksum is offered but
        // fails during the run.
        EXPECT_EQ(CheckForUpdate(UrlConfig::get().updateUrl()), c.offered) << c.name;
        if (c.offered) {
            RecordingView view;
            UpdateRun dlg(&view);
            EXPECT_EQ(dlg.DoModal(), c.installed ? IDOK : IDCANCEL) << c.name;
        } else {
            EXPECT_EQ(fileRequests("a.bin"), before) << c.name;
        }
        EXPECT_EQ(pendingVersion(), c.installed ? "1.0.1" : "") << c.name;
        EXPECT_EQ(version(), "1.0.0") << c.name;
        EXPECT_EQ(updateFiles(), c.installed
                                     ? (std::vector<std::string>{"a.bin.update", "b.bin.update"})
                                     : std::vector<std::string>{})
            << c.name;
        // Neither the description, its signature nor their .part downloads may remain, whatever
        // the case.
        for (const char* left :
             {"update.ini", "update.ini.sig", "update.ini.part", "update.ini.sig.part"})
            EXPECT_FALSE(m_install->exists(left)) << c.name << ": " << left;
        for (const char* name : {"a.bin.update", "b.bin.update", "update.version"}) ::unlink(name);
    }
}

// An update.pub that is not a key, or a directory in its place, takes no update. Once it is
// removed, checks go ahead without signatures. CheckForUpdate alone never fetches a.bin.
TEST_F(UpdateDownloadTest, AnUnreadableUpdateKeyTakesNoUpdate) {
    offer("1.0.1", "1=a.bin\n");
    serve("a.bin", "first");
    m_install->writeFile("update.pub", "not a key");
    EXPECT_FALSE(CheckForUpdate(UrlConfig::get().updateUrl()));
    ::unlink("update.pub");
    ASSERT_EQ(::mkdir("update.pub", 0700), 0);  // there, but no file to read
    EXPECT_FALSE(CheckForUpdate(UrlConfig::get().updateUrl()));
    ::rmdir("update.pub");
    EXPECT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl())) << "without a key, today's rules";
    EXPECT_EQ(fileRequests("a.bin"), 0);
}

// The real system, except that renames onto `target` fail as on a full
// disk (every rename when `target` is empty).
class FailingRenames : public platform::EnvWrapper {
public:
    // Everything but renameFile is forwarded to the real platform::Env::get().
    explicit FailingRenames(std::string target)
        : EnvWrapper(platform::Env::get()), m_target(std::move(target)) {}
    platform::Status renameFile(const std::string& from, const std::string& to) override {
        // An empty target fails every rename; otherwise only renames onto the target fail, and
        // others go through.
        if (m_target.empty() || to == m_target)
            return platform::Status(std::make_error_code(std::errc::no_space_on_device),
                                    "rename " + to);
        return EnvWrapper::renameFile(from, to);
    }

private:
    std::string m_target;
};

TEST_F(UpdateDownloadTest, AFileThatCannotBePutInPlaceFailsTheUpdate) {
    // With every rename failing, nothing leaves the temporary .update.part, and that file must
    // still be removed.
    FailingRenames env("");
    runUpdateThatFails(env);
    EXPECT_FALSE(m_install->exists(".update.part"));
}

// Files without the version they make up are never left for updater.
TEST_F(UpdateDownloadTest, AVersionThatCannotBeHandedOnFailsTheUpdate) {
    // Only the rename onto update.version fails, after every file was fetched. The .update files
    // and the version's .part file must go as well.
    FailingRenames env("update.version");
    runUpdateThatFails(env);
    EXPECT_FALSE(m_install->exists("update.version"));
    EXPECT_FALSE(m_install->exists("update.version.part"));
}

// The entries are a path with a directory, parent references, an absolute path, a drive-relative
// form and a leading dot. One bad entry fails the run before even a.bin is requested.
TEST_F(UpdateDownloadTest, EntriesOutsideTheInstallationFailBeforeAnyDownload) {
    // A name starting with "." is never installed by the updater.
    const char* entries[] = {"sub/c.bin", "..\\c.bin", "/tmp/c.bin", "..", "C:c.bin", ".c.bin"};
    serve("a.bin", "first");
    for (const char* entry : entries) {
        offer("1.0.1", std::string("1=a.bin\n2=") + entry + "\n");
        ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl())) << entry;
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
    ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));

    RecordingView view;
    UpdateRun dlg(&view);
    std::atomic<int> result{0};
    // DoModal blocks, so it runs on its own thread while the test watches the transfer.
    std::thread modal([&] { result = dlg.DoModal(); });
    // The second transfer hangs half way (its bytes so far sit in the
    // temporary file); the user gives up.
    const bool stalled = testsupport::waitUntil(
        [&] { return fileRequests("b.bin") == 1 && m_install->exists(".update.part"); });
    const std::vector<std::string> linesAtClose = view.lines();
    // `stalled` is asserted only after join, so the modal thread never outlives a failed wait.
    dlg.close();
    modal.join();
    ASSERT_TRUE(stalled);

    EXPECT_EQ(result, IDCANCEL);
    // At close, a.bin had finished and b.bin had started.
    EXPECT_EQ(linesAtClose, (std::vector<std::string>{kStart, "a.bin", "b.bin"}));
    // Nothing reaches the front end once the dialog has ended.
    EXPECT_EQ(view.lines(), linesAtClose);
    EXPECT_EQ(view.done(), std::vector<bool>{});
    EXPECT_EQ(updateFiles(), std::vector<std::string>{});
    EXPECT_FALSE(m_install->exists(".update.part"));
    EXPECT_EQ(version(), "1.0.0");
    EXPECT_FALSE(m_install->exists("update.ini"));
}

TEST_F(UpdateDownloadTest, ClosedBeforeItRunsTheDialogDownloadsNothing) {
    offer("1.0.1", "1=a.bin\n");
    serve("a.bin", "first");
    ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
    RecordingView view;
    UpdateRun dlg(&view);
    // Closing before DoModal makes it return IDCANCEL without starting any transfer.
    dlg.close();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(fileRequests("a.bin"), 0);
    EXPECT_EQ(version(), "1.0.0");
}

}  // namespace
