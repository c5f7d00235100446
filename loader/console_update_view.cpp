/*
 * Prints update log lines and percentages to standard output, each flushed at once; one mutex
 * keeps concurrent lines whole.
 */
#include "loader/console_update_view.h"

#include <cstdio>

void ConsoleUpdateView::addLine(const std::string& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::printf("%s\n", strText.c_str());
    std::fflush(stdout);
}

void ConsoleUpdateView::setProgress(int nPercent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::printf("%d%%\n", nPercent);
    std::fflush(stdout);
}

void ConsoleUpdateView::updateDone(bool) {}
