/*
 * Drives the progress line from a GUI-thread timer: each tick, poll() hands the warm start's
 * manifest to the bridge once, copies the progress text and fraction, shows the line on the
 * launcher's companion when text first appears, and hides it five seconds after a successful end.
 * place() moves the widget onto the companion once that exists and fits it to the scenery's
 * progress rect. The timer stops once nothing more can change.
 */
#include "loader/ui/fill_progress_line.h"

#include <QPainter>

#include "loader/layout/launcher_scenery.h"
#include "loader/ui/resource_bridge.h"
#include "loader/ui/standard_dialog.h"
#include "loader/ui/translucent_dialog.h"

namespace {

constexpr int kPollMs = 200;
constexpr int kHeight = 20;
// How long a fill's happy end stays on screen.
constexpr int kEndShownMs = 5000;

}  // namespace

FillProgressLine::FillProgressLine(CTranslucentDialog* pLauncher, IResourceBridge* pBridge,
                                   const loader::WarmStart& warm)
    : QWidget(nullptr), m_launcher(pLauncher), m_bridge(pBridge), m_warm(warm) {
    setObjectName(QStringLiteral("fillProgressLine"));
    // Clicks pass through to the window beneath the line.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Owned by the launcher until its companion exists.
    QObject::setParent(pLauncher);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(kPollMs);
}

void FillProgressLine::place() {
    auto* pCompanion = m_launcher ? m_launcher->companion() : nullptr;
    if (!pCompanion) return;
    // Reparenting makes the companion the owner; QWidget::setParent also hides the widget, which
    // is why poll() shows it afterwards.
    if (parentWidget() != pCompanion) setParent(pCompanion);
    // Along the bottom of the picture's scenery, beside the page.
    const PixelRect line = ProgressLineRect(pCompanion->width(), pCompanion->height(), kHeight);
    setGeometry(line.x, line.y, line.width, line.height);
}

void FillProgressLine::poll() {
    if (!m_manifestGiven) {
        // Retried on every tick until both the manifest and a bridge exist; with a null bridge the
        // manifest is never marked as given.
        if (auto pManifest = m_warm.manifest()) {
            if (m_bridge) {
                m_bridge->setManifest(pManifest);
                m_manifestGiven = true;
            }
        }
    }
    const loader::WarmStart::Progress progress = m_warm.progress();
    const QString strText = QString::fromStdString(progress.text);
    // A failure is recognised only by the ended flag together with the word "失败" in the text.
    const bool bFailed = progress.ended && strText.contains(QStringLiteral("失败"));
    if (strText != m_text) {
        m_text = strText;
        // The fraction changes only with the text: 120 done of 500 gives 0.24, and a total of 0
        // gives 0.
        m_fraction = progress.total ? double(progress.done) / double(progress.total) : 0.0;
        update();
    }
    const bool bShow = !m_text.isEmpty();
    // m_endSeen makes the delayed hide run only once and keeps the block below from showing the
    // line again.
    if (bShow && progress.ended && !bFailed && !m_endSeen) {
        m_endSeen = true;
        QTimer::singleShot(kEndShownMs, this, [this] {
            m_timer.stop();
            hide();
            if (auto* pCompanion = qobject_cast<CStandardDialog*>(parentWidget()))
                pCompanion->updateInputRegion();
        });
    }
    // The line appears only once place() has found a companion; the companion is then asked to
    // update its input region for it.
    if (bShow && !m_endSeen && !isVisible()) {
        place();
        if (parentWidget()) {
            show();
            raise();
            if (auto* pCompanion = qobject_cast<CStandardDialog*>(parentWidget()))
                pCompanion->updateInputRegion();
        }
    }
    // Nothing more will change: a failure stays shown, an empty fill never shows.
    if (bFailed || (progress.ended && m_text.isEmpty() && (m_manifestGiven || !m_warm.manifest())))
        m_timer.stop();
}

void FillProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
    // The thin line: the share of the fill that has ended.
    const int nDone = int(width() * m_fraction);
    painter.fillRect(QRect(0, height() - 3, width(), 3), QColor(255, 255, 255, 60));
    painter.fillRect(QRect(0, height() - 3, nDone, 3), QColor(90, 200, 120));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(rect().adjusted(6, 0, -6, -3), Qt::AlignCenter, m_text);
}
