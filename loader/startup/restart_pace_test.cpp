#include "loader/startup/restart_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(RestartPaceTest, AtMostOneStartPerIntervalAndLongerWhileItKeepsEnding) {
    // Times in milliseconds from an arbitrary point; the first interval is
    // 3 s.
    struct Step {
        int at;        // when it is asked
        bool may;      // whether a start may happen then
        int earliest;  // the earliest start from then on
        bool start;    // a start happens then (when it may)
    };
    // A start within a steady run's time (30 s) after the interval let it
    // happen doubles the interval, up to the longest (60 s); a later start
    // sets it back to 3 s.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"never started: at once", {{0, true, 0, false}, {50000, true, 50000, false}}},
        {"ended long after its start: at once",
         {{0, true, 0, true}, {60000, true, 60000, true}, {60100, false, 63000, false}}},
        {"ended right after its start: when the interval has passed",
         {{0, true, 0, true},
          {100, false, 3000, false},
          {2999, false, 3000, false},
          {3000, true, 3000, true},
          {3200, false, 9000, false}}},
        {"a start that did not happen moves nothing",
         {{0, true, 0, true},
          {3500, true, 3500, false},
          {9000, true, 9000, true},
          {9001, false, 15000, false}}},
        {"ending again and again: the interval doubles up to the longest",
         {{0, true, 0, true},
          {3000, true, 3000, true},
          {9000, true, 9000, true},
          {21000, true, 21000, true},
          {45000, true, 45000, true},
          {93000, true, 93000, true},
          {93001, false, 153000, false},
          {153000, true, 153000, true},
          {153001, false, 213000, false}}},
        {"a steady run sets the interval back",
         {{0, true, 0, true},
          {3000, true, 3000, true},
          {9000, true, 9000, true},
          {9001, false, 21000, false},
          {60000, true, 60000, true},
          {60001, false, 63000, false}}},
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
