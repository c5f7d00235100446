#pragma once
// CUpdateDlg: the automatic-update dialog ("自动更新"): a log list and the
// progress of the current file while UpdateRun downloads on its thread.
// The worker's reports arrive as queued calls on the GUI thread, which never
// waits for the worker. The close box and Escape close the run: the worker
// stops and cleans up, and the dialog ends once it has finished, so no
// ".update" file of the run is left when DoModal returns.
#include <QDialog>

#include "update/update_run.h"
#include "update/update_view.h"

class QListWidget;
class QProgressBar;

class CUpdateDlg : public QDialog, private IUpdateView {
    Q_OBJECT
public:
    explicit CUpdateDlg(QWidget* pParent = nullptr);
    ~CUpdateDlg() override;

    // IDOK when every file was downloaded and the version handed on,
    // IDCANCEL otherwise.
    int DoModal();
    // The close box, Escape, or a stop request.
    void closeRun();

    QListWidget* logList() const { return m_pList; }
    QProgressBar* progressBar() const { return m_pProgress; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // From the worker thread: queued for the GUI thread.
    void updateStarted() override;
    void fileStarted(const std::string& strEntry) override;
    void setProgress(int nPercent) override;
    void updateDone(bool bSuccess) override;
    // Queued for the GUI thread.
    void addLine(const QString& strLine);

    QListWidget* m_pList;
    QProgressBar* m_pProgress;
    UpdateRun m_run{this};
    bool m_bFinished = false;
};
