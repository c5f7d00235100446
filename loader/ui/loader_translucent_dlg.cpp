/*
 * Runs the launcher window: a picture-shaped translucent dialog whose companion,
 * CLoaderStandardDlg, carries the controls and the page. A WindowShell holds visibility, the tray
 * and the game or box state; its commands arrive in apply, and its refresh and quit requests go to
 * the companion or to ConfirmQuit. The launcher ends through EndLauncher, which ConfirmQuit calls
 * after an OK answer, while closeEvent refuses every other close. RunGame hides both windows, runs
 * the game dialog modally, then shows them again with the companion on top.
 */
#include "loader/ui/loader_translucent_dlg.h"

#include <QCloseEvent>
#include <QShortcut>

#include "loader/ui/confirm_box.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/main_game_dlg.h"
#include "loader/ui/modal_run.h"
#include "loader/ui/resource_image.h"

namespace {

const char kQuitQuestion[] = "正在游戏中，是否确认退出游戏《Kestavar》？";
const char kPicture[] = "launcher.png";
const char kIcon[] = "app_icon.png";

}  // namespace

CLoaderTranslucentDlg::CLoaderTranslucentDlg(IResourceBridge* pBridge, QWidget* pParent)
    : CTranslucentDialog(QString::fromLatin1(kPicture), pParent), m_pBridge(pBridge) {
    setWindowTitle(QStringLiteral("Kestavar极速登录器"));
    QIcon icon(QPixmap::fromImage(LoadResourceImage(QString::fromLatin1(kIcon))));
    setWindowIcon(icon);

    // The companion first: its page starts loading (the browser's page
    // process starts meanwhile) while the tray icon and the hot key are set up.
    ensureCreated();
    // The shell is built only after the companion exists, so its connections and the ones below
    // can reach standard().
    m_pShell = new WindowShell(icon, this);
    connect(m_pShell, &WindowShell::commanded, this, [this](ShellCommand c) { apply(c); });
    connect(m_pShell, &WindowShell::refreshRequested, this, [this] {
        if (standard()) standard()->RefreshContent();
    });
    // The page shown could load nothing more after the browser's clearing.
    connect(m_pShell, &WindowShell::browserCleared, this, [this] {
        if (standard()) standard()->RefreshContent();
    });
    connect(m_pShell, &WindowShell::quitRequested, this, [this] { ConfirmQuit(); });

    // F5 on either window refreshes the page.
    auto* pRefresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Application-wide, so F5 also works while the companion window has focus.
    pRefresh->setContext(Qt::ApplicationShortcut);
    connect(pRefresh, &QShortcut::activated, this, [this] {
        // F5 does nothing while the shell's state does not allow a refresh.
        if (standard() && state().allows(ShellEntry::Refresh)) standard()->RefreshContent();
    });

    if (standard()) {
        connect(standard(), &CLoaderStandardDlg::quitRequested, this, [this] { ConfirmQuit(); });
        standard()->browser()->SetHost(this);
    }
}

CLoaderTranslucentDlg::~CLoaderTranslucentDlg() = default;

void CLoaderTranslucentDlg::PreloadPictures() {
    PreloadResourceImages(QStringList{QString::fromLatin1(kPicture), QString::fromLatin1(kIcon)} +
                          CLoaderStandardDlg::PictureNames());
}

CStandardDialog* CLoaderTranslucentDlg::MakeCompanionDialog() {
    return new CLoaderStandardDlg(this);
}

CLoaderStandardDlg* CLoaderTranslucentDlg::standard() const {
    // The cast holds because MakeCompanionDialog always creates a CLoaderStandardDlg.
    return static_cast<CLoaderStandardDlg*>(companion());
}

int CLoaderTranslucentDlg::DoModal() {
    return RunUntilFinished(*this);
}

void CLoaderTranslucentDlg::EndLauncher() {
    done(QDialog::Accepted);
}

void CLoaderTranslucentDlg::ConfirmQuit() {
    // Starts as Cancel, so only an explicit Ok from the box ends the launcher.
    int nAnswer = QMessageBox::Cancel;
    m_pShell->runBox([&] {
        // The box is parented to the launcher only while it is visible; while hidden, it stands
        // alone.
        ConfirmBox box(QString::fromUtf8(kQuitQuestion), isVisible() ? this : nullptr);
        box.setObjectName(QStringLiteral("quitConfirmation"));
        nAnswer = box.exec();
    });
    if (nAnswer == QMessageBox::Ok) EndLauncher();
}

void CLoaderTranslucentDlg::ToggleHidden() {
    m_pShell->toggle();
}

void CLoaderTranslucentDlg::apply(ShellCommand command) {
    switch (command) {
        case ShellCommand::None: return;
        case ShellCommand::Hide:
            hide();
            // The companion is a separate window and must be hidden with the picture.
            if (companion()) companion()->hide();
            return;
        case ShellCommand::Show:
            showNormal();
            raise();
            activateWindow();
            // The companion goes on top of the picture again.
            if (companion()) companion()->ShowCompanion(false);
            return;
    }
}

void CLoaderTranslucentDlg::closeEvent(QCloseEvent* pEvent) {
    // Alt+F4, the window manager, the companion: only the close button and
    // the tray's "退出" end the launcher.
    pEvent->ignore();
}

void CLoaderTranslucentDlg::RunGame(const QString& strGameUrl, const QString& strPageUrl) {
    // No second game while one is running or while a box is open.
    if (state().playing() || state().boxOpen()) return;
    m_pShell->beginGame();
    hide();
    if (standard()) {
        standard()->StepBackContent();
        standard()->hide();
    }

    {
        // Scoped so the game dialog is destroyed before the shell leaves the game state.
        CMainGameDlg game(m_pBridge);
        game.SetPages(strGameUrl, strPageUrl);
        game.DoModal();
    }

    m_pShell->endGame();
    // Shown without raising; the explicit raise below then puts it over the picture.
    if (companion()) companion()->ShowCompanion(false);
    showNormal();
    // Shown last, the picture would cover its companion.
    if (companion()) companion()->raise();
}
