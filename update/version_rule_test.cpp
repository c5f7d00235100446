#include "update/version_rule.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

struct PieceCase {
    const char* piece;
    int value;
};

TEST(VersionRuleTest, PiecesConvertFromTheirLeadingDigits) {
    const PieceCase cases[] = {
        {"10", 10},
        {"007", 7},
        {"4b", 4},
        {"b4", 0},
        {" 2", 2},
        {"+3", 3},
        {"-1", -1},
        {"+-1", 0},
        {"", 0},
        {"2 1", 2},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const PieceCase& c : cases) EXPECT_EQ(VersionPieceToInt(c.piece), c.value) << c.piece;
}

TEST(VersionRuleTest, EmptyPiecesAreDropped) {
    EXPECT_EQ(SplitVersion("1..0.4"), (std::vector<std::string>{"1", "0", "4"}));
    EXPECT_EQ(SplitVersion(".1.0.4."), (std::vector<std::string>{"1", "0", "4"}));
    EXPECT_EQ(SplitVersion(""), std::vector<std::string>{});
    EXPECT_EQ(SplitVersion("..."), std::vector<std::string>{});
}

struct OfferCase {
    const char* installed;
    const char* offered;
    enum { Newer, NotNewer, Unusable } expected;
};

TEST(VersionRuleTest, OnlyANewerThreePieceOfferIsTaken) {
    const OfferCase cases[] = {
        {"1.2.9", "1.10.0", OfferCase::Newer},  // numeric, not text, comparison
        {"1.0.3", "1.0.4", OfferCase::Newer},
        {"1.0.3", "2.0.0", OfferCase::Newer},
        {"1.9.9", "2.0.0", OfferCase::Newer},
        {"1.0.3", "1..0.4", OfferCase::Newer},
        {"1.0.3", "1.0.3", OfferCase::NotNewer},
        {"1.0.3", "1.0.2", OfferCase::NotNewer},
        {"2.0.0", "1.9.9", OfferCase::NotNewer},
        {"1.0.3", "01.0.3", OfferCase::NotNewer},
        {"1.0.3", "1.0.3b", OfferCase::NotNewer},
        {"1.0.3", "1.1", OfferCase::Unusable},      // two pieces
        {"1.0.3", "1.0.3.1", OfferCase::Unusable},  // four pieces
        {"1.0.3", "", OfferCase::Unusable},
        {"1.0", "1.0.4", OfferCase::Unusable},  // installed unusable
    };
    for (const OfferCase& c : cases) {
        const auto installed = ParseVersion(c.installed);
        const auto offered = ParseVersion(c.offered);
        if (c.expected == OfferCase::Unusable) {
            EXPECT_FALSE(installed && offered) << c.installed << " / " << c.offered;
            continue;
        }
        ASSERT_TRUE(installed && offered) << c.installed << " / " << c.offered;
        EXPECT_EQ(IsNewerVersion(*offered, *installed), c.expected == OfferCase::Newer)
            << c.installed << " / " << c.offered;
    }
}

}  // namespace
