#pragma once
// ClientLinkBridge: the object the injected page script reaches over the web
// channel ("kvClientLinks"). It hands a client link's raw text to its page.
#include <QObject>
#include <QString>

class CHtmlPage;

class ClientLinkBridge : public QObject {
    Q_OBJECT
public:
    explicit ClientLinkBridge(CHtmlPage* pPage);

    Q_INVOKABLE void follow(const QString& strRawUrl);

private:
    CHtmlPage* m_page;
};
