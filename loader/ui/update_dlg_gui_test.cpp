// The update dialog on a test desktop against a real update server: its
// lines, its progress, its result, and its close box and Escape.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include "loader/ui/update_dlg.h"
#include "update/update_info.h"
#include "loader/startup/url_config.h"
#include "tests/gui/gui_test.h"
#include "tests/update/update_installation.h"

namespace {

using testsupport::Behaviour;

QStringList lines(const CUpdateDlg& dlg) {
    QStringList list;
    for (int i = 0; i < dlg.logList()->count(); ++i) list << dlg.logList()->item(i)->text();
    return list;
}

// The server offers 1.0.1 with a.bin and b.bin.
class UpdateDlgGuiTest : public testsupport::UpdateInstallationTest {
protected:
    void SetUp() override {
        UpdateInstallationTest::SetUp();
        m_site.writeFile("upd/update.ini",
                         "[Version]\nversion=1.0.1\n[UpdateFiles]\n1=a.bin\n2=b.bin\n");
        m_site.writeFile("upd/1.0.1/a.bin", "first");
        m_site.writeFile("upd/1.0.1/b.bin", std::string(300000, 'b'));
        ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
    }
    bool noUpdateFiles() const {
        return !m_install->exists("a.bin.update") && !m_install->exists("b.bin.update");
    }
};

TEST_F(UpdateDlgGuiTest, ShowsEachFileAndSucceeds) {
    m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::Slow);
    CUpdateDlg dlg;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "自动更新");
    // A look at the dialog while the second file arrives.
    QTimer::singleShot(0, [&] {
        guitest::waitFor([&] { return dlg.logList()->count() == 3; });
        guitest::settle(std::chrono::milliseconds(300));
        guitest::screenshot("update_dialog_downloading");
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(lines(dlg).join('/').toStdString(), "开始更新/a.bin/b.bin/更新成功！");
    EXPECT_EQ(dlg.progressBar()->value(), 100);
    EXPECT_EQ(m_install->readFile("a.bin.update"), "first");
    // Handed to updater, which records it once the files are installed.
    EXPECT_EQ(pendingVersion(), "1.0.1");
    EXPECT_EQ(version(), "1.0.0");
}

TEST_F(UpdateDlgGuiTest, FailureShowsItAndLeavesNothing) {
    m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::NotFound);
    CUpdateDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(lines(dlg).join('/').toStdString(), "开始更新/a.bin/b.bin/更新失败！");
    EXPECT_TRUE(noUpdateFiles());
    EXPECT_EQ(version(), "1.0.0");
}

TEST_F(UpdateDlgGuiTest, CloseBoxAndEscapeStopTheDownloadAndLeaveNothing) {
    const struct {
        const char* way;
        std::function<void(CUpdateDlg&)> close;
    } ways[] = {
        {"close box", [](CUpdateDlg& dlg) { dlg.close(); }},
        {"Escape",
         [](CUpdateDlg& dlg) {
             guitest::key("Escape");
             (void)dlg;
         }},
    };
    for (const auto& way : ways) {
        if (!UpdateInfo::get().fileCount()) {
            ASSERT_TRUE(CheckForUpdate(UrlConfig::get().updateUrl()));
        }
        m_origin.setBehaviour("/upd/1.0.1/b.bin", Behaviour::Stall, 1);
        CUpdateDlg dlg;
        QTimer::singleShot(0, [&] {
            // The second transfer hangs half way; the user gives up.
            guitest::waitFor(
                [&] { return m_install->exists("b.bin.update") && lines(dlg).size() == 3; });
            dlg.activateWindow();
            guitest::settle();
            way.close(dlg);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << way.way;
        EXPECT_TRUE(noUpdateFiles()) << way.way;
        EXPECT_EQ(version(), "1.0.0") << way.way;
        // Nothing of the worker's end reached the dialog after it closed.
        EXPECT_EQ(lines(dlg).join('/').toStdString(), "开始更新/a.bin/b.bin") << way.way;
    }
}

}  // namespace
