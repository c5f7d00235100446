#include "loader/startup/restart_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(RestartPaceTest, AtMostOneStartPerInterval) {
    // Times in milliseconds from an arbitrary point; the interval is 3 s.
    struct Step {
        int at;        // when it is asked
        bool may;      // whether a start may happen then
        int earliest;  // the earliest start from then on
        bool start;    // a start happens then (when it may)
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"never started: at once", {{0, true, 0, false}, {50000, true, 50000, false}}},
        {"ended long after its start: at once", {{0, true, 0, true}, {60000, true, 60000, true}}},
        {"ended right after its start: when the interval has passed",
         {{0, true, 0, true},
          {100, false, 3000, false},
          {2999, false, 3000, false},
          {3000, true, 3000, true},
          {3200, false, 6000, false}}},
        {"a start that did not happen moves nothing",
         {{0, true, 0, true},
          {3500, true, 3500, false},
          {9000, true, 9000, true},
          {9001, false, 12000, false}}},
    };
    const RestartPace::Clock::time_point origin{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartPace pace(3s);
        for (const Step& step : c.steps) {
            const auto now = origin + std::chrono::milliseconds(step.at);
            EXPECT_EQ(pace.mayStart(now), step.may) << step.at;
            EXPECT_EQ(pace.earliestStart(now), origin + std::chrono::milliseconds(step.earliest))
                << step.at;
            if (step.start && step.may) pace.started(now);
        }
    }
}

}  // namespace
