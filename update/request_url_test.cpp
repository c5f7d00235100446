/*
 * Checks three things: the stamp produced for fixed calendar times, the digits that TimeStampedUrl
 * appends after "?v=", and the refusal of composed URLs longer than kMaxUrlLength.
 */
#include "update/request_url.h"

#include <gtest/gtest.h>

namespace {

struct StampCase {
    const char* name;
    int year, month, day, hour, minute, second;
    const char* stamp;
};

TEST(RequestUrlTest, StampIsTheTimeInFourteenDigitsAndNothingElse) {
    // With %04d, the year 999 becomes "0999", so the stamp keeps its width. A seconds value of 60
    // passes through unchanged.
    const StampCase cases[] = {
        {"ordinary", 2026, 12, 13, 5, 2, 7, "20261213050207"},
        {"first second of a year", 2027, 1, 1, 0, 0, 0, "20270101000000"},
        {"last second of a year", 1999, 12, 31, 23, 59, 59, "19991231235959"},
        {"leap second", 2016, 12, 31, 23, 59, 60, "20161231235960"},
        {"year before 1000 keeps four digits", 999, 3, 4, 5, 6, 7, "09990304050607"},
    };
    // Each case is filled into a std::tm the way localtime fills one: the year minus 1900 and the
    // month counted from zero.
    for (const StampCase& c : cases) {
        std::tm time{};
        time.tm_year = c.year - 1900;
        time.tm_mon = c.month - 1;
        time.tm_mday = c.day;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(FormatRequestStamp(time), c.stamp) << c.name;
    }
}

TEST(RequestUrlTest, StampedUrlEndsWithTheDigitsOfTheStamp) {
    const std::optional<std::string> url = TimeStampedUrl("http://h/api", "kestavar.ini");
    ASSERT_TRUE(url);
    const std::string prefix = "http://h/api/kestavar.ini?v=";
    ASSERT_EQ(url->substr(0, prefix.size()), prefix);
    // Everything after the prefix counts as the stamp, so the check covers whatever follows "?v=".
    const std::string stamp = url->substr(prefix.size());
    EXPECT_EQ(stamp.size(), 14u) << *url;
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << *url;
}

TEST(RequestUrlTest, UrlsLongerThanTheLimitAreRefused) {
    EXPECT_EQ(UpdateFileUrl("http://h", "1.0.1", "a.dll"),
              std::optional<std::string>("http://h/1.0.1/a.dll"));
    const std::string base = "http://h/" + std::string(kMaxUrlLength, 'p');
    EXPECT_EQ(UpdateFileUrl(base, "1.0.1", "a.dll"), std::nullopt);
    EXPECT_EQ(TimeStampedUrl(base, "update.ini"), std::nullopt);
}

}  // namespace
