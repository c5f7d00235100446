/*
 * Builds the launcher's companion: six bitmap buttons and an embedded page, placed from a fixed
 * template in dialog units and scaled to the owner's shown size. The constructor creates the
 * controls once and calls layoutControls, which can run again whenever the owner's size or scale
 * changes. Clicks go through onButton, which either signals a quit, minimises the owner, or opens
 * a configured page in the desktop's browser after a navigation check. Enter, Escape, accept and
 * reject do nothing, so the companion never closes itself.
 */
#include "loader/ui/loader_standard_dlg.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

#include "common/general.h"
#include "loader/layout/dialog_units.h"
#include "loader/browser/navigation_rule.h"
#include "loader/browser/page_url.h"
#include "loader/ui/bmp_button.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/resource_image.h"
#include "loader/ui/translucent_dialog.h"
#include "loader/startup/url_config.h"

namespace {

// The launcher's companion template, in dialog units.
const int kTemplateWidth = 857;
const int kTemplateHeight = 450;
// Left, top, width and height of the page in template units; at scale 1 the GUI test expects 328
// and 436 to become 503 and 668 pixels.
const int kBrowserRect[4] = {328, 209, 436, 222};

struct ButtonSpec {
    int nId;
    int nX, nY;
    const char* pszSprite;
};
// Both layoutControls and PictureNames walk this table, and button() finds only the ids created
// from it, so any new button needs an entry here.
const ButtonSpec kButtons[] = {
    {CLoaderStandardDlg::kClose, 731, 122, "launcher_close.png"},
    {CLoaderStandardDlg::kMinimise, 702, 108, "launcher_minimise.png"},
    {CLoaderStandardDlg::kForum, 661, 182, "launcher_forum.png"},
    {CLoaderStandardDlg::kCall, 580, 182, "launcher_call.png"},
    {CLoaderStandardDlg::kCharge, 497, 182, "launcher_charge.png"},
    {CLoaderStandardDlg::kGame, 416, 182, "launcher_game.png"},
};

}  // namespace

CLoaderStandardDlg::CLoaderStandardDlg(QWidget* pOwner)
    : CStandardDialog(QColor(0, 255, 0), pOwner) {
    for (const ButtonSpec& spec : kButtons) {
        auto* pButton = new CBmpButton(this);
        // The id as text, for example "104" for the close button.
        pButton->setObjectName(QString::number(spec.nId));
        int nId = spec.nId;
        // The id is copied into the lambda so each button reports its own command.
        connect(pButton, &CBmpButton::clicked, this, [this, nId] { onButton(nId); });
        m_buttons.emplace_back(spec.nId, pButton);
    }
    // The page takes the placeholder's rectangle.
    auto* pPlaceholder = new QWidget(this);
    m_pBrowser = new CHtmlCtrl(false);
    // The placeholder gives the page its parent; layoutControls then sets its real rectangle.
    m_pBrowser->CreateFromPlaceholder(pPlaceholder);
    layoutControls();
    // Opened only after the first layout, so the page loads at its scaled size and zoom.
    m_pBrowser->OpenUrl(QString::fromStdString(cleanPageUrl(UrlConfig::get().miniUrl())));
}

QStringList CLoaderStandardDlg::PictureNames() {
    QStringList names;
    for (const ButtonSpec& spec : kButtons) names << QString::fromLatin1(spec.pszSprite);
    return names;
}

CBmpButton* CLoaderStandardDlg::button(int nId) const {
    for (const auto& entry : m_buttons)
        if (entry.first == nId) return entry.second;
    // An unknown id yields null; layoutControls dereferences the result, so it relies on every
    // table entry having a button.
    return nullptr;
}

void CLoaderStandardDlg::layoutControls() {
    auto* pOwner = qobject_cast<CTranslucentDialog*>(parentWidget());
    // Without a translucent owner, the companion's own size and a scale of 1.0 are used.
    QSize shown = pOwner ? pOwner->size() : size();
    qreal scale = pOwner ? pOwner->scale() : 1.0;
    DialogUnits units(kTemplateWidth, kTemplateHeight, shown.width(), shown.height());
    for (const ButtonSpec& spec : kButtons) {
        CBmpButton* pButton = button(spec.nId);
        // Sprites are reloaded and rescaled on every layout, so a change of scale also resizes the
        // buttons.
        pButton->SetSprite(LoadResourceImage(QString::fromLatin1(spec.pszSprite)), 3, scale);
        pButton->move(units.toPixelsX(spec.nX), units.toPixelsY(spec.nY));
    }
    PixelRect browser =
        units.toPixels(kBrowserRect[0], kBrowserRect[1], kBrowserRect[2], kBrowserRect[3]);
    m_pBrowser->setGeometry(browser.x, browser.y, browser.width, browser.height);
    // The page's zoom follows the picture's scale so its content shrinks with it.
    m_pBrowser->setZoomFactor(scale);
    updateInputRegion();
}

void CLoaderStandardDlg::RefreshContent() {
    m_pBrowser->Refresh();
}

void CLoaderStandardDlg::StepBackContent() {
    m_pBrowser->GoBack();
}

void CLoaderStandardDlg::keyPressEvent(QKeyEvent* pEvent) {
    // Enter and Escape that the page did not take end nothing here.
    switch (pEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Accepted here, these keys never reach CStandardDialog's handler.
        case Qt::Key_Escape: pEvent->accept(); return;
        default: CStandardDialog::keyPressEvent(pEvent);
    }
}

void CLoaderStandardDlg::onButton(int nId) {
    UrlConfig& urls = UrlConfig::get();
    std::string strPage;
    switch (nId) {
        // The close button closes nothing itself; the owner decides after asking.
        case kClose: emit quitRequested(); return;
        case kMinimise: MinimizeOwner(); return;
        case kForum: strPage = urls.forumUrl(); break;
        case kCall: strPage = urls.callUrl(); break;
        case kCharge: strPage = urls.chargeUrl(); break;
        case kGame: strPage = urls.gameUrl(); break;
        // Ids outside the table are ignored.
        default: return;
    }
    // The pages open in the desktop's browser, web pages only.
    NavigationContext toDesktop;
    toDesktop.bExternalLinks = true;
    // The cleaned URL is opened only when the rule answers OpenDesktop; any other decision is just
    // logged with its reason.
    NavigationDecision decision = decideNavigation(cleanPageUrl(strPage), toDesktop);
    if (decision.action == NavigationAction::OpenDesktop) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(decision.url), QUrl::TolerantMode));
    } else {
        general::outputstring("loader", "page button %d: not opened (%s): %s", nId,
                              decision.reason.c_str(), decision.url.c_str());
    }
}
