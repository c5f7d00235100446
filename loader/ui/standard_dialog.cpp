#include "loader/ui/standard_dialog.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QWindow>

CStandardDialog::CStandardDialog(QColor colourKey, QWidget* pOwner)
    : QDialog(pOwner), m_colourKey(colourKey) {
    // A tool window stays above its owner and has no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CStandardDialog::ShowCompanion(bool bCreate) {
    if (bCreate && parentWidget()) setGeometry(parentWidget()->geometry());
    show();
    raise();
}

void CStandardDialog::MinimizeOwner() {
    if (QWidget* pOwner = parentWidget()) pOwner->showMinimized();
}

void CStandardDialog::updateInputRegion() {
    QRegion region;
    for (QObject* pChild : children()) {
        QWidget* pWidget = qobject_cast<QWidget*>(pChild);
        if (pWidget && !pWidget->isWindow() && pWidget->isVisible()) region += pWidget->geometry();
    }
    // An empty mask would mean "no mask"; a single pixel off-screen stands
    // for "nothing" so the whole companion lets clicks through.
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    setMask(region);
}

void CStandardDialog::accept() {
    if (QWidget* pOwner = parentWidget()) pOwner->close();
}

void CStandardDialog::reject() {
    if (QWidget* pOwner = parentWidget()) pOwner->close();
}

void CStandardDialog::closeEvent(QCloseEvent* pEvent) {
    // The companion never closes by itself: its owner decides.
    pEvent->ignore();
    if (QWidget* pOwner = parentWidget()) pOwner->close();
}

void CStandardDialog::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    updateInputRegion();
}

void CStandardDialog::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    updateInputRegion();
}

void CStandardDialog::childEvent(QChildEvent* pEvent) {
    QDialog::childEvent(pEvent);
    if (pEvent->polished() || pEvent->removed()) updateInputRegion();
}
