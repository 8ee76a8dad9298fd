// Stored window layouts and the one scaling routine both windows use.
//
// Layouts are kept as data, in pixels on a screen of 120 pixels per inch,
// exactly as designed. A window is scaled once, when it is created:
//   1. On a screen of another logical resolution the window's font height
//      becomes stored_height * dpi / 120 (nearest pixel, halves away).
//   2. The height of "0" in the font actually used is measured; if it is
//      not the stored text height, every control edge is multiplied by
//      measured / stored (nearest pixel, halves away), and so are fonts of
//      controls that have their own. Positions on the screen and a stored
//      outer size are never scaled.
// Example: stored text height 24, measured 17 -> a control at left 24,
// width 177 becomes left 17, right round(201 * 17 / 24) = 142, width 125.
#pragma once

#include <span>
#include <string_view>

namespace cohensf2::ui {

enum class Align { kNone, kTop, kBottom, kClient };

struct ComponentLayout {
    std::string_view name;    // objectName of the widget
    std::string_view parent;  // objectName of its parent
    int left, top, width, height;
    Align align;
    int font_height;  // own font's character height in pixels; 0: the window's font
    std::string_view font_name;  // own font's face, when font_height is set
};

struct FormLayout {
    int pixels_per_inch;  // the resolution the layout was made for
    int font_height;      // the window font's character height (positive)
    int text_height;      // height of "0" in that font at that resolution
    int client_width, client_height;  // 0 when the outer size is stored instead
    std::span<const ComponentLayout> components;
};

struct Rect {
    int left, top, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Step 1: the window font's character height on a screen of `dpi`.
int ScaledFontHeight(const FormLayout& form, int dpi);

// Step 2 for one control: its edges times measured / stored text height.
Rect ScaledRect(const ComponentLayout& c, int measured_text_height, int stored_text_height);

// Step 2 for a size or a font height.
int ScaledLength(int length, int measured_text_height, int stored_text_height);

// Where a window whose outer rectangle is `frame`, lying on monitor
// `source`, goes to appear on monitor `target`: the same offset from the
// monitor's top-left corner, pulled back so that its right and bottom
// edges (and then its left and top) stay on `target`.
//   frame (1900,100 300x200), source (1920,0 1920x1080) -> offset (-20,100)
//   ... target (0,0 1280x1024) -> (0,100 300x200)
Rect MoveOntoMonitor(const Rect& frame, const Rect& source, const Rect& target);

// The main window, Form1.
extern const FormLayout kForm1Layout;
// The table window, Tabel. Its outer size (834 x 432) is stored, not its client size.
extern const FormLayout kTabelLayout;
inline constexpr int kTabelOuterWidth = 834;
inline constexpr int kTabelOuterHeight = 432;

}  // namespace cohensf2::ui
