#include "helper/config_value.h"

#include <charconv>

#include "common/general.h"

namespace helper {

std::optional<int> readOptionalConfigInt(const std::string& strKey) {
    // The integer read cannot tell a missing row from 0; the text read of the
    // same column gives "" for a missing row or value.
    const std::string strValue =
        general::getSQLiteFieldStr("cfgdata.s3db", "config", "value_i", "key='" + strKey + "'");
    if (strValue.empty()) return std::nullopt;

    int nValue = 0;
    const char* pEnd = strValue.data() + strValue.size();
    const auto result = std::from_chars(strValue.data(), pEnd, nValue);
    if (result.ec != std::errc() || result.ptr != pEnd) {
        general::outputstderror("config %s: \"%s\" is not an integer, ignored", strKey.c_str(),
                                strValue.c_str());
        return std::nullopt;
    }
    return nValue;
}

}  // namespace helper
