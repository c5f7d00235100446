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
    // step clears (the default profile when null).
    explicit CClearBufferDlg(QWidget* pParent = nullptr, QWebEngineProfile* pProfile = nullptr);

    // The button's action (also for tests).
    void ClearNow();

private:
    void onInputChanged(const QString& strText);
    void clearBrowser();
    void clearFlash();
    void flushDns();

    QWebEngineProfile* m_pProfile;
    QCheckBox* m_pBrowserBox;
    QCheckBox* m_pFlashBox;
    QLineEdit* m_pInput;
    QPushButton* m_pButton;
    QListWidget* m_pLog;
};
