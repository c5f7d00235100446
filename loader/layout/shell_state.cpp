/*
 * Extends the launcher's three-flag scheme to tray and caption entries. allows decides from the
 * playing and box flags whether an entry may act, and toggle goes through it: an open box blocks
 * F9 but not a refresh. trayActivated shows even under a box. Nothing acts while playing.
 */
#include "loader/layout/shell_state.h"

// Depends on the entry alone. The caller still needs allows and then beginBox before opening the
// box.
bool ShellState::opensBox(ShellEntry entry) {
    return entry == ShellEntry::ClearCache || entry == ShellEntry::Hosts ||
           entry == ShellEntry::Quit;
}

bool ShellState::allows(ShellEntry entry) const {
    if (m_bPlaying) return false;
    // Refreshing the page opens nothing over a box: it may run under one.
    if (entry == ShellEntry::Refresh) return true;
    return !m_bBox;
}

ShellCommand ShellState::toggle() {
    if (!allows(ShellEntry::Toggle)) return ShellCommand::None;
    m_bHidden = !m_bHidden;
    return m_bHidden ? ShellCommand::Hide : ShellCommand::Show;
}

ShellCommand ShellState::trayActivated() {
    // Only the playing flag is checked; an open box stays open above the shown window.
    if (m_bPlaying) return ShellCommand::None;
    m_bHidden = false;
    return ShellCommand::Show;
}

bool ShellState::beginBox() {
    if (m_bBox || m_bPlaying) return false;
    m_bBox = true;
    return true;
}

void ShellState::endBox() {
    m_bBox = false;
}

void ShellState::beginGame() {
    m_bPlaying = true;
}

ShellCommand ShellState::endGame() {
    m_bPlaying = false;
    // Clearing hidden makes the next toggle hide the launcher.
    m_bHidden = false;
    return ShellCommand::Show;
}
