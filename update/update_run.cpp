/*
 * Runs the update on one worker thread and passes its progress to a display, using its own console
 * view when none is given. close and updateDone both set m_bEnded under m_mutex, after which every
 * display call is dropped, so the display hears of at most one end. DoModal blocks until the
 * worker has finished.
 */
#include "update/update_run.h"

#include "update/console_update_view.h"
#include "update/update_worker.h"

UpdateRun::UpdateRun(IUpdateView* pDisplay)
    : m_pOwnDisplay(pDisplay ? nullptr : new ConsoleUpdateView),
      m_pDisplay(pDisplay ? pDisplay : m_pOwnDisplay.get()) {}

UpdateRun::~UpdateRun() {
    if (m_worker.joinable()) m_worker.join();
}

void UpdateRun::start(std::function<void(bool)> onFinished) {
    // A second start while the worker is still joinable does nothing.
    if (m_worker.joinable()) return;
    // A run closed before it started gives up at once.
    m_worker = std::thread([this, onFinished = std::move(onFinished)] {
        m_bSuccess = UpdateWorker(*this, m_bCancelled);
        if (onFinished) onFinished(m_bSuccess);
    });
}

int UpdateRun::DoModal() {
    start();
    // The start-up goes on only once no ".update" file of a failed or
    // closed run is left.
    if (m_worker.joinable()) m_worker.join();
    return m_bSuccess ? IDOK : IDCANCEL;
}

void UpdateRun::close() {
    m_bCancelled = true;
    // Because m_bEnded is set under the lock, a display call already waiting on m_mutex finds it
    // set and is dropped.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
}

void UpdateRun::updateStarted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bEnded) m_pDisplay->updateStarted();
}

void UpdateRun::fileStarted(const std::string& strEntry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bEnded) m_pDisplay->fileStarted(strEntry);
}

void UpdateRun::setProgress(int nPercent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bEnded) m_pDisplay->setProgress(nPercent);
}

void UpdateRun::updateDone(bool bSuccess) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bEnded) return;
    m_bEnded = true;
    m_pDisplay->updateDone(bSuccess);
}
