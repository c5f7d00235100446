#pragma once
// UpdateRun: one run of the update download worker on a thread of its own,
// for the update dialog. The worker's reports pass through it to an
// IUpdateView until the run is closed; from then on nothing reaches the view,
// so a view that is gone is never touched. Reports are passed on under the
// run's lock, which nothing holds while waiting for anything else: a view
// must only hand them on (queue them for its own thread), never wait.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "update/update_view.h"

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class UpdateRun : private IUpdateView {
public:
    // `pDisplay`: where the log lines and the progress go; null shows them
    // on the console. Not owned; must outlive the run or the call to close().
    explicit UpdateRun(IUpdateView* pDisplay = nullptr);
    // Waits for the worker to finish (a closed run finishes promptly).
    ~UpdateRun() override;
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // Starts the worker. `onFinished` runs on the worker thread once the
    // worker is done and has cleaned up, closed or not: true when every
    // file was downloaded and the version handed to updater. A run starts once.
    void start(std::function<void(bool)> onFinished = {});
    // Starts the run when needed and waits for it: IDOK when every file was
    // downloaded and the version handed to updater, IDCANCEL otherwise.
    int DoModal();

    // The user closed the dialog (close box, Escape): the download stops,
    // its ".update" files are deleted and no version is handed on, unless the
    // worker had already committed a complete update. Nothing reaches the
    // view any more. Safe from any thread, any number of times; never waits
    // for the worker.
    void close();

private:
    void updateStarted() override;
    void fileStarted(const std::string& strEntry) override;
    void setProgress(int nPercent) override;
    void updateDone(bool bSuccess) override;

    std::unique_ptr<IUpdateView> m_pOwnDisplay;
    IUpdateView* m_pDisplay;
    std::atomic<bool> m_bCancelled{false};
    std::mutex m_mutex;
    bool m_bEnded = false;  // guarded by m_mutex
    std::thread m_worker;
    std::atomic<bool> m_bSuccess{false};
};
