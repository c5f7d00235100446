/*
 * Adds the loader's switches to the user's browser flags and tells from them whether the browser
 * draws its pages in software. Both functions read the flags as words split at single spaces.
 */
#include "loader/browser/browser_switches.h"

namespace {

const char kDisableFeatures[] = "--disable-features=";
const char kFeature[] = "WebAssemblyTrapHandler";

const char* const kSoftwareSwitches[] = {"--disable-gpu", "--disable-gpu-compositing"};

}  // namespace

bool browserDrawsInSoftware(const std::string& flags) {
    std::size_t start = 0;
    // Each word must equal a switch exactly, so --disable-gpu-rasterization or --no-disable-gpu do
    // not count. start = end + 1 steps over the space; after the last word it passes the size and
    // ends the loop.
    while (start < flags.size()) {
        std::size_t end = flags.find(' ', start);
        if (end == std::string::npos) end = flags.size();
        const std::string word = flags.substr(start, end - start);
        for (const char* name : kSoftwareSwitches)
            if (word == name) return true;
        start = end + 1;
    }
    return false;
}

std::string withLoaderBrowserSwitches(const std::string& strFlags) {
    std::size_t nPos = strFlags.find(kDisableFeatures);
    if (nPos == std::string::npos) {
        std::string strOut = strFlags;
        // Adds a separating space only when one is missing, so "" gives the switch alone and
        // "--disable-gpu" gets exactly one space before it.
        if (!strOut.empty() && strOut.back() != ' ') strOut += ' ';
        return strOut + kDisableFeatures + kFeature;
    }
    std::size_t nEnd = strFlags.find(' ', nPos);
    if (nEnd == std::string::npos) nEnd = strFlags.size();
    std::string strList = strFlags.substr(nPos, nEnd - nPos);
    // For "--disable-features=A,B --x" the list ends at 22, so ",WebAssemblyTrapHandler" goes in
    // just before " --x".
    if (strList.find(kFeature) != std::string::npos) return strFlags;
    std::string strOut = strFlags;
    strOut.insert(nEnd, std::string(",") + kFeature);
    return strOut;
}
