/*
 * Implements the frameless game window. The constructor loads the frame, icon, pointer and sprite
 * pictures, builds one windowless button per caption-button entry, and connects the WindowShell
 * signals and the F5 and Alt+F4 shortcuts. All geometry comes from the layout functions
 * (CaptionButtonRect, PageRect, FrameSlices, FrameEdgesAt, FramePointerAt) through ToQRect and
 * ToLayout. m_placement carries the maximised or restored rectangle between showEvent,
 * ToggleMaximise and the return from the task bar. The close button, Alt+F4, the shell's quit
 * request and the window manager's close all lead to CloseWithConfirmation, whose done() also ends
 * the bridge grant taken in SetPages.
 */
#include "loader/ui/main_game_dlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWindow>

#include "common/general.h"
#include "loader/ui/confirm_box.h"
#include "loader/ui/global_hot_key.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/modal_run.h"
#include "loader/ui/resource_image.h"
#include "loader/ui/resource_bridge.h"
#include "loader/ui/window_shell.h"
#include "platform/env.h"

namespace {

// Channel of the log line SetPages writes when the bridge refuses a grant.
const char kLogChannel[] = "loader";
const char* const kCloseQuestion = "正在游戏中，是否确认退出游戏《Kestavar》，进入选服页面？";

QRect ToQRect(const LayoutRect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

LayoutRect ToLayout(const QRect& rect) {
    return LayoutRect{rect.x(), rect.y(), rect.width(), rect.height()};
}

// The sprites in the order of their indices in the button table.
const char* const kSpriteNames[] = {"game_trim.png",     "game_menu.png",     "game_hide.png",
                                    "game_minimise.png", "game_maximise.png", "game_close.png"};

}  // namespace

// m_pBrowser is created in the initialiser list, so SetInGame and SetHost below reach an existing
// control.
CMainGameDlg::CMainGameDlg(IResourceBridge* pBridge, QWidget* pParent)
    : QDialog(pParent, Qt::Window | Qt::FramelessWindowHint),
      m_pBrowser(new CHtmlCtrl(false, this)),
      m_frame(LoadResourceImage(QStringLiteral("game_frame.png"))),
      m_icon(LoadResourceImage(QStringLiteral("app_icon.png"))) {
    m_pBridge = pBridge;
    setObjectName(QStringLiteral("mainGameDlg"));
    setWindowTitle(QStringLiteral("Kestavar"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pBrowser->SetInGame(true);
    m_pBrowser->SetHost(this);
    if (!m_icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(m_icon)));
    // The pointer's tip is its picture's pixel (1, 1).
    const QImage cursorImage = LoadResourceImage(QStringLiteral("game_cursor.png"));
    // A missing pointer picture falls back to the plain arrow rather than an empty cursor.
    m_gameCursor = cursorImage.isNull() ? QCursor(Qt::ArrowCursor)
                                        : QCursor(QPixmap::fromImage(cursorImage), 1, 1);
    setCursor(m_gameCursor);

    // Fills the sprite vector completely before any button exists; the buttons below keep
    // addresses of its elements, so it must not grow afterwards.
    for (const char* pszName : kSpriteNames) {
        m_vecSprites.push_back(LoadResourceImage(QString::fromLatin1(pszName)));
    }
    // Each button gets the address of its sprite by spriteIndex, which must stay within the six
    // entries of kSpriteNames. Its rectangle uses the width at construction; placeChildren moves
    // it again on every resize.
    for (const CaptionButtonInfo& info : CaptionButtons()) {
        CDUIButton& button = m_mapButtons[info.command];
        button.Setup(nullptr, ToQRect(CaptionButtonRect(info.command, width())), this,
                     &m_vecSprites[static_cast<std::size_t>(info.spriteIndex)], 3, info.command);
    }

    // The tray with its menu and F9 from anywhere on the desktop; F5 and
    // Alt+F4 only while this window is active (the page and its children
    // included).
    m_pShell = new WindowShell(windowIcon(), this);
    // Hide and show requests from the shell (F9, tray) arrive as ShellCommand values and are
    // carried out by apply().
    connect(m_pShell, &WindowShell::commanded, this, [this](ShellCommand c) { apply(c); });
    connect(m_pShell, &WindowShell::refreshRequested, this, [this] { BackToSelection(); });
    // The game page could load nothing more after the browser's clearing.
    connect(m_pShell, &WindowShell::browserCleared, this, [this] { m_pBrowser->Refresh(); });
    connect(m_pShell, &WindowShell::quitRequested, this, [this] { CloseWithConfirmation(); });
    // Window-context shortcuts fire only while this window is active, so F5 in another program
    // stays that program's own.
    auto* pRefresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    pRefresh->setContext(Qt::WindowShortcut);
    connect(pRefresh, &QShortcut::activated, this, [this] { BackToSelection(); });
    auto* pClose = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    pClose->setContext(Qt::WindowShortcut);
    connect(pClose, &QShortcut::activated, this, [this] { CloseWithConfirmation(); });
}

CMainGameDlg::~CMainGameDlg() {
    // Releases the grant when the window is destroyed without done(); endGrant does nothing the
    // second time.
    endGrant();
}

bool CMainGameDlg::hotKeyRegistered() const {
    return m_pShell->hotKey()->registered();
}

bool CMainGameDlg::isHiddenByUser() const {
    return m_pShell->state().hidden();
}

QSystemTrayIcon* CMainGameDlg::trayIcon() const {
    return m_pShell->trayIcon();
}

QMenu* CMainGameDlg::trayMenu() const {
    return m_pShell->trayMenu();
}

void CMainGameDlg::SetPages(const QString& strGameUrl, const QString& strSelectionUrl) {
    m_strGameUrl = strGameUrl;
    m_strSelectionUrl = strSelectionUrl;
    // The game page may use the resource bridge when the page that held the
    // link may (the browser ignored links of any other page already).
    if (m_pBridge) {
        // m_bGranted only ever turns true here, and only when the bridge accepts the pair of
        // selection page and game page.
        if (m_pBridge->grant(strSelectionUrl.toStdString(), strGameUrl.toStdString())) {
            m_bGranted = true;
        } else {
            general::outputstring(
                kLogChannel, "game page %s without the resource bridge: %s may not use it",
                strGameUrl.toUtf8().constData(), strSelectionUrl.toUtf8().constData());
        }
    }
    // The game page is opened whether or not the grant was given.
    m_pBrowser->OpenUrl(strGameUrl);
}

void CMainGameDlg::done(int nResult) {
    // The grant is released before QDialog::done ends the modal run.
    endGrant();
    QDialog::done(nResult);
}

void CMainGameDlg::endGrant() {
    // The grant of a client link lasts as long as its game window.
    if (!m_bGranted) return;
    // Clearing the flag first makes repeated calls, from done() and then the destructor, release
    // the grant once.
    m_bGranted = false;
    if (m_pBridge) m_pBridge->endGrant();
}

int CMainGameDlg::DoModal() {
    return RunUntilFinished(*this);
}

void CMainGameDlg::LoadGamePage(const QString& strGameUrl, const QString& strPageUrl) {
    // A client link inside the game page makes the page that held it the new selection page, so F5
    // later returns there.
    SetPages(strGameUrl, strPageUrl);
}

// ---- Placement --------------------------------------------------------------

LayoutRect CMainGameDlg::workArea() const {
    // Falls back from the window's screen to the primary screen, and to a fixed 1024×768 rectangle
    // at the origin when there is no screen at all.
    QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    return ToLayout(pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1024, 768));
}

void CMainGameDlg::moveTo(const LayoutRect& rect) {
    setGeometry(ToQRect(rect));
}

void CMainGameDlg::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    // Placement runs on the first show only; later shows, such as after F9, keep the current
    // geometry.
    if (m_bPlaced) return;
    // The first show: maximised to the work area, the centred rectangle
    // kept for the first restore.
    m_bPlaced = true;
    // The initial placement records the rectangle for the first restore, then the window is moved
    // to the maximised rectangle.
    m_placement = GameWindowPlacement::initial(workArea());
    moveTo(MaximisedRect(workArea()));
}

void CMainGameDlg::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    placeChildren();
}

void CMainGameDlg::placeChildren() {
    m_pBrowser->setGeometry(ToQRect(PageRect(width(), height())));
    // The buttons' rectangles depend on the window width, so each resize moves every button.
    for (auto& [nCommand, button] : m_mapButtons) {
        button.MoveTo(ToQRect(CaptionButtonRect(nCommand, width())));
    }
    // Rounded corners.
    QPainterPath path;
    // Masks the window to a rectangle with corners of radius 3, taken as a polygon, so the corner
    // pixels outside it are cut away.
    path.addRoundedRect(QRectF(0, 0, width(), height()), 3, 3);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    update();
}

void CMainGameDlg::changeEvent(QEvent* pEvent) {
    QDialog::changeEvent(pEvent);
    // Reacts only to a return from a minimise started by Minimise(); other state changes leave the
    // geometry alone.
    if (pEvent->type() == QEvent::WindowStateChange && m_bMinimised &&
        !(windowState() & Qt::WindowMinimized)) {
        // Back from the task bar: where it was, maximised or restored.
        m_bMinimised = false;
        moveTo(m_placement.afterUnminimise(workArea()));
    }
    if (pEvent->type() == QEvent::ActivationChange) update();
}

// ---- Painting ---------------------------------------------------------------

void CMainGameDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a frame picture nothing is painted, not even the icon, title or buttons.
    if (m_frame.isNull()) return;
    for (const FrameSlice& slice :
         FrameSlices(width(), height(), m_frame.width(), m_frame.height())) {
        painter.drawImage(ToQRect(slice.dest), m_frame, ToQRect(slice.source));
    }
    // With the icon, it is drawn 19 px square (16*12/10 in integers) at (10, 3) and the title
    // starts at x = 42, y = 8. Without it, the title starts at x = 10, y = 5.
    int x = 10, y = 5;
    const int nIcon = 16;
    if (!m_icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(10, 3, nIcon * 12 / 10, nIcon * 12 / 10), m_icon);
        x += 2 * nIcon;
        y += 3;
    }
    if (!m_pBrowser->title().isEmpty()) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The title box is half the window wide, starts 3 px above y and reaches to the bottom of
        // the caption band.
        painter.drawText(QRect(x, y - 3, width() / 2, kCaptionHeight - y),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_pBrowser->title());
    }
    for (auto& [nCommand, button] : m_mapButtons) button.Draw(painter);
}

// ---- Mouse ------------------------------------------------------------------

Qt::Edges CMainGameDlg::edgesAt(const QPoint& point) const {
    // The maximised flag goes to the layout with the point, which decides where the sizing borders
    // are; the bit mask is then mapped onto Qt::Edges.
    const unsigned frameEdges =
        FrameEdgesAt(point.x(), point.y(), width(), height(), m_placement.maximised);
    Qt::Edges edges;
    if (frameEdges & kLeftEdge) edges |= Qt::LeftEdge;
    if (frameEdges & kRightEdge) edges |= Qt::RightEdge;
    if (frameEdges & kTopEdge) edges |= Qt::TopEdge;
    if (frameEdges & kBottomEdge) edges |= Qt::BottomEdge;
    return edges;
}

void CMainGameDlg::setHovered(int nCommand) {
    // An unchanged hover costs nothing. The count checks keep -1 and unknown ids from inserting
    // new buttons through operator[].
    if (nCommand == m_nHoveredButton) return;
    if (m_mapButtons.count(m_nHoveredButton)) m_mapButtons[m_nHoveredButton].Leave();
    if (m_mapButtons.count(nCommand)) m_mapButtons[nCommand].Hover();
    m_nHoveredButton = nCommand;
    // Only the caption band is repainted.
    update(0, 0, width(), kCaptionHeight);
}

void CMainGameDlg::mouseMoveEvent(QMouseEvent* pEvent) {
    const QPoint point = pEvent->position().toPoint();
    const std::optional<int> button = CaptionButtonAt(point.x(), point.y(), width());
    setHovered(button ? *button : -1);
    switch (FramePointerAt(point.x(), point.y(), width(), height(), m_placement.maximised)) {
        case FramePointer::Game: setCursor(m_gameCursor); break;
        case FramePointer::SizeHorizontal: setCursor(Qt::SizeHorCursor); break;
        case FramePointer::SizeVertical: setCursor(Qt::SizeVerCursor); break;
        case FramePointer::SizeDiagonal: setCursor(Qt::SizeFDiagCursor); break;
        case FramePointer::SizeAntiDiagonal: setCursor(Qt::SizeBDiagCursor); break;
    }
}

// A press on a button only records it; the command runs on release.
void CMainGameDlg::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) return;  // no system menu
    const QPoint point = pEvent->position().toPoint();
    if (const std::optional<int> button = CaptionButtonAt(point.x(), point.y(), width())) {
        m_nPressedButton = *button;
        m_mapButtons[*button].Press();
        update(0, 0, width(), kCaptionHeight);
        return;
    }
    const Qt::Edges edges = edgesAt(point);
    // Borders take precedence over the caption. The caption drags only when the window is not
    // maximised, and neither happens while no native window exists.
    if (edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
    } else if (point.y() < kCaptionHeight && windowHandle() && !m_placement.maximised) {
        windowHandle()->startSystemMove();
    }
}

void CMainGameDlg::mouseReleaseEvent(QMouseEvent* pEvent) {
    // Releases that follow no button press are ignored. m_nPressedButton is reset before anything
    // else so a command that opens a box cannot see a stale press.
    if (pEvent->button() != Qt::LeftButton || m_nPressedButton < 0) return;
    const int nPressed = m_nPressedButton;
    m_nPressedButton = -1;
    CDUIButton& button = m_mapButtons[nPressed];
    const bool bWasPressed = button.pressed();
    button.Leave();
    // After the release the button shows hover again only if the pointer is still over it.
    if (button.HitTest(pEvent->position().toPoint())) button.Hover();
    update(0, 0, width(), kCaptionHeight);
    const QPoint point = pEvent->position().toPoint();
    // The command runs only when the release falls on the same button. Dragging off a button
    // cancels it, since an empty optional never equals nPressed.
    if (bWasPressed && CaptionButtonAt(point.x(), point.y(), width()) == nPressed) {
        runCommand(nPressed);
    }
}

void CMainGameDlg::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    const QPoint point = pEvent->position().toPoint();
    // A double click on the caption band outside the buttons toggles maximise.
    if (pEvent->button() == Qt::LeftButton && point.y() < kCaptionHeight &&
        !CaptionButtonAt(point.x(), point.y(), width())) {
        ToggleMaximise();
    }
}

void CMainGameDlg::leaveEvent(QEvent* pEvent) {
    QDialog::leaveEvent(pEvent);
    setHovered(-1);
}

bool CMainGameDlg::event(QEvent* pEvent) {
    // A click on a windowless button posts its command.
    if (pEvent->type() == DuiCommandEvent::eventType()) {
        // The buttons were set up with this window as receiver and their command as id, so their
        // posted clicks arrive here.
        runCommand(static_cast<DuiCommandEvent*>(pEvent)->commandId());
        return true;
    }
    return QDialog::event(pEvent);
}

void CMainGameDlg::keyPressEvent(QKeyEvent* pEvent) {
    // Enter and Escape belong to the game, never to the dialog.
    pEvent->ignore();
}

void CMainGameDlg::closeEvent(QCloseEvent* pEvent) {
    // The window manager's or task bar's close goes through the
    // confirmation like the close button.
    pEvent->ignore();
    QMetaObject::invokeMethod(
        this, [this] { CloseWithConfirmation(); }, Qt::QueuedConnection);
}

// ---- Commands ---------------------------------------------------------------

void CMainGameDlg::runCommand(int nCommand) {
    // Unknown command ids are ignored.
    switch (nCommand) {
        case kCloseCommand: CloseWithConfirmation(); break;
        case kMaximiseCommand: ToggleMaximise(); break;
        case kMinimiseCommand: Minimise(); break;
        case kHideCommand: ToggleHidden(); break;
        case kTrayMenuCommand: ShowTrayMenu(); break;
        case kTrimMemoryCommand: TrimMemory(); break;
        default: break;
    }
}

void CMainGameDlg::CloseWithConfirmation() {
    // runBox may refuse to run the lambda while another box is open; bClose then stays false and
    // the window stays.
    bool bClose = false;
    m_pShell->runBox([&] {
        ConfirmBox box(QString::fromUtf8(kCloseQuestion), this);
        box.setObjectName(QStringLiteral("closeConfirmation"));
        // Only Ok closes. Cancel, or dismissing the box any other way, leaves everything as it
        // was.
        bClose = box.exec() == QMessageBox::Ok;
    });
    if (bClose) done(QDialog::Accepted);
}

void CMainGameDlg::ToggleMaximise() {
    // The current geometry goes to the placement, so a restore returns to the rectangle the window
    // last had, including one it was moved to.
    moveTo(m_placement.toggle(ToLayout(geometry()), workArea()));
    setHovered(-1);
    m_bMinimised = false;
}

void CMainGameDlg::Minimise() {
    // The flag is set before showMinimized so that changeEvent and apply() recognise the later
    // return and restore the placement.
    m_bMinimised = true;
    setHovered(-1);
    showMinimized();
}

void CMainGameDlg::ToggleHidden() {
    m_pShell->toggle();
}

void CMainGameDlg::apply(ShellCommand command) {
    switch (command) {
        case ShellCommand::None: return;
        case ShellCommand::Hide: hide(); return;
        case ShellCommand::Show:
            show();
            // A window shown again after being minimised gets its normal state and the placement
            // it had before the task bar.
            if (m_bMinimised) {
                // Where it was before the task bar, maximised or restored.
                showNormal();
                m_bMinimised = false;
                moveTo(m_placement.afterUnminimise(workArea()));
            }
            raise();
            activateWindow();
            return;
    }
}

void CMainGameDlg::ShowTrayMenu() {
    m_pShell->popupMenu();
}

void CMainGameDlg::TrimMemory() {
    platform::Env::get().releaseFreeMemory();
}

void CMainGameDlg::BackToSelection() {
    // With an empty selection URL, F5 and the tray's refresh do nothing.
    if (!m_strSelectionUrl.isEmpty()) m_pBrowser->OpenUrl(m_strSelectionUrl);
}

void CMainGameDlg::RunClearCache() {
    m_pShell->runClearCache();
}

void CMainGameDlg::OpenHostsFile() {
    m_pShell->openHosts();
}

void CMainGameDlg::ShowFromTray() {
    m_pShell->showFromTray();
}
