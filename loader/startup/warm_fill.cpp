/*
 * Plans the warm fill of the cache from a manifest. The constructor compares the manifest with a
 * record of what earlier runs fetched, keeps matching entries as fetched and queues the rest. next
 * hands out queued entries while fewer than the limit are outstanding, and finished settles one.
 * record writes the fetched set back in the same text form for the next start.
 */
#include "loader/startup/warm_fill.h"

#include <sstream>

namespace loader {

namespace {

// The record's text: "base <URL>" then one "<hash> <name>" line per
// resource fetched. A record for another base URL holds nothing for this
// manifest: the cache keeps each version apart.
std::map<std::string, std::string> readRecord(const std::string& text, const std::string& baseUrl) {
    std::map<std::string, std::string> fetched;
    std::istringstream in(text);
    std::string line;
    // A missing or different first line gives an empty map, so every entry of this manifest is
    // fetched again.
    if (!std::getline(in, line) || line != "base " + baseUrl) return fetched;
    while (std::getline(in, line)) {
        // 64 hex characters, a space at index 64 and at least one name character from 65; shorter
        // lines, such as one with an empty name, are skipped.
        if (line.size() < 66 || line[64] != ' ') continue;
        const std::string hash = line.substr(0, 64);
        if (!manifest::isSha256Hex(hash)) continue;
        // A later line for the same name overwrites an earlier one.
        fetched[line.substr(65)] = manifest::lowerHex(hash);
    }
    return fetched;
}

}  // namespace

WarmFill::WarmFill(const manifest::Manifest& listed, const std::string& record, std::size_t limit)
    : m_baseUrl(listed.baseUrl), m_limit(limit == 0 ? 1 : limit) {
    const std::map<std::string, std::string> previous = readRecord(record, listed.baseUrl);
    for (const manifest::Entry& entry : listed.entries) {
        auto it = previous.find(entry.name);
        // A recorded hash must equal the manifest's exactly; a changed hash queues the entry
        // again. Names no longer listed drop out of the record.
        if (it != previous.end() && it->second == entry.sha256)
            m_fetched[entry.name] = entry.sha256;
        else
            m_todo.push_back(entry);
    }
}

std::optional<manifest::Entry> WarmFill::next() {
    if (m_outstanding >= m_limit || m_nextIndex >= m_todo.size()) return std::nullopt;
    ++m_outstanding;
    return m_todo[m_nextIndex++];
}

void WarmFill::finished(const std::string& name, bool ok) {
    // A finish with none outstanding is ignored, so the count never wraps below zero.
    if (m_outstanding == 0) return;
    --m_outstanding;
    if (!ok) {
        ++m_failed;
        return;
    }
    ++m_ok;
    // Failed entries never enter m_fetched, so the next start's record queues them again.
    for (const manifest::Entry& entry : m_todo) {
        if (entry.name == name) {
            m_fetched[name] = entry.sha256;
            break;
        }
    }
}

std::string WarmFill::progressText() const {
    if (m_todo.empty()) return {};
    const std::string count = "资源 " + std::to_string(doneCount()) + "/" + std::to_string(total());
    if (!ended()) return count;
    if (m_failed == 0) return count + " 已就绪";
    return "资源 " + std::to_string(m_ok) + "/" + std::to_string(total()) + "，" +
           std::to_string(m_failed) + " 个失败，下次启动重试";
}

std::string WarmFill::record() const {
    std::string text = "base " + m_baseUrl + "\n";
    // m_fetched is a std::map, so the lines come sorted by name.
    for (const auto& [name, hash] : m_fetched) text += hash + " " + name + "\n";
    return text;
}

}  // namespace loader
