#include "tests/gui/desktop_browser.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace guitest {

namespace {

// An unset variable and one set to the empty string both come back as "".
std::string getEnv(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    return pszValue ? pszValue : "";
}

// An empty saved value unsets the variable, so a variable that was unset before the constructor
// ran is unset again afterwards.
void restoreEnv(const char* pszName, const std::string& strValue) {
    if (strValue.empty())
        ::unsetenv(pszName);
    else
        ::setenv(pszName, strValue.c_str(), 1);
}

}  // namespace

RecordingBrowser::RecordingBrowser()
    : m_savedConfig(getEnv("XDG_CONFIG_HOME")), m_savedData(getEnv("XDG_DATA_HOME")) {
    std::string strScript = m_dir.file("record-url");
    // The script appends its first argument and a newline to opened.txt; the path is wrapped in
    // single quotes so the shell reads it as one word.
    m_dir.writeFile("record-url",
                    "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_dir.file("opened.txt") + "'\n");
    ::chmod(strScript.c_str(), 0755);
    // "%u" in Exec is replaced by the single URL being opened, which becomes the script's "$1".
    m_dir.writeFile(
        "data/applications/kv-test-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + strScript +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/app;"
            "x-scheme-handler/client;x-scheme-handler/foo;text/plain;\n");
    // Each scheme and text/plain map to the entry above, so the desktop hands all of them to the
    // recording script.
    m_dir.writeFile("config/mimeapps.list",
                    "[Default Applications]\nx-scheme-handler/http=kv-test-browser.desktop\n"
                    "x-scheme-handler/https=kv-test-browser.desktop\n"
                    "x-scheme-handler/app=kv-test-browser.desktop\n"
                    "x-scheme-handler/client=kv-test-browser.desktop\n"
                    "x-scheme-handler/foo=kv-test-browser.desktop\n"
                    "text/plain=kv-test-browser.desktop\n");
    ::setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_dir.file("data").c_str(), 1);
    // No desktop environment: xdg-open asks the XDG configuration.
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
    ::unsetenv("KDE_FULL_SESSION");
    ::unsetenv("GNOME_DESKTOP_SESSION_ID");
    ::unsetenv("BROWSER");
}

RecordingBrowser::~RecordingBrowser() {
    restoreEnv("XDG_CONFIG_HOME", m_savedConfig);
    restoreEnv("XDG_DATA_HOME", m_savedData);
}

// Blank lines are skipped, so each element is one URL in the order it was opened.
std::vector<std::string> RecordingBrowser::urls() const {
    std::vector<std::string> lines;
    std::istringstream in(m_dir.readFile("opened.txt"));
    for (std::string strLine; std::getline(in, strLine);)
        if (!strLine.empty()) lines.push_back(strLine);
    return lines;
}

}  // namespace guitest
