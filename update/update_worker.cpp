#include "update/update_worker.h"

#include <string>
#include <vector>

#include "update/update_info.h"
#include "platform/env.h"
#include "transfer/checksum_validator.h"
#include "transfer/file_sink.h"
#include "transfer/session.h"

namespace {

constexpr std::size_t kMaxFileName = 255;
const char kTemporaryFile[] = ".update.part";

int percentOf(std::int64_t nReceived, std::int64_t nExpected) {
    if (nExpected <= 0 || nReceived <= 0) return 0;
    if (nReceived >= nExpected) return 100;
    return static_cast<int>(nReceived * 100 / nExpected);
}

class Run {
public:
    Run(IUpdateView& view, const std::atomic<bool>& cancelled, platform::Env& env)
        : m_view(view), m_cancelled(cancelled), m_env(env) {}

    bool downloadAll() {
        UpdateInfo& info = UpdateInfo::get();
        // Entries are local file names; anything that could reach outside
        // the installation directory fails the update before any download.
        for (int i = 0; i < info.fileCount(); ++i) {
            if (!IsPlainFileEntry(info.fileAt(i))) return false;
        }
        // A signed update is taken only file by proven file.
        if (info.isSigned() && !info.everyFileHasChecksum()) return false;
        transfer::Session session;
        bool bSuccess = true;
        for (int i = 0; i < info.fileCount() && bSuccess; ++i) {
            bSuccess =
                download(session, info.fileAt(i), info.urlAt(i), info.checksumOf(info.fileAt(i)));
        }
        return bSuccess;
    }

    void deleteCreatedFiles() {
        for (const std::string& strName : m_vecCreated) m_env.deleteFile(strName);
    }

private:
    bool download(transfer::Session& session, const std::string& strEntry,
                  const std::string& strUrl, const std::string& strChecksum) {
        if (strEntry.empty() || strUrl.empty() || m_cancelled) return false;
        m_view.fileStarted(strEntry);
        const std::string strLocal = strEntry + ".update";
        if (strLocal.size() > kMaxFileName) return false;
        // The temporary name does not end in ".update": the updater never
        // takes it for a file to install.
        transfer::FileSink sink(strLocal, kTemporaryFile, m_env);
        if (!sink.open()) return false;
        // A copy left from an earlier run is not this run's file.
        m_vecCreated.push_back(strLocal);
        transfer::ChecksumValidator checksum(strChecksum);
        sink.addValidator(checksum);

        transfer::Request request;
        request.url = strUrl;
        request.progress = [this](std::int64_t nReceived, std::int64_t nExpected) {
            if (m_cancelled) return false;
            const int nPercent = percentOf(nReceived, nExpected);
            if (nPercent != m_nPercent) {
                m_nPercent = nPercent;
                m_view.setProgress(nPercent);
            }
            return true;
        };
        return session.fetchToFile(request, sink).ok() && !m_cancelled;
    }

    IUpdateView& m_view;
    const std::atomic<bool>& m_cancelled;
    platform::Env& m_env;
    std::vector<std::string> m_vecCreated;
    int m_nPercent = 0;  // the bar is not reset between files
};

}  // namespace

bool UpdateWorker(IUpdateView& view, const std::atomic<bool>& cancelled, platform::Env& env) {
    view.updateStarted();
    Run run(view, cancelled, env);
    // The last look at `cancelled` decides: after it the run is committed.
    // A version that cannot be handed to updater fails the run as well: no
    // file without its version is left for updater to install.
    const bool bSuccess = run.downloadAll() && !cancelled && FinishUpdate(true, env);
    if (!bSuccess) {
        run.deleteCreatedFiles();
        FinishUpdate(false, env);
    }
    view.updateDone(bSuccess);
    return bSuccess;
}
