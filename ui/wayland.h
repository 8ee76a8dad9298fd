// The program natively on Wayland: a fault of Qt's Wayland plugin, avoided
// from outside it through libwayland-client, loaded at run time (the
// plugin loads it anyway).
#pragma once

namespace cohensf2::ui {

// On a Wayland compositor that offers no seat (no keyboard or pointer at
// all), when Qt will use it natively: no input method, as Qt's Wayland one
// crashes drawing an edit box there. QT_IM_MODULE, when set, decides.
// Call before the application object exists.
void GuardAgainstASeatlessWayland();

}  // namespace cohensf2::ui
