#pragma once
// CClearBufferDlg: the clear-cache dialog. Two check boxes (the embedded
// browser's cache and cookies, Flash shared objects), a typed confirmation
// that enables the button exactly when it reads "YES", and a log of the
// steps started. The DNS step always runs. Opened modally, without parent,
// from the tray menus of the launcher and the game window.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWebEngineProfile;

class CClearBufferDlg : public QDialog {
    Q_OBJECT
public:
    // `pProfile`: the browser profile whose cache and cookies the browser
    // step clears (the pages' profile, loader/ui/browser_profile.h, when
    // null).
    explicit CClearBufferDlg(QWidget* pParent = nullptr, QWebEngineProfile* pProfile = nullptr);

    // The button's action (also for tests).
    void ClearNow();

    // Whether a click cleared the browser's cache and cookies. The browser
    // engine renews its network connections to do that, and a page already
    // shown can load nothing more (its requests fail) until it is loaded
    // again: the window that opened the dialog reloads its page once the
    // dialog has closed, by when the engine is done.
    bool BrowserCleared() const { return m_bBrowserCleared; }

private:
    void onInputChanged(const QString& strText);
    void clearBrowser();
    void clearFlash();
    void flushDns();

    QWebEngineProfile* m_pProfile;
    bool m_bBrowserCleared = false;
    QCheckBox* m_pBrowserBox;
    QCheckBox* m_pFlashBox;
    QLineEdit* m_pInput;
    QPushButton* m_pButton;
    QListWidget* m_pLog;
};
