// What a window's stored description is made of, and the rule that scales
// it. Each window's own description lives beside its class, where only
// that window's code sees it: Unit1_layout.h/.cpp (Form1) and
// Utabel_layout.h/.cpp (Tabel). There the window's own settings and one
// named member per control with its properties, exactly as designed, in
// pixels on a screen of 120 pixels per inch; ui/form_builder.h makes
// widgets of it, and Unit1 and Utabel keep only the behaviour, reaching
// each control by its member, so a misspelt control or a control of the
// wrong class does not compile. Moving a control or changing a text is a
// one-line change in the window's layout .cpp; adding one is a member and
// its Members() entry in the .h and its description in the .cpp.
//
// A window is scaled once, when it is created:
//   1. On a screen of another logical resolution the window's font height
//      becomes stored_height * dpi / 120 (nearest pixel, halves away).
//   2. The height of "0" in the font actually used is measured; if it is
//      not the stored text height, every control edge is multiplied by
//      measured / stored (nearest pixel, halves away), and so are fonts of
//      controls that have their own and a stored client size. Positions on
//      the screen are never scaled; a stored outer size only above 120
//      dpi, so that the controls it holds fit (OuterWindowRect).
// Example: stored text height 24, measured 17 -> a control at left 24,
// width 177 becomes left 17, right round(201 * 17 / 24) = 142, width 125.
#pragma once

#include <string_view>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cohensf2::ui {

// Where a control goes in its parent's client area: at its stored
// rectangle, or as a band along the top or bottom (stacked in declaration
// order), or filling what the bands leave.
enum class Align { kNone, kTop, kBottom, kClient };

// The two faces the design uses: "MS Sans Serif" and "Courier New".
enum class Typeface { kSansSerif, kMonospace };

struct FontDescription {
    Typeface face = Typeface::kSansSerif;
    int height = 0;  // character height in pixels; 0: the window's font
};

// One control of a window, of the widget class W it becomes:
//   Panel     a raised band or box, one pixel bevel; never takes the focus
//   Label     one line of plain text that sizes itself to its text
//   Edit      a one-line edit box whose height follows its font
//   Button    a push button; `is_default`: the one Enter clicks
//   TextArea  a multi-line plain-text area, wrapping, with a vertical
//             scroll bar only where its text does not fit
// Its parent is a panel of the same window, or the window when null. Tab
// order is declaration order among the controls that take the focus.
template <typename W>
struct Control {
    using Widget = W;
    std::string_view name = {};  // the widget's objectName
    const Control<QFrame>* parent = nullptr;
    int left = 0, top = 0, width = 0, height = 0;
    Align align = Align::kNone;
    std::string_view text = {};  // caption or initial text, UTF-8, exact
    FontDescription font = {};   // its own font, or (height 0) the window's
    bool is_default = false;
    // What a screen reader says of it, where its text does not say it.
    std::string_view accessible_name = {};
    std::string_view accessible_description = {};
};
using Panel = Control<QFrame>;
using Label = Control<QLabel>;
using Edit = Control<QLineEdit>;
using Button = Control<QPushButton>;
using TextArea = Control<QPlainTextEdit>;

// A window's controls are one struct per window, written once as a
// template over what each member holds: its description (Described) in
// the window's layout file, or the widget built from it (Built) in the
// window's class. Besides its members the struct has Members(), which
// ties them in declaration order for the builder (form_builder.h); a
// member left out of it, or listed twice, does not compile.
template <typename C>
using Described = C;
template <typename C>
using Built = typename C::Widget*;

// The window itself.
struct FormDescription {
    std::string_view name;     // objectName
    std::string_view caption;  // the title, exact
    int left, top;             // screen position of the frame, never scaled
    int width, height;         // the client size, or the outer size:
    bool outer_size;           //   true: frame included, never scaled
    bool sizeable;             // the user may resize it (all frame buttons)
    FontDescription font;
    int pixels_per_inch;  // the resolution the layout was made for
    int text_height;      // height of "0" in the window's font there
};

struct Rect {
    int left, top, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Step 1: the window font's character height on a screen of `dpi`.
int ScaledFontHeight(const FormDescription& form, int dpi);

// Step 2 for one control's stored rectangle: its edges times measured /
// stored text height.
Rect ScaledRect(const Rect& stored, int measured_text_height, int stored_text_height);

// Step 2 for a size or a font height.
int ScaledLength(int length, int measured_text_height, int stored_text_height);

// Where a window whose outer rectangle is `frame`, lying on monitor
// `source`, goes to appear on monitor `target`: the same offset from the
// monitor's top-left corner, pulled back so that its right and bottom
// edges (and then its left and top) stay on `target`.
//   frame (1900,100 300x200), source (1920,0 1920x1080) -> offset (-20,100)
//   ... target (0,0 1280x1024) -> (0,100 300x200)
Rect MoveOntoMonitor(const Rect& frame, const Rect& source, const Rect& target);

// Where a window of stored outer size first opens, frame included, on a
// screen of `dpi` whose available area is `available`, its font's "0"
// measuring `measured`: as stored up to the layout's own resolution;
// above it, grown as its controls grow (measured / stored text height), so
// that their contents fit as designed. Then no larger than `available`,
// and moved onto it.
//   834x432 at (444,194), 120 dpi                       -> (444,194 834x432)
//   ... 144 dpi, measured 19, available (0,0 1920x1200) -> (444,194 990x513)
//   ... 192 dpi, measured 25, available (0,0 1366x768)  -> (63,93 1303x675)
Rect OuterWindowRect(const FormDescription& form, int dpi, int measured, const Rect& available);

}  // namespace cohensf2::ui
