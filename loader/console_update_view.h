#pragma once
// Shows the update dialog's log lines and progress on standard output.
#include <mutex>

#include "loader/update_view.h"

class ConsoleUpdateView : public IUpdateView {
public:
    void addLine(const std::string& strText) override;
    void setProgress(int nPercent) override;
    void updateDone(bool bSuccess) override;

private:
    std::mutex m_mutex;
};
