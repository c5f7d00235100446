#pragma once
// CMainGameDlg: the window the game is played in. A frameless window that
// paints its own frame from the frame picture's slices, with the caption
// icon and title and six windowless caption buttons (close, maximise or
// restore, minimise, hide, tray menu, memory trim); it drags by the caption
// band and resizes by its borders. The game page fills the rest
// (CHtmlCtrl in game mode: a client link inside it switches the game page).
//
// It starts maximised to the desktop's work area, with a tray icon and menu
// of its own (WindowShell, as the launcher's). F9 hides and shows it from
// anywhere on the desktop; F5 (back to the server-selection page) and
// Alt+F4 (close, after confirmation) act while it is the active window. A close request from the
// window manager goes through the same confirmation. Hot keys and tray entries never open a second
// box over an open one. Enter and Escape reach the game page.
//
// The launcher runs it modally (DoModal) and shows itself again when it ends.
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <map>
#include <vector>

#include "loader/layout/game_window_layout.h"
#include "loader/layout/shell_state.h"
#include "loader/ui/dui_button.h"
#include "loader/ui/game_host.h"

class CHtmlCtrl;
class IResourceBridge;
class QMenu;
class QSystemTrayIcon;
class WindowShell;

class CMainGameDlg : public QDialog, public IGameHost {
    Q_OBJECT
public:
    // `pBridge`: the resource bridge its game page is granted (null: none).
    explicit CMainGameDlg(IResourceBridge* pBridge = nullptr, QWidget* pParent = nullptr);
    ~CMainGameDlg() override;

    // The game page to show and the page that held the client link (the
    // server-selection page F5 goes back to). Before DoModal().
    void SetPages(const QString& strGameUrl, const QString& strSelectionUrl);
    // Shows the window and runs until it is closed (hiding it by F9 ends
    // nothing, unlike exec()).
    int DoModal();

    // A client link followed inside the game window: another game page.
    void LoadGamePage(const QString& strGameUrl, const QString& strPageUrl) override;
    bool GameRunning() const override { return true; }
    IResourceBridge* Bridge() const override { return m_pBridge; }

    // The commands of the caption buttons, the hot keys and the tray menu.
    void CloseWithConfirmation();
    void ToggleMaximise();
    void Minimise();
    void ToggleHidden();
    void ShowTrayMenu();
    void TrimMemory();
    void BackToSelection();
    void RunClearCache();
    void OpenHostsFile();
    void ShowFromTray();

    CHtmlCtrl* browser() const { return m_pBrowser; }
    QSystemTrayIcon* trayIcon() const;
    QMenu* trayMenu() const;
    QString gameUrl() const { return m_strGameUrl; }
    QString selectionUrl() const { return m_strSelectionUrl; }
    bool isHiddenByUser() const;
    bool isMaximisedToWorkArea() const { return m_placement.maximised; }
    bool hotKeyRegistered() const;
    const QCursor& gameCursor() const { return m_gameCursor; }

protected:
    void showEvent(QShowEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

public slots:
    // Escape never ends the game window.
    void reject() override {}
    // Ends the window; the resource bridge's grant of its page ends with it.
    void done(int nResult) override;

private:
    void runCommand(int nCommand);
    void endGrant();
    void setHovered(int nCommand);
    void placeChildren();
    LayoutRect workArea() const;
    void moveTo(const LayoutRect& rect);
    Qt::Edges edgesAt(const QPoint& point) const;
    void apply(ShellCommand command);

    CHtmlCtrl* m_pBrowser;
    QImage m_frame;
    QImage m_icon;
    std::vector<QImage> m_vecSprites;
    std::map<int, CDUIButton> m_mapButtons;
    WindowShell* m_pShell = nullptr;

    QString m_strGameUrl;
    QString m_strSelectionUrl;
    GameWindowPlacement m_placement;
    bool m_bPlaced = false;
    bool m_bMinimised = false;
    IResourceBridge* m_pBridge = nullptr;
    bool m_bGranted = false;  // this window's page holds the bridge's grant
    // The window's own pointer over its frame (the page sets its own).
    QCursor m_gameCursor;
    int m_nHoveredButton = -1;
    int m_nPressedButton = -1;
};
