#pragma once
// CUpdateDlg: the automatic-update dialog. DoModal runs UpdateWorker on a
// thread of its own and returns once the worker is done: IDOK when every
// file was downloaded and the version recorded, IDCANCEL otherwise.
//
// What the dialog shows goes to an IUpdateView (the console for now). The
// worker's reports pass through the dialog, which drops them once it has
// ended, so the worker never reaches a view that is gone.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "loader/update_view.h"

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class CUpdateDlg : private IUpdateView {
public:
    // `pDisplay`: where the log lines and the progress go; null shows them
    // on the console. Not owned; must outlive DoModal.
    explicit CUpdateDlg(IUpdateView* pDisplay = nullptr);
    ~CUpdateDlg() override;
    CUpdateDlg(const CUpdateDlg&) = delete;
    CUpdateDlg& operator=(const CUpdateDlg&) = delete;

    int DoModal();

    // The user closed the dialog (close box, Escape): it ends at once, the
    // download stops, its ".update" files are deleted and no version is
    // recorded; DoModal then returns IDCANCEL unless the worker had already
    // committed a complete update. Safe from any thread, any number of times.
    void close();

private:
    void addLine(const std::string& strText) override;
    void setProgress(int nPercent) override;
    void updateDone(bool bSuccess) override;

    std::unique_ptr<IUpdateView> m_pOwnDisplay;
    IUpdateView* m_pDisplay;
    std::atomic<bool> m_bCancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_bEnded = false;  // guarded by m_mutex
};
