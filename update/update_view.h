#pragma once
// What the update download worker reports to its dialog: what happens, not
// what to show; the dialog words it. Calls come from the worker thread; the
// dialog passes them on to whatever shows them.
#include <string>

// The words the update dialog shows.
inline constexpr char kUpdateStartText[] = "开始更新";
inline constexpr char kUpdateSuccessText[] = "更新成功！";
inline constexpr char kUpdateFailureText[] = "更新失败！";

class IUpdateView {
public:
    virtual ~IUpdateView() = default;
    // The run starts (the first line: kUpdateStartText).
    virtual void updateStarted() = 0;
    // The download of one file starts (a line with its entry name, UTF-8).
    virtual void fileStarted(const std::string& strEntry) = 0;
    // Progress of the current file in whole percent, 0 to 100.
    virtual void setProgress(int nPercent) = 0;
    // The worker is done: every file downloaded and the version handed on, or
    // the update failed and left nothing behind (the last line:
    // kUpdateSuccessText or kUpdateFailureText). Called last, exactly once.
    virtual void updateDone(bool bSuccess) = 0;
};
