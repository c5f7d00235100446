/*
 * Picks the frame of a horizontal sprite strip for two kinds of button and gives the width of one
 * frame. Every frame index is clamped so it stays inside the strip.
 */
#include "loader/layout/sprite_frame.h"

int bmpButtonStateAfter(int nState, BmpButtonEvent event, int nFrameCount) {
    switch (event) {
        case BmpButtonEvent::Hover: return 1;
        // A two-frame strip has no pressed frame: it keeps the hover frame.
        case BmpButtonEvent::Press: return nFrameCount == 2 ? 1 : 2;
        case BmpButtonEvent::Release: return 1;
        case BmpButtonEvent::Leave: return 0;
    }
    // Reached only with a value outside the enum; the state is then kept.
    return nState;
}

// Disabled wins over any state. Examples: state 2 with 2 frames shows frame 1, disabled with 4
// frames shows 3, and no frames shows 0.
int bmpButtonFrame(int nState, bool bEnabled, int nFrameCount) {
    if (nFrameCount <= 0) return 0;
    int nLast = nFrameCount - 1;
    if (!bEnabled) return nLast;
    if (nState < 0) return 0;
    return nState > nLast ? nLast : nState;
}

int duiButtonFrame(bool bHover, bool bPressed, bool bDisabled, unsigned nFrameCount) {
    // Checked in priority order. A pressed button on a two-frame strip falls through to the hover
    // frame 1.
    if (bDisabled && nFrameCount > 3) return 3;
    if (bPressed && nFrameCount > 2) return 2;
    if (bHover && nFrameCount > 1) return 1;
    return 0;
}

int spriteFrameWidth(int nStripWidth, int nFrameCount) {
    // Integer division drops any remainder; zero frames gives the whole strip.
    return nFrameCount > 0 ? nStripWidth / nFrameCount : nStripWidth;
}
