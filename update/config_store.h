#pragma once
// The settings of loader in table config of cfgdata.s3db, one value per call
// through the general library. An empty text means the value is unset.
#include <string>

std::string ReadConfigStr(const std::string& strKey);
void WriteConfigStr(const std::string& strKey, const std::string& strValue);
