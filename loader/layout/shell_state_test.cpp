// The shell both windows share: hot key, tray entries and the one-box guard.
#include "loader/layout/shell_state.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellStateTest, HotKeyTrayAndGame) {
    ShellState state;
    EXPECT_EQ(state.toggle(), ShellCommand::Hide);
    EXPECT_TRUE(state.hidden());
    EXPECT_EQ(state.toggle(), ShellCommand::Show);
    EXPECT_FALSE(state.hidden());

    // A tray double-click shows the window and counts as shown for the next F9.
    state.toggle();
    EXPECT_EQ(state.trayActivated(), ShellCommand::Show);
    EXPECT_EQ(state.toggle(), ShellCommand::Hide);
    state.trayActivated();

    // One box at a time; while it is open F9 does nothing.
    EXPECT_TRUE(state.beginBox());
    EXPECT_FALSE(state.beginBox());
    EXPECT_EQ(state.toggle(), ShellCommand::None);
    state.endBox();
    EXPECT_TRUE(state.beginBox());
    state.endBox();

    // Playing: nothing acts; the end of the game shows the launcher.
    state.toggle();
    state.beginGame();
    EXPECT_EQ(state.toggle(), ShellCommand::None);
    EXPECT_EQ(state.trayActivated(), ShellCommand::None);
    EXPECT_FALSE(state.beginBox());
    EXPECT_EQ(state.endGame(), ShellCommand::Show);
    EXPECT_FALSE(state.hidden());
}

enum class Given { Shown, Hidden, BoxOpen, Playing };

ShellState stateFor(Given given) {
    ShellState state;
    switch (given) {
        case Given::Shown: break;
        case Given::Hidden: state.toggle(); break;
        case Given::BoxOpen: state.beginBox(); break;
        case Given::Playing: state.beginGame(); break;
    }
    return state;
}

TEST(ShellStateTest, EntriesByState) {
    // Every entry, in every state: may it act, and may its box open. Both
    // windows run their entries through this table; the game window's
    // "打开HOSTS" used to open over its close confirmation.
    const struct {
        Given given;
        ShellEntry entry;
        bool allowed;
        bool boxOpens;
    } cases[] = {
        {Given::Shown, ShellEntry::Refresh, true, false},
        {Given::Shown, ShellEntry::Toggle, true, false},
        {Given::Shown, ShellEntry::ClearCache, true, true},
        {Given::Shown, ShellEntry::Hosts, true, true},
        {Given::Shown, ShellEntry::Quit, true, true},
        {Given::Shown, ShellEntry::Menu, true, false},
        // Hidden: the tray's entries still act.
        {Given::Hidden, ShellEntry::Toggle, true, false},
        {Given::Hidden, ShellEntry::Hosts, true, true},
        {Given::Hidden, ShellEntry::Quit, true, true},
        // A box open: no second box, no toggle, no menu; a refresh opens nothing.
        {Given::BoxOpen, ShellEntry::Refresh, true, false},
        {Given::BoxOpen, ShellEntry::Toggle, false, false},
        {Given::BoxOpen, ShellEntry::ClearCache, false, false},
        {Given::BoxOpen, ShellEntry::Hosts, false, false},
        {Given::BoxOpen, ShellEntry::Quit, false, false},
        {Given::BoxOpen, ShellEntry::Menu, false, false},
        // The launcher while its game window is open: nothing.
        {Given::Playing, ShellEntry::Refresh, false, false},
        {Given::Playing, ShellEntry::Toggle, false, false},
        {Given::Playing, ShellEntry::Hosts, false, false},
        {Given::Playing, ShellEntry::Quit, false, false},
    };
    for (const auto& c : cases) {
        ShellState state = stateFor(c.given);
        SCOPED_TRACE(testing::Message() << int(c.given) << " entry " << int(c.entry));
        EXPECT_EQ(state.allows(c.entry), c.allowed);
        if (ShellState::opensBox(c.entry)) {
            EXPECT_EQ(state.allows(c.entry) && state.beginBox(), c.boxOpens);
        } else {
            EXPECT_FALSE(c.boxOpens);
        }
    }
}

}  // namespace
