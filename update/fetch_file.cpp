#include "update/fetch_file.h"

#include "platform/stop_signal.h"
#include "transfer/session.h"

FetchOutcome FetchUntilStopped(const std::string& strUrl, const std::string& strFile,
                               platform::Env& env) {
    transfer::FileSink sink(strFile, strFile + ".part", env);
    if (!sink.open()) return FetchOutcome::cannotCreate;
    transfer::Request request;
    request.url = strUrl;
    request.progress = [](std::int64_t, std::int64_t) { return !StopSignal::get().requested(); };
    transfer::Session session;
    return session.fetchToFile(request, sink).ok() ? FetchOutcome::fetched : FetchOutcome::failed;
}
