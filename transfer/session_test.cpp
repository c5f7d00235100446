/*
 * Runs real transfers through Session against a local HTTP origin whose behaviour is set per path,
 * then inspects the output directory. The fixture serves a 5003-byte body from one temporary
 * directory and keeps a target holding "old" in another. fetch() wires a FileSink, a
 * ChecksumValidator and a Request with short limits into Session::fetchToFile. Each check looks at
 * both the target and the ".part" file, so a failure shows as an unchanged target, not only as a
 * result code.
 */
#include "transfer/session.h"

#include <gtest/gtest.h>

#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"
#include "transfer/checksum_validator.h"
#include "transfer/file_sink.h"
#include "transfer/sha256.h"

namespace {

using testsupport::Behaviour;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_site.writeFile("f.bin", kBody);
        m_out.writeFile("f.bin", "old");
    }

    // The short limits keep every failing case quick: less than one byte in one second aborts a
    // stalled body. Four seconds bounds the wait for a response to start, and the two-second late
    // headers fit inside that.
    transfer::Result fetch(const std::string& url, const std::string& checksum,
                           long maxRedirects = 0) {
        transfer::FileSink sink(m_out.file("f.bin"), m_out.file("f.bin.part"));
        EXPECT_TRUE(sink.open());
        transfer::ChecksumValidator validator(checksum);
        sink.addValidator(validator);
        transfer::Request request;
        request.url = url;
        request.maxRedirects = maxRedirects;
        request.lowSpeedBytes = 1;
        request.lowSpeedSeconds = 1;
        request.responseStartSeconds = 4;
        return m_session.fetchToFile(request, sink);
    }

    const std::string kBody = std::string(5000, 'x') + "end";
    testsupport::TempDir m_site;
    testsupport::TempDir m_out;
    testsupport::HttpOrigin m_origin{m_site.path()};
    transfer::Session m_session;
};

// The target is replaced only by a whole, accepted answer; the temporary
// file never stays.
TEST_F(SessionTest, TheTargetChangesOnlyAfterAnAcceptedAnswer) {
    const struct {
        const char* what;
        Behaviour behaviour;
        bool rightChecksum;
        bool noChecksum;
        int code;
    } cases[] = {
        {"served, checksum agrees", Behaviour::Serve, true, false, 0},
        {"served, no checksum", Behaviour::Serve, false, true, 0},
        {"served, checksum differs", Behaviour::Serve, false, false, transfer::kWriteError},
        {"not found", Behaviour::NotFound, true, false, transfer::kHttpError},
        {"server error", Behaviour::ServerError, true, false, transfer::kHttpError},
        {"reset mid body", Behaviour::ResetMidBody, true, false, -1},
        {"stalls after the headers", Behaviour::StallAfterHeaders, true, false,
         transfer::kTimedOut},
        {"stalls half way", Behaviour::Stall, true, false, transfer::kTimedOut},
        {"headers only after 2 s", Behaviour::LateHeaders, true, false, 0},
        {"never answers", Behaviour::Silent, true, false, transfer::kTimedOut},
    };
    for (const auto& c : cases) {
        // Every case starts from the same "old" target, so a case that wrongly replaced it cannot
        // mask a later case.
        m_out.writeFile("f.bin", "old");
        m_origin.setBehaviour("/f.bin", c.behaviour);
        // A wrong checksum is the digest of other text, so the body arrives whole and only the
        // validator rejects it; the expected kWriteError shows that a rejected file counts as one
        // that could not be finished.
        const std::string checksum =
            c.noChecksum
                ? ""
                : (c.rightChecksum ? transfer::Sha256Hex(kBody) : transfer::Sha256Hex("other"));
        const transfer::Result result = fetch(m_origin.baseUrl() + "/f.bin", checksum);
        // A negative expected code accepts any failure: a reset mid-body is required to fail, not
        // to give one particular code.
        if (c.code >= 0)
            EXPECT_EQ(result.code, c.code) << c.what;
        else
            EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(m_out.readFile("f.bin"), result.ok() ? kBody : "old") << c.what;
        // No outcome, success or failure, may leave the temporary file behind.
        EXPECT_FALSE(m_out.exists("f.bin.part")) << c.what;
    }
}

// Each response of a redirect chain gets its own time to start.
TEST_F(SessionTest, ARedirectTargetSlowToStartIsWaitedFor) {
    m_site.writeFile("f.bin.moved", kBody);
    m_origin.setBehaviour("/f.bin", Behaviour::Redirect);
    m_origin.setBehaviour("/f.bin.moved", Behaviour::LateHeaders);
    // The redirect answers at once, while the moved target's headers come only after two seconds;
    // these must still fit within that response's own four-second start limit.
    const transfer::Result result =
        fetch(m_origin.baseUrl() + "/f.bin", transfer::Sha256Hex(kBody), 5);
    EXPECT_TRUE(result.ok()) << result.code;
    EXPECT_EQ(m_out.readFile("f.bin"), kBody);
    // One request to the moved path shows it was waited for, not retried.
    EXPECT_EQ(m_origin.requestCount("/f.bin.moved"), 1);
}

TEST_F(SessionTest, SpeaksOnlyHttpAndHttps) {
    // The file URL names a real file holding the body, so an unchanged target shows the scheme was
    // refused rather than read.
    for (const std::string& url :
         {"file://" + m_site.file("f.bin"), std::string("ftp://127.0.0.1/f.bin"),
          std::string("gopher://127.0.0.1/f.bin")}) {
        EXPECT_FALSE(fetch(url, "").ok()) << url;
        EXPECT_EQ(m_out.readFile("f.bin"), "old") << url;
    }
}

TEST_F(SessionTest, TheSinkEndsInTwoStepsForACallerThatPlacesTheFileItself) {
    {
        transfer::FileSink sink(m_out.file("f.bin"), m_out.file("f.bin.part"));
        EXPECT_FALSE(sink.commit()) << "never opened";
        EXPECT_FALSE(sink.putInPlace().ok()) << "never completed";
    }
    EXPECT_EQ(m_out.readFile("f.bin"), "old");

    for (const bool place : {true, false}) {
        m_out.writeFile("f.bin", "old");
        transfer::FileSink sink(m_out.file("f.bin"), m_out.file("f.bin.part"));
        ASSERT_TRUE(sink.open());
        ASSERT_TRUE(sink.write("new", 3));
        // complete() only finishes the ".part" file; the target changes only through a separate
        // putInPlace(), and discard() drops the finished file instead.
        ASSERT_TRUE(sink.complete());
        EXPECT_EQ(m_out.readFile("f.bin"), "old") << "complete alone places nothing";
        EXPECT_EQ(m_out.readFile("f.bin.part"), "new");
        if (place)
            EXPECT_TRUE(sink.putInPlace().ok());
        else
            sink.discard();
        EXPECT_EQ(m_out.readFile("f.bin"), place ? "new" : "old");
        EXPECT_FALSE(m_out.exists("f.bin.part"));
    }
    {
        // Destroyed while the completed file waits: nothing stays behind.
        transfer::FileSink sink(m_out.file("f.bin"), m_out.file("f.bin.part"));
        // The check after this block is the point: destroying a completed but unplaced sink
        // removes its temporary file.
        ASSERT_TRUE(sink.open() && sink.write("x", 1) && sink.complete());
    }
    EXPECT_FALSE(m_out.exists("f.bin.part"));
}

}  // namespace
