/*
 * Keeps three flags (hidden, playing, modal) and turns the hot key, a tray double-click and the
 * game's start and end into a show or hide command. While the game runs, only endGame changes what
 * is shown.
 */
#include "loader/layout/launcher_state.h"

LauncherCommand LauncherState::toggle() {
    // A refused toggle leaves the hidden flag as it was, so the next allowed toggle still flips
    // from the real state.
    if (m_bPlaying || m_bModal) return LauncherCommand::None;
    m_bHidden = !m_bHidden;
    return m_bHidden ? LauncherCommand::HideBoth : LauncherCommand::ShowBoth;
}

LauncherCommand LauncherState::trayActivated() {
    if (m_bPlaying) return LauncherCommand::None;
    m_bHidden = false;
    return LauncherCommand::ShowBoth;
}

bool LauncherState::beginModal() {
    if (m_bModal || m_bPlaying) return false;
    m_bModal = true;
    return true;
}

void LauncherState::endModal() {
    m_bModal = false;
}

void LauncherState::beginGame() {
    m_bPlaying = true;
}

LauncherCommand LauncherState::endGame() {
    m_bPlaying = false;
    m_bHidden = false;
    return LauncherCommand::ShowBoth;
}
