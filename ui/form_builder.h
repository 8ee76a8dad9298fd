// Building a window from its stored description (layout.h): the one place
// where descriptions become widgets and where the scaling rule is applied.
#pragma once

#include <optional>

#include <QFont>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/layout.h"

namespace cohensf2::ui {

// Call in main, before the application object exists. The windows are
// scaled once, by the stored layout's rule, from the screen's logical
// resolution; Qt's own high-DPI scaling would scale them a second time and
// move their stored screen positions. So it is switched off, and a scale
// the user asked of Qt (QT_SCALE_FACTOR, and QT_SCREEN_SCALE_FACTORS for
// the screen a window opens on) is folded into the resolution the rule
// sees. A QT_SCREEN_SCALE_FACTORS that is not understood is ignored with a
// message on standard error.
void PrepareDisplayScaling();

// The resolution the layout rule sees for `widget`'s screen: its logical
// resolution (Xft.dpi on X11), vertically, times the user's Qt scales.
int LogicalDpi(const QWidget* widget);

// The factor a QT_SCREEN_SCALE_FACTORS value gives one screen, as Qt reads
// it: entries separated by ';' (or ','), each "NAME=FACTOR" for the screen
// of that name or a bare "FACTOR" for the screen at that position; 1 for a
// screen the list does not name. Null when an entry is not a positive number.
//   ("1.5;2", "", 1) -> 2        ("DP-1=1.5;HDMI-1=2", "HDMI-1", 0) -> 2
//   ("DP-1=1.5", "eDP-1", 0) -> 1 ("", "x", 0) -> 1    ("1,2", "", 1) -> 2
//   ("big", "x", 0) -> null      ("DP-1=0", "x", 0) -> null
std::optional<double> ScreenScaleFactor(const QString& factors, const QString& screen_name, qsizetype screen_index);

// A stored text (UTF-8) as Qt's.
QString StoredText(std::string_view text);

// A face for a stored font name ("MS Sans Serif", "Courier New") at a
// character height of `pixel_height`.
QFont StoredFont(std::string_view name, int pixel_height);

// The height of "0" in `font` (made by StoredFont), the measure the scaling
// compares: read from the font file itself. Falls back to Qt's metrics.
int TextHeightOf(const QFont& font);

// The window itself from `form`: name, caption, frame, the font for the
// screen's resolution (step 1), then its size (client size scaled by step
// 2; an outer size as stored) and its screen position, never scaled.
// Returns the measured height of "0" in the window's font.
int PrepareWindow(QWidget* window, const FormDescription& form);

// The widgets that BuildComponents made, by name.
class BuiltForm {
public:
    // The component `name` as a T. Throws std::logic_error when the
    // description has no such component or it is of another class: a
    // misspelt name fails loudly, never silently.
    template <typename T>
    T* Get(std::string_view name) const {
        T* widget = qobject_cast<T*>(Find(name));
        if (widget == nullptr) throw std::logic_error("no component " + std::string(name) + " of that class");
        return widget;
    }
    QWidget* Find(std::string_view name) const;
    void Add(std::string_view name, QWidget* widget) { widgets_.emplace_back(name, widget); }

private:
    std::vector<std::pair<std::string_view, QWidget*>> widgets_;
};

// Creates every component of `form` in `window` (prepared by
// PrepareWindow, whose result is `measured`): its kind, name and parent,
// its text, its own font scaled by step 2, its rectangle scaled by step 2
// or its band by Qt's layouts, the tab order and the default button; the
// first control in tab order gets the focus. A sizeable window scrolls
// vertically when its client area is lower than its bands. Throws
// std::logic_error when a parent does not resolve.
BuiltForm BuildComponents(QWidget* window, const FormDescription& form, int measured);

}  // namespace cohensf2::ui
