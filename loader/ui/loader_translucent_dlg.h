#pragma once
// CLoaderTranslucentDlg: the launcher. The launcher picture with its
// companion (CLoaderStandardDlg: six buttons and the launcher page), a tray
// icon with its menu and F9 system-wide to hide and show (WindowShell), F5
// to refresh the page. Enter, Escape, Alt+F4 and the window manager's close
// end nothing: only the close button and the tray's "退出", each after
// confirmation.
// A client link of the launcher page runs the game window (RunGame).
#include <QString>

#include "loader/ui/game_host.h"
#include "loader/ui/translucent_dialog.h"
#include "loader/ui/window_shell.h"

class CLoaderStandardDlg;
class IResourceBridge;

class CLoaderTranslucentDlg : public CTranslucentDialog, public IGameHost {
    Q_OBJECT
public:
    // `pBridge`: the resource bridge its pages and its game window use
    // (null: none).
    explicit CLoaderTranslucentDlg(IResourceBridge* pBridge = nullptr, QWidget* pParent = nullptr);
    ~CLoaderTranslucentDlg() override;

    // Has the launcher's pictures (its own and its companion's) decoded
    // meanwhile, for a launcher made later (loader/ui/resource_image.h).
    static void PreloadPictures();

    // Runs the launcher until it is ended (hiding it ends nothing).
    int DoModal();
    // Ends the launcher (after a confirmed quit, or a stop request).
    void EndLauncher();
    // Asks "正在游戏中…？"; ends the launcher when confirmed. Does nothing
    // while another box of the launcher is open.
    void ConfirmQuit();
    // F9 and the tray's "隐藏/显示".
    void ToggleHidden();

    void RunGame(const QString& strGameUrl, const QString& strPageUrl) override;
    bool GameRunning() const override { return state().playing(); }
    IResourceBridge* Bridge() const override { return m_pBridge; }

    CLoaderStandardDlg* standard() const;
    QSystemTrayIcon* trayIcon() const { return m_pShell->trayIcon(); }
    QMenu* trayMenu() const { return m_pShell->trayMenu(); }
    GlobalHotKey* hotKey() const { return m_pShell->hotKey(); }
    const ShellState& state() const { return m_pShell->state(); }

public slots:
    void accept() override {}
    void reject() override {}

protected:
    CStandardDialog* MakeCompanionDialog() override;
    void SetupTranslucentChildren() override {}
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void apply(ShellCommand command);

    WindowShell* m_pShell = nullptr;
    IResourceBridge* m_pBridge = nullptr;
};
