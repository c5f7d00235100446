/*
 * Downloads one URL through a fresh Session, so no connection is reused between calls. The body
 * goes to strFile plus ".part" first.
 */
#include "update/fetch_file.h"

#include "platform/stop_signal.h"
#include "transfer/session.h"

FetchOutcome FetchUntilStopped(const std::string& strUrl, const std::string& strFile,
                               platform::Env& env, const std::atomic<bool>* pGiveUp,
                               long silenceSeconds) {
    transfer::FileSink sink(strFile, strFile + ".part", env);
    if (!sink.open()) return FetchOutcome::cannotCreate;
    transfer::Request request;
    request.url = strUrl;
    request.responseStartSeconds = silenceSeconds;
    request.lowSpeedBytes = 1;
    request.lowSpeedSeconds = silenceSeconds;
    // Ignores the byte counts and returns false once loader is asked to stop or *pGiveUp holds
    // true; a null pGiveUp is never read.
    request.progress = [pGiveUp](std::int64_t, std::int64_t) {
        return !StopSignal::get().requested() && !(pGiveUp && *pGiveUp);
    };
    transfer::Session session;
    return session.fetchToFile(request, sink).ok() ? FetchOutcome::fetched : FetchOutcome::failed;
}
