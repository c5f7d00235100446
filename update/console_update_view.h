#pragma once
// Shows the update dialog's log lines and progress on standard output.
#include <mutex>

#include "update/update_view.h"

class ConsoleUpdateView : public IUpdateView {
public:
    void updateStarted() override;
    void fileStarted(const std::string& strEntry) override;
    void setProgress(int nPercent) override;
    void updateDone(bool bSuccess) override;

private:
    void printLine(const std::string& strText);

    std::mutex m_mutex;
};
