#include "loader/ui/update_dlg.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QProgressBar>

#include "loader/layout/dialog_units.h"

namespace {

// The dialog's template: 221 x 119 units in an 8-point dialog font, whose
// base units are 6 x 13 pixels (a unit is a quarter and an eighth of them).
const DialogUnits kUnits(4, 8, 6, 13);

QRect pixels(int nX, int nY, int nWidth, int nHeight) {
    PixelRect rect = kUnits.toPixels(nX, nY, nWidth, nHeight);
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

CUpdateDlg::CUpdateDlg(QWidget* pParent)
    : QDialog(pParent), m_pList(new QListWidget(this)), m_pProgress(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("自动更新"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(pixels(0, 0, 221, 119).size());
    m_pList->setGeometry(pixels(2, 1, 216, 92));
    m_pList->setSelectionMode(QAbstractItemView::NoSelection);
    m_pList->setFocusPolicy(Qt::NoFocus);
    m_pProgress->setGeometry(pixels(2, 97, 216, 14));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
}

CUpdateDlg::~CUpdateDlg() {
    // Nothing of the worker reaches this object any more; the run's
    // destructor waits for a worker still cleaning up.
    m_run.close();
}

int CUpdateDlg::DoModal() {
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CUpdateDlg::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    m_run.start([this](bool bSuccess) {
        // Worker thread, after its clean-up; the dialog waits for this call
        // before it ends, so it is still there.
        QMetaObject::invokeMethod(
            this,
            [this, bSuccess] {
                m_bFinished = true;
                done(bSuccess ? QDialog::Accepted : QDialog::Rejected);
            },
            Qt::QueuedConnection);
    });
}

void CUpdateDlg::closeRun() {
    m_run.close();
    // The modal loop ends when the worker has finished cleaning up, which a
    // closed run does at once; hiding now would end it early.
    setEnabled(false);
}

void CUpdateDlg::reject() {
    if (m_bFinished)
        QDialog::reject();
    else
        closeRun();
}

void CUpdateDlg::closeEvent(QCloseEvent* pEvent) {
    pEvent->ignore();
    if (!m_bFinished) closeRun();
}

void CUpdateDlg::updateStarted() {
    addLine(QString::fromUtf8(kUpdateStartText));
}

void CUpdateDlg::fileStarted(const std::string& strEntry) {
    addLine(QString::fromStdString(strEntry));
}

void CUpdateDlg::addLine(const QString& strLine) {
    QMetaObject::invokeMethod(
        this, [this, strLine] { m_pList->addItem(strLine); }, Qt::QueuedConnection);
}

void CUpdateDlg::setProgress(int nPercent) {
    QMetaObject::invokeMethod(
        this, [this, nPercent] { m_pProgress->setValue(nPercent); }, Qt::QueuedConnection);
}

void CUpdateDlg::updateDone(bool bSuccess) {
    addLine(QString::fromUtf8(bSuccess ? kUpdateSuccessText : kUpdateFailureText));
    // The dialog ends on the run's completion call, after the clean-up.
}
