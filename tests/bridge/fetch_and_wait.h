#pragma once
// Asks a CacheClient for one resource and waits for its result, for tests
// that want one answer at a time.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "loader/browser/cache_client.h"

namespace cachetest {

// `open`: hands out the stream a large reply goes to, as CacheClient::fetch.
inline CacheClient::Result FetchAndWait(CacheClient& client, const BridgeRequest& request,
                                        CacheClient::Opener open = {}) {
    std::promise<CacheClient::Result> promise;
    auto future = promise.get_future();
    client.fetch(
        request, [&](CacheClient::Result result) { promise.set_value(std::move(result)); },
        std::move(open));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

}  // namespace cachetest
