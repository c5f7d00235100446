/*
 * Prints update progress to standard output. One mutex serialises printLine and setProgress, so
 * lines printed through this view do not interleave across threads. Each print is flushed at once.
 */
#include "update/console_update_view.h"

#include <cstdio>

void ConsoleUpdateView::updateStarted() {
    printLine(kUpdateStartText);
}

void ConsoleUpdateView::fileStarted(const std::string& strEntry) {
    printLine(strEntry);
}

void ConsoleUpdateView::printLine(const std::string& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::printf("%s\n", strText.c_str());
    std::fflush(stdout);
}

void ConsoleUpdateView::setProgress(int nPercent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::printf("%d%%\n", nPercent);
    std::fflush(stdout);
}

void ConsoleUpdateView::updateDone(bool bSuccess) {
    printLine(bSuccess ? kUpdateSuccessText : kUpdateFailureText);
}
