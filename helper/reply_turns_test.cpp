/*
 * Drives ReplyTurns through scripted passes of the main loop, with a LineCheck that ignores the
 * socket and looks up each serial in a map the scenario edits. Each pass queues answers, applies
 * state changes, calls resumeDrained, then takes answers up to a limit and compares the order
 * taken, with dropped ones in brackets. A final check counts the lines still stalled, and a
 * separate test shows that only the first answer of a line keeps its file.
 */
#include "helper/reply_turns.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using LineState = ReplyTurns::LineState;

// One pass of the main loop as the turns see it: answers become ready, the
// connections' output changes, then up to `limit` answers are taken.
struct Pass {
    std::vector<std::pair<ConnectionSerial, const char*>> queued;
    std::map<ConnectionSerial, LineState> states;  // changes before the pass
    int limit = 0;                                 // 0: as many as have turns
    // The answers taken, in order; one for a connection that has gone is
    // in brackets (dropped, not written).
    std::string taken;
};

// finalStalled is stalledCount after the last pass: 1 where a full line never drained.
struct Scenario {
    const char* name;
    std::vector<Pass> passes;
    std::size_t finalStalled;
};

// gtest prints a failing parameter with this, so the scenario's name shows instead of its bytes.
void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class ReplyTurnsOrder : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReplyTurnsOrder, TakesAnswersAsScheduled) {
    const Scenario& s = GetParam();
    // The connections' state, as the net library would report it; a
    // connection not named is writable.
    std::map<ConnectionSerial, LineState> states;
    // Captured by reference, so states set in later passes reach the same ReplyTurns; a serial
    // never named stays Writable.
    ReplyTurns turns([&](INetSocket*, ConnectionSerial serial) {
        auto it = states.find(serial);
        return it == states.end() ? LineState::Writable : it->second;
    });

    for (std::size_t pass = 0; pass < s.passes.size(); ++pass) {
        const Pass& p = s.passes[pass];
        for (const auto& [serial, label] : p.queued) {
            // Any non-null socket: the state comes from the check above.
            INetSocket* socket = reinterpret_cast<INetSocket*>(0x1000 + serial);
            turns.queue(
                ReturnItem::answer(socket, label, std::string("res/") + label, true, serial));
        }
        // States are applied after queueing and before resumeDrained, so a line set Writable or
        // Gone here rejoins the turns within this pass; a state stays until a later pass changes
        // it.
        for (const auto& [serial, state] : p.states) states[serial] = state;

        turns.resumeDrained();
        std::string taken;
        ReturnItem item;
        bool live = false;
        // A limit of 0 takes until next returns false; otherwise it stops after limit answers,
        // leaving the rest in turn order.
        for (int n = 0; (p.limit == 0 || n < p.limit) && turns.next(item, live); ++n) {
            if (!taken.empty()) taken += ' ';
            taken += live ? item.strLocalPath : "(" + item.strLocalPath + ")";
        }
        EXPECT_EQ(taken, p.taken) << s.name << ", pass " << pass;
    }
    EXPECT_EQ(turns.stalledCount(), s.finalStalled) << s.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTurnsOrder,
    ::testing::Values(
        Scenario{"one connection: its answers in the order they became ready",
                 {{{{1, "a"}, {1, "b"}, {1, "c"}}, {}, 0, "a b c"}},
                 0},
        Scenario{"many answers of one do not hold back another's single one",
                 {{{{1, "a"}, {1, "b"}, {1, "c"}, {2, "x"}}, {}, 0, "a x b c"}},
                 0},
        Scenario{"the pass limit leaves the rest, in turn, for the next pass",
                 {{{{1, "a"}, {1, "b"}, {2, "x"}, {2, "y"}}, {}, 3, "a x b"},
                  {{{3, "p"}}, {}, 0, "y p"}},
                 0},
        Scenario{"a full line is stalled, the others go on",
                 {{{{1, "a"}, {1, "b"}, {2, "x"}}, {{1, LineState::Full}}, 0, "x"},
                  {{{1, "c"}}, {}, 0, ""}},
                 1},
        Scenario{"a drained line takes turns again, its order kept",
                 {{{{1, "a"}, {2, "x"}}, {{1, LineState::Full}}, 0, "x"},
                  {{{1, "b"}, {2, "y"}}, {}, 0, "y"},
                  {{}, {{1, LineState::Writable}}, 0, "a b"}},
                 0},
        Scenario{"a line stalled after some answers keeps the rest",
                 {{{{1, "a"}, {1, "b"}, {1, "c"}}, {}, 1, "a"},
                  {{}, {{1, LineState::Full}}, 0, ""},
                  {{}, {{1, LineState::Writable}}, 0, "b c"}},
                 0},
        Scenario{"a gone connection's answers are dropped in their turns",
                 {{{{1, "a"}, {2, "x"}, {1, "b"}}, {{1, LineState::Gone}}, 0, "(a) x (b)"}},
                 0},
        Scenario{"a stalled connection that goes is dropped, not kept stalled",
                 {{{{1, "a"}, {1, "b"}}, {{1, LineState::Full}}, 0, ""},
                  {{}, {{1, LineState::Gone}}, 0, "(a) (b)"}},
                 0}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
        // Scenario names contain spaces, which gtest does not allow in test names, so the index is
        // used.
        return "case" + std::to_string(info.index);
    });

TEST(ReplyTurnsQueue, AnswerWaitingBehindAnotherHoldsNoFile) {
    ReplyTurns turns([](INetSocket*, ConnectionSerial) { return LineState::Writable; });
    // The file is only looked at for being there; any object stands in.
    auto holder = std::make_shared<int>(0);
    const std::shared_ptr<const helper::OpenFile> file(
        holder, reinterpret_cast<const helper::OpenFile*>(holder.get()));
    INetSocket* socket = reinterpret_cast<INetSocket*>(0x1000);
    for (const char* label : {"a", "b"}) {
        ReturnItem item = ReturnItem::answer(socket, label, label, true, 1);
        item.file = file;
        turns.queue(std::move(item));
    }
    ReturnItem item;
    bool live = false;
    ASSERT_TRUE(turns.next(item, live));
    EXPECT_TRUE(item.file) << "the first answer sends the file it was found with";
    ASSERT_TRUE(turns.next(item, live));
    EXPECT_FALSE(item.file) << "a waiting answer looks its file up when written";
    EXPECT_FALSE(turns.next(item, live));
    EXPECT_FALSE(turns.hasTurns());
}

}  // namespace
