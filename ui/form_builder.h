// Building a window from its stored description (layout.h): the one place
// where descriptions become widgets and where the scaling rule
// (layout.h, at the resolution display_scaling.h gives) is applied.
#pragma once

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "logic/contract.h"
#include "ui/layout.h"

namespace cohensf2::ui {

// A stored text (UTF-8) as Qt's.
QString StoredText(std::string_view text);

// The face for a stored typeface at a character height of `pixel_height`.
QFont StoredFont(Typeface face, int pixel_height);

// The height of "0" in `font` (made by StoredFont), the measure the scaling
// compares: read from the font file itself. Falls back to Qt's metrics.
int TextHeightOf(const QFont& font);

// The window itself from `form`: name, caption, frame, the font for the
// screen's resolution (step 1), then its size (client size scaled by step
// 2; an outer size by OuterWindowRect, on its screen) and its screen
// position, moved back just enough to keep it within its room on the
// screen (RoomOnScreen). Returns the measured height of "0" in the window's font; for
// a window of stored outer size 0: measure its font with TextHeightOf when
// its controls are built.
int PrepareWindow(QWidget* window, const FormDescription& form);

// Whether `window`, of stored outer size, is narrower than `form` makes it
// on a wide enough screen: PrepareWindow capped it to its screen's width.
bool NarrowedByItsScreen(const QWidget* window, const FormDescription& form);

// ---- Building a window's controls -------------------------------------------

// The steps of BuildControls, for it alone.
namespace detail {
// One control once made, for the steps that need them all: bands, tab order.
struct PlacedControl {
    const Panel* panel;   // its description, when it is a panel; else null
    const Panel* parent;  // null: the window's client area
    Align align;
    Rect stored;  // the stored rectangle
    QWidget* widget;
    std::string_view accessible_name;
    std::string_view accessible_description;
};

// Each control's widget, of its class, set up as its description says.
QFrame* MakeWidget(const Panel& c, QWidget* parent);
QLabel* MakeWidget(const Label& c, QWidget* parent);
QLineEdit* MakeWidget(const Edit& c, QWidget* parent);
QPushButton* MakeWidget(const Button& c, QWidget* parent);
QPlainTextEdit* MakeWidget(const TextArea& c, QWidget* parent);

// Where a window's controls go: the window, or for a sizeable window a
// scrolling area that fills it.
QWidget* ClientArea(QWidget* window, const FormDescription& form);
// The widget made for `parent`, or `client` for null. Throws
// std::logic_error when `parent` was not made before (a panel of another
// window, or one declared after its child).
QWidget* ParentOf(const Panel* parent, QWidget* client, const std::vector<PlacedControl>& placed);
// Name, what a screen reader says of it, own font (step 2) and, for an
// unaligned control, its rectangle
// (step 2); a label sizes itself to its text, an edit box's height follows
// its font.
void PlaceWidget(QWidget* widget, const PlacedControl& control, std::string_view name, const FontDescription& font,
                 const FormDescription& form, int measured);
// Bands by Qt's layouts, the tab order (declaration order), the focus on
// the first control in it; the buttons' keys (ButtonKeys), the edit boxes'
// screen reader interface, and the text areas held while a modal window
// blocks `window`.
void FinishControls(QWidget* window, QWidget* client, const std::vector<PlacedControl>& placed,
                    const FormDescription& form, int measured);

// How many members an aggregate has: the most initializers it accepts.
struct AnyMember {
    template <typename T>
    operator T() const noexcept;  // only ever named in unevaluated contexts
};
template <typename T, typename... Seen>
constexpr std::size_t MemberCount() {
    if constexpr (requires { T{Seen{}..., AnyMember{}}; }) {
        return MemberCount<T, Seen..., AnyMember>();
    } else {
        return sizeof...(Seen);
    }
}

// A description marked with its position in an aggregate initializer.
template <std::size_t I>
struct Marked {
    template <typename W>
    constexpr operator Control<W>() const noexcept {
        Control<W> c{};
        c.left = static_cast<int>(I);
        return c;
    }
};
// Whether T::Members() names every member of T once, in declaration
// order: the I-th member initialized must be the I-th one it names.
template <typename T, std::size_t... I>
constexpr bool MembersInDeclarationOrder(std::index_sequence<I...>) {
    T probe{Marked<I>{}...};
    auto members = T::Members(probe);
    if constexpr (std::tuple_size_v<decltype(members)> != sizeof...(I)) {
        return false;
    } else {
        return ((std::get<I>(members).left == static_cast<int>(I)) && ...);
    }
}
template <template <template <typename> class> class Controls>
constexpr bool ListsEveryControlOnce() {
    using T = Controls<Described>;
    return MembersInDeclarationOrder<T>(std::make_index_sequence<MemberCount<T>()>{});
}

template <typename W>
void BuildOne(const Control<W>& c, W*& out, QWidget* client, const FormDescription& form, int measured,
              std::vector<PlacedControl>& placed) {
    // The description's rules (layout.h) that the compiler cannot see.
    COHENSF2_EXPECTS(!c.name.empty());
    COHENSF2_EXPECTS(c.width >= 0 && c.height >= 0);
    COHENSF2_EXPECTS(!c.is_default || std::is_same_v<W, QPushButton>);
    W* widget = MakeWidget(c, ParentOf(c.parent, client, placed));
    const Panel* panel = nullptr;
    if constexpr (std::is_same_v<W, QFrame>) panel = &c;
    const PlacedControl control{panel,  c.parent, c.align, {c.left, c.top, c.width, c.height},
                                widget, c.accessible_name, c.accessible_description};
    PlaceWidget(widget, control, c.name, c.font, form, measured);
    placed.push_back(control);
    out = widget;
}
}  // namespace detail

// Makes every control that `described` describes, in `window` (prepared
// by PrepareWindow, whose result is `measured`), and sets each member of
// `built` to its widget: its class, name and parent, its text, its own
// font and rectangle scaled by step 2 or its band by Qt's layouts, the tab
// order and the default button; the first control in tab order gets the
// focus; the window's buttons take the keys of ButtonKeys, and its text
// controls take no edit while a modal window blocks it. A sizeable window
// scrolls vertically when its client area is lower than its bands.
template <template <template <typename> class> class Controls>
void BuildControls(QWidget* window, const FormDescription& form, const Controls<Described>& described,
                   Controls<Built>& built, int measured) {
    QWidget* client = detail::ClientArea(window, form);
    std::vector<detail::PlacedControl> placed;
    static_assert(detail::ListsEveryControlOnce<Controls>(),
                  "Members() must name every control of the window once, in declaration order");
    auto descriptions = Controls<Described>::Members(described);
    auto widgets = Controls<Built>::Members(built);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::BuildOne(std::get<I>(descriptions), std::get<I>(widgets), client, form, measured, placed), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(descriptions)>>{});
    detail::FinishControls(window, client, placed, form, measured);
}

}  // namespace cohensf2::ui
