// The stored description of each window: the window's own settings and a
// list of components with their properties, exactly as designed, in pixels
// on a screen of 120 pixels per inch. Everything a window looks like lives
// here; ui/form_builder.h makes widgets of it, and Unit1 and Utabel keep
// only the behaviour. Moving a control or changing a text is a one-line
// change in layout.cpp.
//
// A window is scaled once, when it is created:
//   1. On a screen of another logical resolution the window's font height
//      becomes stored_height * dpi / 120 (nearest pixel, halves away).
//   2. The height of "0" in the font actually used is measured; if it is
//      not the stored text height, every control edge is multiplied by
//      measured / stored (nearest pixel, halves away), and so are fonts of
//      controls that have their own and a stored client size. Positions on
//      the screen and a stored outer size are never scaled.
// Example: stored text height 24, measured 17 -> a control at left 24,
// width 177 becomes left 17, right round(201 * 17 / 24) = 142, width 125.
#pragma once

#include <span>
#include <string_view>

namespace cohensf2::ui {

enum class Kind {
    kPanel,     // a raised band or box, one pixel bevel; never takes the focus
    kLabel,     // one line of plain text that sizes itself to its text
    kEdit,      // a one-line edit box whose height follows its font
    kButton,    // a push button
    kTextArea,  // a multi-line plain-text area, wrapping, without scroll bars
};

// Where a control goes in its parent's client area: at its stored
// rectangle, or as a band along the top or bottom (stacked in list order,
// its stored height), or filling what the bands leave.
enum class Align { kNone, kTop, kBottom, kClient };

// What Enter does for the window: kDefault is the button Enter clicks.
enum class Role { kNone, kDefault };

struct FontDescription {
    std::string_view name;  // the stored face, e.g. "MS Sans Serif"
    int height = 0;         // character height in pixels; 0: the window's font
};

inline constexpr int kNoTabStop = -1;

struct ComponentDescription {
    Kind kind;
    std::string_view name;    // the widget's objectName
    std::string_view parent;  // the window's or another component's name
    int left, top, width, height;
    Align align;
    int tab_order;          // order among its parent's children; kNoTabStop
    std::string_view text;  // caption or initial text, UTF-8, exact
    FontDescription font;   // its own font, or the window's
    Role role;
};

struct FormDescription {
    std::string_view name;     // objectName, and the components' parent name
    std::string_view caption;  // the title, exact
    int left, top;             // screen position of the frame, never scaled
    int width, height;         // the client size, or the outer size:
    bool outer_size;           //   true: frame included, never scaled
    bool sizeable;             // the user may resize it (all frame buttons)
    FontDescription font;
    int pixels_per_inch;  // the resolution the layout was made for
    int text_height;      // height of "0" in the window's font there
    std::span<const ComponentDescription> components;
};

// The main window, Form1.
extern const FormDescription kForm1Description;
// The table window, Tabel.
extern const FormDescription kTabelDescription;

// The table window's save dialog: description|pattern pairs, and the
// extension a name without one gets.
inline constexpr std::string_view kTabelSaveFilter = "Tekst|*.txt";
inline constexpr std::string_view kTabelSaveDefaultExt = "txt";

struct Rect {
    int left, top, width, height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Step 1: the window font's character height on a screen of `dpi`.
int ScaledFontHeight(const FormDescription& form, int dpi);

// Step 2 for one control: its edges times measured / stored text height.
Rect ScaledRect(const ComponentDescription& c, int measured_text_height, int stored_text_height);

// Step 2 for a size or a font height.
int ScaledLength(int length, int measured_text_height, int stored_text_height);

// Where a window whose outer rectangle is `frame`, lying on monitor
// `source`, goes to appear on monitor `target`: the same offset from the
// monitor's top-left corner, pulled back so that its right and bottom
// edges (and then its left and top) stay on `target`.
//   frame (1900,100 300x200), source (1920,0 1920x1080) -> offset (-20,100)
//   ... target (0,0 1280x1024) -> (0,100 300x200)
Rect MoveOntoMonitor(const Rect& frame, const Rect& source, const Rect& target);

}  // namespace cohensf2::ui
