#pragma once
// What the update download worker reports to its dialog. Calls come from the
// worker thread; the dialog passes them on to whatever shows them.
#include <string>

class IUpdateView {
public:
    virtual ~IUpdateView() = default;
    // Appends one log line (UTF-8).
    virtual void addLine(const std::string& strText) = 0;
    // Progress of the current file in whole percent, 0 to 100.
    virtual void setProgress(int nPercent) = 0;
    // The worker is done: every file downloaded and the version recorded, or
    // the update failed and left nothing behind. Called last, exactly once.
    virtual void updateDone(bool bSuccess) = 0;
};
