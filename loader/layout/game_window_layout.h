#pragma once
// Geometry of the game window: where the frame picture's slices go for a
// window size, where the caption buttons sit, where the game page goes, and
// which rectangle the window takes when it is maximised or restored. Plain
// values only; the window applies them.
#include <array>
#include <optional>

struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const {
        return px >= x && px < right() && py >= y && py < bottom();
    }
    bool operator==(const LayoutRect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// Height of the caption band and width of the other three frame edges.
constexpr int kCaptionHeight = 25;
constexpr int kBorderWidth = 3;

// One piece of the frame: the part `source` of the frame picture drawn
// (scaled) into `dest` of the window.
struct FrameSlice {
    LayoutRect dest;
    LayoutRect source;
};

// The eight frame slices in drawing order (bottom edge, bottom-right and
// bottom-left corners, left and right edges, caption band, top-left and
// top-right pieces) for a window of width x height and a frame picture of
// pictureWidth x pictureHeight.
std::array<FrameSlice, 8> FrameSlices(int width, int height, int pictureWidth, int pictureHeight);

// Where the game page goes inside a window of width x height.
LayoutRect PageRect(int width, int height);

// The caption buttons, by command identifier.
enum CaptionCommand : int {
    kCloseCommand = 110,
    kMaximiseCommand = 111,
    kMinimiseCommand = 112,
    kHideCommand = 113,
    kTrayMenuCommand = 114,
    kTrimMemoryCommand = 117,
};

struct CaptionButtonInfo {
    int command;
    int spriteIndex;  // index into the window's sprite list
    int spriteWidth;  // the whole sprite: three frames side by side
    int spriteHeight;
    int leftFromRight;   // left edge = window width - leftFromRight
    int rightFromRight;  // right edge = window width - rightFromRight
};

// The six buttons in identifier order (the order they are drawn in).
const std::array<CaptionButtonInfo, 6>& CaptionButtons();

// The rectangle of caption button `command` for a window `width` wide;
// empty for an unknown command.
LayoutRect CaptionButtonRect(int command, int width);

// The command of the caption button under (x, y) in window coordinates.
std::optional<int> CaptionButtonAt(int x, int y, int width);

// The borders a press at (x, y) resizes: the outer kResizeGrip pixels of a
// window width x height, none while maximised. Bit set of FrameEdge.
constexpr int kResizeGrip = 4;
enum FrameEdge : unsigned { kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8 };
unsigned FrameEdgesAt(int x, int y, int width, int height, bool maximised);

// The pointer over the frame at (x, y): a sizing arrow on the borders, the
// window's own pointer ("game_cursor.png") everywhere else.
enum class FramePointer {
    Game,
    SizeHorizontal,    // left or right border
    SizeVertical,      // top or bottom border
    SizeDiagonal,      // top-left or bottom-right corner
    SizeAntiDiagonal,  // top-right or bottom-left corner
};
FramePointer FramePointerAt(int x, int y, int width, int height, bool maximised);

// The rectangle the window takes when restored before it was ever
// restored by hand: 70 % of the work area's size, centred in it.
LayoutRect InitialRestoredRect(const LayoutRect& workArea);

// Maximised, the window fills the work area at the work area's origin (a
// panel on the top or left edge stays visible).
LayoutRect MaximisedRect(const LayoutRect& workArea);

// Maximise and restore: the window's state and the rectangle to move to.
struct GameWindowPlacement {
    bool maximised = false;
    LayoutRect restored;  // where "restore" goes

    // Starts maximised, with the centred restored rectangle.
    static GameWindowPlacement initial(const LayoutRect& workArea);
    // The maximise/restore button: returns the rectangle to move to.
    // Maximising remembers `current` as the rectangle to restore to.
    LayoutRect toggle(const LayoutRect& current, const LayoutRect& workArea);
    // The rectangle after the window comes back from minimised.
    LayoutRect afterUnminimise(const LayoutRect& workArea) const;
};
