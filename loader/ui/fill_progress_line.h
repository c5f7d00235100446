#pragma once
// FillProgressLine: the warm start's progress where the player sees it, a
// thin line along the bottom of the launcher's companion window with
// "资源 120/500" beside it; at the fill's end "资源 500/500 已就绪" for a few
// seconds, or the failure ("… 个失败，下次启动重试"), which stays. Nothing
// shows when there is nothing to fetch. It also hands the manifest to the
// bridge once it is known, so that the game's requests carry their hashes.
//
// Polls loader::WarmStart (which runs on its own thread) on a timer of the
// GUI thread; only arranges and shows.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "loader/startup/warm_start.h"

class CTranslucentDialog;
class IResourceBridge;

class FillProgressLine : public QWidget {
    Q_OBJECT
public:
    // Shown on `pLauncher`'s companion once it has one; owned by the
    // launcher. `pBridge`: where the warm start's manifest goes once it is read (null:
    // nowhere).
    FillProgressLine(CTranslucentDialog* pLauncher, IResourceBridge* pBridge,
                     const loader::WarmStart& warm = loader::WarmStart::get());

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void poll();
    void place();

    QPointer<CTranslucentDialog> m_launcher;
    IResourceBridge* m_bridge;
    const loader::WarmStart& m_warm;
    QTimer m_timer;
    QString m_text;
    double m_fraction = 0;
    bool m_manifestGiven = false;
    bool m_endSeen = false;
};
