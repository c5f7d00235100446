#include "loader/ui/loader_translucent_dlg.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QUrl>

#include "common/general.h"
#include "loader/ui/clear_buffer_dlg.h"
#include "loader/ui/confirm_box.h"
#include "loader/ui/main_game_dlg.h"
#include "loader/ui/modal_run.h"
#include "loader/ui/global_hot_key.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/resource_image.h"

namespace {

const unsigned long kKeySymF9 = 0xFFC6;
const char kQuitQuestion[] = "正在游戏中，是否确认退出游戏《Kestavar》？";
const char kHostsFile[] = "/etc/hosts";

}  // namespace

CLoaderTranslucentDlg::CLoaderTranslucentDlg(QWidget* pParent)
    : CTranslucentDialog(QStringLiteral("launcher.png"), pParent),
      m_pTray(new QSystemTrayIcon(this)),
      m_pTrayMenu(new QMenu(this)),
      m_pHotKey(new GlobalHotKey(kKeySymF9, this)) {
    setWindowTitle(QStringLiteral("Kestavar极速登录器"));
    QIcon icon(QPixmap::fromImage(LoadResourceImage(QStringLiteral("app_icon.png"))));
    setWindowIcon(icon);

    m_pTrayMenu->setTitle(QStringLiteral("托盘菜单"));
    m_pTrayMenu->addAction(QStringLiteral("刷新\tF5"), this, [this] {
        if (standard()) standard()->RefreshContent();
    });
    m_pTrayMenu->addAction(QStringLiteral("隐藏/显示\tF9"), this, [this] { ToggleHidden(); });
    m_pTrayMenu->addAction(QStringLiteral("清理缓存"), this, [this] { runClearCache(); });
    m_pTrayMenu->addAction(QStringLiteral("打开HOSTS"), this, [this] { openHosts(); });
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(QStringLiteral("退出"), this, [this] { ConfirmQuit(); });
    m_pTray->setIcon(icon);
    m_pTray->setToolTip(QStringLiteral("启动《Kestavar》"));
    m_pTray->setContextMenu(m_pTrayMenu);
    connect(m_pTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(int(reason)); });
    m_pTray->show();

    // A failed grab (another program holds F9) leaves F9 doing nothing.
    connect(m_pHotKey, &GlobalHotKey::activated, this, [this] { ToggleHidden(); });
    if (!m_pHotKey->Register()) general::outputstring("loader", "F9 could not be grabbed");

    // F5 on either window refreshes the page.
    auto* pRefresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    pRefresh->setContext(Qt::ApplicationShortcut);
    connect(pRefresh, &QShortcut::activated, this, [this] {
        if (standard() && !m_state.playing()) standard()->RefreshContent();
    });

    ensureCreated();
}

CLoaderTranslucentDlg::~CLoaderTranslucentDlg() {
    m_pHotKey->Unregister();
    m_pTray->hide();
}

CStandardDialog* CLoaderTranslucentDlg::MakeCompanionDialog() {
    return new CLoaderStandardDlg(this);
}

CLoaderStandardDlg* CLoaderTranslucentDlg::standard() const {
    return static_cast<CLoaderStandardDlg*>(companion());
}

int CLoaderTranslucentDlg::DoModal() {
    return RunUntilFinished(*this);
}

void CLoaderTranslucentDlg::EndLauncher() {
    done(QDialog::Accepted);
}

void CLoaderTranslucentDlg::ConfirmQuit() {
    if (!m_state.beginModal()) return;
    CConfirmBox box(QString::fromUtf8(kQuitQuestion), isVisible() ? this : nullptr);
    box.setObjectName(QStringLiteral("quitConfirmation"));
    int nAnswer = box.exec();
    m_state.endModal();
    if (nAnswer == QMessageBox::Ok) EndLauncher();
}

void CLoaderTranslucentDlg::ToggleHidden() {
    apply(m_state.toggle());
}

void CLoaderTranslucentDlg::apply(LauncherCommand command) {
    switch (command) {
        case LauncherCommand::None: return;
        case LauncherCommand::HideBoth:
            hide();
            if (companion()) companion()->hide();
            return;
        case LauncherCommand::ShowBoth:
            showNormal();
            raise();
            activateWindow();
            // The companion goes on top of the picture again.
            if (companion()) companion()->ShowCompanion(false);
            return;
    }
}

void CLoaderTranslucentDlg::onTrayActivated(int nReason) {
    // The menu of the right button is the tray's context menu.
    if (nReason == QSystemTrayIcon::DoubleClick) apply(m_state.trayActivated());
}

void CLoaderTranslucentDlg::runClearCache() {
    if (!m_state.beginModal()) return;
    bool bBrowserCleared = false;
    {
        CClearBufferDlg dialog;  // without parent
        dialog.exec();
        bBrowserCleared = dialog.BrowserCleared();
    }
    m_state.endModal();
    // The page shown could load nothing more after the browser's clearing.
    if (bBrowserCleared && standard()) standard()->RefreshContent();
}

void CLoaderTranslucentDlg::openHosts() {
    if (!m_state.beginModal()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLatin1(kHostsFile)));
    m_state.endModal();
}

void CLoaderTranslucentDlg::closeEvent(QCloseEvent* pEvent) {
    // Alt+F4, the window manager, the companion: only the close button and
    // the tray's "退出" end the launcher.
    pEvent->ignore();
}

void CLoaderTranslucentDlg::RunGame(const QString& strGameUrl, const QString& strPageUrl) {
    if (m_state.playing() || m_state.modalOpen()) return;
    m_state.beginGame();
    hide();
    if (standard()) {
        standard()->StepBackContent();
        standard()->hide();
    }
    m_pTray->hide();
    m_pHotKey->Unregister();

    {
        CMainGameDlg game;
        game.SetPages(strGameUrl, strPageUrl);
        game.DoModal();
    }

    m_state.endGame();
    if (companion()) companion()->ShowCompanion(false);
    showNormal();
    // Shown last, the picture would cover its companion.
    if (companion()) companion()->raise();
    m_pTray->show();
    m_pHotKey->Register();
}
