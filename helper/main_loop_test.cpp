/*
 * Tests the clock conversion, the sleep budget, the idle wait and the pass-length setting against
 * simulated time. Each MainLoop here gets a millisecond counter as its clock, and its sleep and
 * idle wait advance that counter instead of waiting. Every expected sleep therefore follows from
 * the arithmetic of finishPass alone.
 */
#include "helper/main_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using helper::fileTimeToMilliseconds;
using helper::MainLoop;

// File time counts 100 ns units: 10,000 per millisecond and 10,000,000 per second.
constexpr std::uint64_t kTicksPerMs = 10000;
constexpr std::uint64_t kTicksPerSecond = 10000000;

struct ClockCase {
    std::uint64_t fileTime;
    std::int32_t milliseconds;
};

TEST(FileTimeToMilliseconds, WrapsSecondsTimesThousandIn32Bits) {
    const ClockCase cases[] = {
        {0, 0},
        {kTicksPerMs - 1, 0},
        {kTicksPerMs, 1},
        {kTicksPerSecond - 1, 999},
        {kTicksPerSecond, 1000},
        // 2147484 s * 1000 passes 2^31: the sum is a negative 32-bit value.
        {2147484 * kTicksPerSecond, static_cast<std::int32_t>(2147484000u)},
        // 4294968 s * 1000 = 4294968000 wraps to 704.
        {4294968 * kTicksPerSecond + 5 * kTicksPerMs, 709},
    };
    for (const ClockCase& c : cases)
        EXPECT_EQ(fileTimeToMilliseconds(c.fileTime), c.milliseconds) << c.fileTime;
}

// tBase reads 4294967250 ms, which is -46 as int32, so every step from 50 up crosses the wrap. A
// 50 ms step reads 4 against -46, and the difference is still 50.
TEST(FileTimeToMilliseconds, DifferencesSurviveTheWrap) {
    // Around the point where seconds * 1000 wraps past 2^32.
    const std::uint64_t tBase = 4294967 * kTicksPerSecond + 250 * kTicksPerMs;
    for (std::uint64_t nStepMs : {1u, 50u, 999u, 1000u, 5000u}) {
        const std::uint64_t tLater = tBase + nStepMs * kTicksPerMs;
        // The difference is taken in 64 bits and cast back to 32 bits, as finishPass does.
        const auto nDiff =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(fileTimeToMilliseconds(tLater)) -
                                       fileTimeToMilliseconds(tBase));
        EXPECT_EQ(nDiff, nStepMs);
    }
}

// A simulated world: a millisecond clock that passes only when the loop's
// updates "run" or the loop sleeps.
struct Step {
    std::uint32_t updateMs = 10;    // how long the pass's updates take
    std::int64_t clockJumpMs = 0;   // the system clock is set by this much during the updates
    std::uint32_t overSleepMs = 0;  // the sleep of this pass wakes this late
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::optional<std::uint32_t>> sleeps;  // per pass; nothing = no sleep
    // The budget after the last pass: 0 when that pass overran.
    std::uint32_t finalBudget;
};

// The scenario's name says which one failed; its bytes would say nothing.
void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class MainLoopBudget : public ::testing::TestWithParam<Scenario> {};

TEST_P(MainLoopBudget, SleepsAsScheduled) {
    const Scenario& s = GetParam();
    // Start near a 32-bit wrap of the millisecond reading.
    std::int64_t nNowMs = 2147483647 - 120;
    std::size_t nPass = 0;
    std::optional<std::uint32_t> slept;

    MainLoop loop(
        50, [&] { return static_cast<std::int32_t>(static_cast<std::uint32_t>(nNowMs)); },
        [&](std::uint32_t nMs) {
            slept = nMs;
            // nPass is shared with the loop below, so each pass's overSleepMs lengthens only its
            // own sleep.
            nNowMs += nMs + s.steps[nPass].overSleepMs;
        });

    for (nPass = 0; nPass < s.steps.size(); ++nPass) {
        // The updates and any clock jump land before finishPass reads the clock, as they would
        // inside a real pass.
        nNowMs += s.steps[nPass].updateMs + s.steps[nPass].clockJumpMs;
        // Cleared before each pass, so a pass that does not sleep compares equal to nullopt.
        slept.reset();
        loop.finishPass();
        EXPECT_EQ(slept, s.sleeps[nPass]) << s.name << ", pass " << nPass;
    }
    EXPECT_EQ(loop.budget(), s.finalBudget) << s.name;
}

constexpr std::int64_t kHourMs = 3600 * 1000;

// The first case still sleeps 50 after 30 ms of updates, because the first pass measures from
// itself. In the late wake-up case, pass 1 sleeps 40 and wakes 45 late, so pass 2 sees 85 + 10 =
// 95 ms. That reaches the 40 + 50 allowed, so there is no sleep and the budget is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainLoopBudget,
    ::testing::Values(
        Scenario{"first pass sleeps the full pass", {{30}}, {50u}, 50},
        Scenario{"10 ms updates after an exact sleep give 40 ms sleeps",
                 {{10}, {10}, {10}, {10}},
                 {50u, 40u, 40u, 40u},
                 40},
        Scenario{"a sleep 5 ms late shortens the next by 5",
                 {{10}, {10, 0, 5}, {10}, {10}},
                 {50u, 40u, 35u, 40u},
                 40},
        Scenario{"60 ms of updates: no sleep, budget 0, then normal",
                 {{10}, {60}, {10}},
                 {50u, std::nullopt, 40u},
                 40},
        Scenario{"updates plus a late wake-up reaching the pass: no sleep",
                 {{10}, {10, 0, 45}, {10}},
                 {50u, 40u, std::nullopt},
                 0},
        Scenario{"clock set back an hour: next pass at once, budget reset",
                 {{10}, {10, -kHourMs}, {10}},
                 {50u, std::nullopt, 40u},
                 40},
        Scenario{"clock set forward an hour: same",
                 {{10}, {10, kHourMs}, {10}},
                 {50u, std::nullopt, 40u},
                 40},
        Scenario{"zero-length updates keep the pass length", {{0}, {0}, {0}}, {50u, 50u, 50u}, 50}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
        // Test names may hold only letters, digits and underscores, so the index names each case,
        // and PrintTo shows the readable name.
        return "case" + std::to_string(info.index);
    });

TEST(MainLoopPassLength, FollowsTheConfiguredLength) {
    std::int64_t nNowMs = 0;
    std::vector<std::uint32_t> vecSleeps;
    MainLoop loop(
        7, [&] { return static_cast<std::int32_t>(nNowMs); },
        [&](std::uint32_t nMs) {
            vecSleeps.push_back(nMs);
            nNowMs += nMs;
        });
    for (int i = 0; i < 3; ++i) {
        nNowMs += 2;
        loop.finishPass();
    }
    // Pass 0 sleeps the full 7 ms. Every later pass sees 7 + 2 = 9 ms and sleeps 7 + 7 - 9 = 5.
    EXPECT_EQ(vecSleeps, (std::vector<std::uint32_t>{7, 5, 5}));
}

TEST(MainLoopRun, FinishesThePassThatStopsIt) {
    std::int64_t nNowMs = 1000;
    int nPasses = 0;
    int nSleeps = 0;
    bool bRunning = true;
    MainLoop loop(
        50, [&] { return static_cast<std::int32_t>(nNowMs); },
        [&](std::uint32_t nMs) {
            ++nSleeps;
            nNowMs += nMs;
        });
    // run checks running only before a pass, so the third pass, which clears it, still goes
    // through finishPass and sleeps. Waiting keeps the pace because no idle wait is given.
    loop.run([&] { return bRunning; },
             [&] {
                 ++nPasses;
                 nNowMs += 10;
                 if (nPasses == 3) bRunning = false;
                 return helper::PassWork::Waiting;
             });
    EXPECT_EQ(nPasses, 3);
    EXPECT_EQ(nSleeps, 3);  // the stopping pass still sleeps
}

// Passes that leave nothing to do wait idle instead of keeping the pace;
// with a pass length of 0 ready work runs at once and anything else waits.
TEST(MainLoopIdle, WaitsOnlyWithoutWork) {
    using helper::PassWork;
    const std::string kIdle = "idle";
    const std::string kAtOnce = "at once";
    const struct {
        const char* name;
        std::uint32_t passMs;
        std::vector<PassWork> work;
        std::vector<std::string> after;  // per pass: a sleep's length, idle or at once
    } cases[] = {
        {"work under way keeps the pace", 50, {PassWork::Waiting, PassWork::Waiting}, {"50", "40"}},
        {"ready work keeps the pace", 50, {PassWork::Ready, PassWork::Ready}, {"50", "40"}},
        {"nothing to do waits", 50, {PassWork::None}, {kIdle}},
        {"the pace starts again after a wait",
         50,
         {PassWork::Waiting, PassWork::None, PassWork::Waiting, PassWork::Waiting},
         {"50", kIdle, "50", "40"}},
        {"on demand: ready work at once",
         0,
         {PassWork::Ready, PassWork::Ready},
         {kAtOnce, kAtOnce}},
        {"on demand: work under way waits", 0, {PassWork::Waiting}, {kIdle}},
        {"on demand: nothing to do waits", 0, {PassWork::None, PassWork::Ready}, {kIdle, kAtOnce}},
    };
    for (const auto& c : cases) {
        std::int64_t nNowMs = 0;
        std::string after;
        MainLoop loop(
            c.passMs, [&] { return static_cast<std::int32_t>(nNowMs); },
            [&](std::uint32_t nMs) {
                after = std::to_string(nMs);
                nNowMs += nMs;
            },
            [&] {
                after = kIdle;
                // The idle wait jumps the clock 5000 ms, yet the next pass sleeps 50. This holds
                // only because finishPass drops the old reading instead of counting those 5000 ms
                // as an overrun.
                nNowMs += 5000;
            });
        for (std::size_t i = 0; i < c.work.size(); ++i) {
            nNowMs += 10;
            // kAtOnce survives only if finishPass neither slept nor waited.
            after = kAtOnce;
            loop.finishPass(c.work[i]);
            EXPECT_EQ(after, c.after[i]) << c.name << ", pass " << i;
        }
    }
}

TEST(MainLoopRun, RunsNoPassWhenNotRunning) {
    int nPasses = 0;
    MainLoop loop(
        50, [] { return 0; }, [](std::uint32_t) {});
    // running is checked before the first pass, so a loop that is never running calls the pass
    // zero times.
    loop.run([] { return false; },
             [&] {
                 ++nPasses;
                 return helper::PassWork::None;
             });
    EXPECT_EQ(nPasses, 0);
}

}  // namespace

namespace {

TEST(ChoosePassMilliseconds, KeepsTheDefaultForAbsentOrUnusableValues) {
    const struct {
        std::optional<int> configured;
        std::uint32_t expected;
    } cases[] = {
        {std::nullopt, 50}, {1, 1},      {20, 20},         {50, 50}, {10000, 10000}, {0, 0},
        {-1, 50},           {10001, 50}, {2147483647, 50},
    };
    // 0 is a valid length, meaning passes on demand. Negatives and anything above 10000, up to the
    // int maximum, fall back to 50.
    for (const auto& c : cases)
        EXPECT_EQ(helper::choosePassMilliseconds(c.configured), c.expected)
            << (c.configured ? std::to_string(*c.configured) : "absent");
}

}  // namespace
