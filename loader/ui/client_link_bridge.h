#pragma once
// ClientLinkBridge: the object the injected page script reaches over the web
// channel ("kvClientLinks"). It hands a client link's raw text to its page.
#include <QObject>
#include <QString>

class HtmlPage;

class ClientLinkBridge : public QObject {
    Q_OBJECT
public:
    explicit ClientLinkBridge(HtmlPage* pPage);

    Q_INVOKABLE void follow(const QString& strRawUrl);

private:
    HtmlPage* m_page;
};
