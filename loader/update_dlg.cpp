#include "loader/update_dlg.h"

#include <thread>

#include "loader/console_update_view.h"
#include "loader/update_worker.h"

CUpdateDlg::CUpdateDlg(IUpdateView* pDisplay)
    : m_pOwnDisplay(pDisplay ? nullptr : new ConsoleUpdateView),
      m_pDisplay(pDisplay ? pDisplay : m_pOwnDisplay.get()) {}

CUpdateDlg::~CUpdateDlg() = default;

int CUpdateDlg::DoModal() {
    // A dialog runs once; closed before it ran, its worker gives up at once.
    bool bSuccess = false;
    std::thread worker([this, &bSuccess] { bSuccess = UpdateWorker(*this, m_bCancelled); });
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ended.wait(lock, [this] { return m_bEnded; });
    }
    // A closed dialog still waits for the worker to clean up, so that the
    // start-up goes on only once no ".update" file of the run is left.
    worker.join();
    return bSuccess ? IDOK : IDCANCEL;
}

void CUpdateDlg::close() {
    m_bCancelled = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_ended.notify_all();
}

void CUpdateDlg::addLine(const std::string& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bEnded) m_pDisplay->addLine(strText);
}

void CUpdateDlg::setProgress(int nPercent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bEnded) m_pDisplay->setProgress(nPercent);
}

void CUpdateDlg::updateDone(bool bSuccess) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bEnded) return;
    m_bEnded = true;
    m_pDisplay->updateDone(bSuccess);
    m_ended.notify_all();
}
