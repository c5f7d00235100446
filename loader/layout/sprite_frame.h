#pragma once
// Which frame of a horizontal sprite strip a button shows.

// CBmpButton: an owner-drawn button with a state (0 normal, 1 hover,
// 2 pressed). Disabled shows the last frame; a state beyond the strip shows
// the last frame too, so a short strip never draws outside itself.
enum class BmpButtonEvent { Hover, Press, Release, Leave };
int bmpButtonStateAfter(int nState, BmpButtonEvent event, int nFrameCount);
int bmpButtonFrame(int nState, bool bEnabled, int nFrameCount);

// CDUIButton: a windowless button with flags. 3 disabled, 2 pressed,
// 1 hover, 0 normal, each only when the strip has that frame.
int duiButtonFrame(bool bHover, bool bPressed, bool bDisabled, unsigned nFrameCount);

// The width of one frame of a strip `nStripWidth` pixels wide.
int spriteFrameWidth(int nStripWidth, int nFrameCount);
