#include "loader/browser/browser_switches.h"

namespace {

const char kDisableFeatures[] = "--disable-features=";
const char kFeature[] = "WebAssemblyTrapHandler";

}  // namespace

std::string withLoaderBrowserSwitches(const std::string& strFlags) {
    std::size_t nPos = strFlags.find(kDisableFeatures);
    if (nPos == std::string::npos) {
        std::string strOut = strFlags;
        if (!strOut.empty() && strOut.back() != ' ') strOut += ' ';
        return strOut + kDisableFeatures + kFeature;
    }
    std::size_t nEnd = strFlags.find(' ', nPos);
    if (nEnd == std::string::npos) nEnd = strFlags.size();
    std::string strList = strFlags.substr(nPos, nEnd - nPos);
    if (strList.find(kFeature) != std::string::npos) return strFlags;
    std::string strOut = strFlags;
    strOut.insert(nEnd, std::string(",") + kFeature);
    return strOut;
}
