#include "loader/ui/clear_buffer_dlg.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "loader/browser/cache_folder_emptying.h"
#include "loader/browser/clear_cache_rules.h"
#include "loader/browser/folder_cleaner.h"
#include "loader/ui/browser_profile.h"

namespace {

// Template positions in dialog units ("MS Shell Dlg" 8: 1.5 x 1.625 pixels).
QRect Dlu(int x, int y, int w, int h) {
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

}  // namespace

CClearBufferDlg::CClearBufferDlg(QWidget* pParent, QWebEngineProfile* pProfile)
    : QDialog(pParent),
      m_pProfile(pProfile ? pProfile : browserProfile()),
      m_pBrowserBox(new QCheckBox(QStringLiteral("清理浏览器缓存"), this)),
      m_pFlashBox(new QCheckBox(QStringLiteral("清理FLASH缓存"), this)),
      m_pInput(new QLineEdit(this)),
      m_pButton(new QPushButton(QStringLiteral("清理缓存"), this)),
      m_pLog(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("清理缓存"));
    setFixedSize(Dlu(0, 0, 207, 174).size());
    m_pBrowserBox->setObjectName(QStringLiteral("browserBox"));
    m_pFlashBox->setObjectName(QStringLiteral("flashBox"));
    m_pInput->setObjectName(QStringLiteral("confirmInput"));
    m_pButton->setObjectName(QStringLiteral("clearButton"));
    m_pLog->setObjectName(QStringLiteral("log"));

    m_pBrowserBox->setGeometry(Dlu(7, 7, 100, 10));
    m_pFlashBox->setGeometry(Dlu(121, 7, 80, 10));
    auto* pWarning =
        new QLabel(QStringLiteral("该操作会删除缓存中所有的文件和状态，是否继续清理缓存？"), this);
    pWarning->setWordWrap(true);
    pWarning->setGeometry(Dlu(7, 28, 193, 22));
    auto* pPrompt = new QLabel(QStringLiteral("若继续，在输入框中输入“YES”："), this);
    pPrompt->setGeometry(Dlu(7, 55, 114, 10));
    m_pInput->setGeometry(Dlu(7, 70, 87, 14));
    m_pButton->setGeometry(Dlu(122, 53, 78, 33));
    m_pButton->setEnabled(false);
    m_pButton->setAutoDefault(false);
    m_pLog->setGeometry(Dlu(7, 91, 193, 76));
    m_pLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(m_pInput, &QLineEdit::textChanged, this, &CClearBufferDlg::onInputChanged);
    connect(m_pButton, &QPushButton::clicked, this, &CClearBufferDlg::ClearNow);
}

void CClearBufferDlg::onInputChanged(const QString& strText) {
    m_pButton->setEnabled(ClearCacheEnabled(strText.toStdString()));
}

void CClearBufferDlg::ClearNow() {
    if (!ClearCacheEnabled(m_pInput->text().toStdString())) return;
    m_pLog->clear();
    for (ClearCacheStep step :
         ClearCacheSteps(m_pBrowserBox->isChecked(), m_pFlashBox->isChecked())) {
        switch (step) {
            case ClearCacheStep::Browser: clearBrowser(); break;
            case ClearCacheStep::Flash: clearFlash(); break;
            case ClearCacheStep::Dns: flushDns(); break;
        }
        m_pLog->addItem(QString::fromStdString(ClearCacheLogLine(step)));
    }
    m_pInput->clear();  // disables the button again
}

void CClearBufferDlg::clearBrowser() {
    // The engine clears its HTTP cache and the cookies (persistent ones
    // too) itself, at once for the pages.
    m_pProfile->clearHttpCache();
    m_pProfile->cookieStore()->deleteAllCookies();
    // Whatever else lies in the cache folder goes at the next start, before
    // the engine opens the folder again: the engine holds it open now and
    // tells nobody when its own clearing is done. An in-memory profile has
    // no folder (an empty path is refused).
    RequestCacheFolderEmptying(m_pProfile->cachePath().toStdString());
    m_bBrowserCleared = true;
}

void CClearBufferDlg::clearFlash() {
    for (const std::string& strFolder : FlashSharedObjectFolders(QDir::homePath().toStdString())) {
        DeleteFilesWithSuffix(strFolder, ".sol");
    }
}

void CClearBufferDlg::flushDns() {
    const std::vector<std::string> vecCommand = DnsFlushCommand([](const std::string& strName) {
        return !QStandardPaths::findExecutable(QString::fromStdString(strName)).isEmpty();
    });
    if (vecCommand.empty()) return;
    QStringList arguments;
    for (std::size_t i = 1; i < vecCommand.size(); ++i) {
        arguments << QString::fromStdString(vecCommand[i]);
    }
    // Not waited for; its outcome is not reported.
    QProcess::startDetached(QString::fromStdString(vecCommand.front()), arguments);
}
