// The program natively on Wayland: what Qt's Wayland plugin gets wrong for
// this program, mended from outside it through libwayland-client, loaded
// at run time (the plugin loads it anyway).
#pragma once

namespace cohensf2::ui {

// On a Wayland compositor that offers no seat (no keyboard or pointer at
// all), when Qt will use it natively: no input method, as Qt's Wayland one
// crashes drawing an edit box there. QT_IM_MODULE, when set, decides.
// Call before the application object exists.
void GuardAgainstASeatlessWayland();

// Qt ends the process with _exit(1) (Qt 6.4) or _exit(-1) (Qt 6.8) when its
// Wayland connection breaks. For this program the compositor's end is the
// session's, an ordinary end: status 0, with `tidy` run first (it must be
// async-signal-safe; it runs on Qt's thread that saw the break).
// The proof is a second connection of our own, opened here, which reads its
// end of file too: then the compositor itself is gone, not only Qt's
// connection (a protocol error ends with Qt's status, as before). Call once
// the application object runs natively on Wayland.
void EndWithZeroWhenTheCompositorIsGone(void (*tidy)());

}  // namespace cohensf2::ui
