// Display scaling: the resolution the windows' layout rule is applied at,
// the user's own Qt scales folded into it, and the room a window may take
// on its screen.
#pragma once

#include <optional>

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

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

// The user's Qt scales for `widget`'s screen: QT_SCALE_FACTOR times the
// factor QT_SCREEN_SCALE_FACTORS gives that screen.
double UserScaleOf(const QWidget* widget);

// The application's font grown by UserScaleOf(widget), for the windows Qt
// lays out itself (the error box, the save dialog), whose text would
// otherwise keep the desktop's size while the program's own windows follow
// the scale.
QFont UserScaledFont(const QWidget* widget);

// The part of `window`'s screen that every window of the program is sized
// and placed in: the available area less room for a frame's border at each
// side and a title bar above and below. The frame is not known before the
// window shows, and some desktops never report it (Wayland compositors,
// XWayland under sway). A desktop that places windows itself centres them,
// and sway centres the body with its title bar above it: a body only a
// title bar shorter than the screen would put half a title bar off it. The
// title bar is the style's with a border, 28 px at 96 dpi (sway's is 25,
// with a border of 2), the border the style's 4 px.
QRect RoomOnScreen(const QWidget* window);

// The factor a QT_SCREEN_SCALE_FACTORS value gives one screen, as Qt reads
// it: entries separated by ';' (or ','), each "NAME=FACTOR" for the screen
// of that name or a bare "FACTOR" for the screen at that position; 1 for a
// screen the list does not name. Null when an entry is not a positive number.
//   ("1.5;2", "", 1) -> 2        ("DP-1=1.5;HDMI-1=2", "HDMI-1", 0) -> 2
//   ("DP-1=1.5", "eDP-1", 0) -> 1 ("", "x", 0) -> 1    ("1,2", "", 1) -> 2
//   ("big", "x", 0) -> null      ("DP-1=0", "x", 0) -> null
std::optional<double> ScreenScaleFactor(const QString& factors, const QString& screen_name, qsizetype screen_index);

}  // namespace cohensf2::ui
