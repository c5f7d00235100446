#pragma once
// What the clear-cache dialog decides: when its button may be used, which
// steps a click runs and logs, where Flash shared objects live, and how the
// system resolver is asked to forget its cache.
#include <functional>
#include <string>
#include <vector>

// The word the user types to confirm; compared exactly, without trimming.
extern const char* const kClearCacheConfirmation;

// The button is enabled exactly when the input is the confirmation word.
bool ClearCacheEnabled(const std::string& input);

enum class ClearCacheStep { Browser, Flash, Dns };

// The steps one click runs, in order; the DNS step always runs.
std::vector<ClearCacheStep> ClearCacheSteps(bool browser, bool flash);

// The log line of a step ("清理浏览器缓存", "清理FLASH缓存", "清理DNS缓存").
std::string ClearCacheLogLine(ClearCacheStep step);

// The folders under the home directory `home` where Flash players kept the
// user's shared objects ("*.sol" files). Only these are ever searched; the
// caller skips those that do not exist.
std::vector<std::string> FlashSharedObjectFolders(const std::string& home);

// The command line that asks the system resolver to flush its cache: the
// first of the known flush commands whose program `hasProgram` finds.
// Empty when the system has none (there is then no cache to flush).
std::vector<std::string> DnsFlushCommand(const std::function<bool(const std::string&)>& hasProgram);
