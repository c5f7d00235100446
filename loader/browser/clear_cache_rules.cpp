/*
 * Rules behind the clear-cache dialog: the confirmation check, the ordered steps with their log
 * lines, the Flash shared-object folders under a home directory and the choice of DNS flush
 * command. Nothing here touches the file system or runs a program; DnsFlushCommand only asks the
 * caller's hasProgram.
 */
#include "loader/browser/clear_cache_rules.h"

const char* const kClearCacheConfirmation = "YES";

bool ClearCacheEnabled(const std::string& input) {
    // This is an exact byte comparison, so other case, surrounding spaces or a trailing newline
    // all give false.
    return input == kClearCacheConfirmation;
}

std::vector<ClearCacheStep> ClearCacheSteps(bool browser, bool flash) {
    std::vector<ClearCacheStep> steps;
    if (browser) steps.push_back(ClearCacheStep::Browser);
    if (flash) steps.push_back(ClearCacheStep::Flash);
    // DNS is added unconditionally and last, so the list is never empty; with neither flag it
    // holds DNS alone.
    steps.push_back(ClearCacheStep::Dns);
    return steps;
}

std::string ClearCacheLogLine(ClearCacheStep step) {
    switch (step) {
        case ClearCacheStep::Browser: return "清理浏览器缓存";
        case ClearCacheStep::Flash: return "清理FLASH缓存";
        case ClearCacheStep::Dns: return "清理DNS缓存";
    }
    // This is reached only for a value outside the enum, which gets an empty line.
    return {};
}

std::vector<std::string> FlashSharedObjectFolders(const std::string& home) {
    // An empty or relative home would put these paths under the working directory, so there are no
    // folders.
    if (home.empty() || home.front() != '/') return {};
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Stripping slashes turns "//" into "/", which is refused like the root; "/home/ann/" becomes
    // "/home/ann".
    if (base == "/") return {};
    return {
        base + "/.macromedia/Flash_Player/#SharedObjects",
        base +
            "/.config/google-chrome/Default/Pepper Data/Shockwave Flash/WritableRoot/"
            "#SharedObjects",
        base + "/.config/chromium/Default/Pepper Data/Shockwave Flash/WritableRoot/#SharedObjects",
    };
}

std::vector<std::string> DnsFlushCommand(
    const std::function<bool(const std::string&)>& hasProgram) {
    // systemd-resolved (current and older front ends), then nscd's host cache.
    const std::vector<std::vector<std::string>> candidates = {
        {"resolvectl", "flush-caches"},
        {"systemd-resolve", "--flush-caches"},
        {"nscd", "--invalidate=hosts"},
    };
    for (const std::vector<std::string>& command : candidates) {
        // The first match wins, so the order of candidates is the order of preference.
        if (hasProgram(command.front())) return command;
    }
    return {};
}
