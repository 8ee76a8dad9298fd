// The application frame: our small stand-in for a classic application
// object, on QApplication. It owns the title and the icon, creates the two
// windows, runs the event loop, guards every handler and event, and is the
// one place where a failure becomes an error box.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>
#include <string_view>
#include <utility>

#include "logic/exceptions.h"
#include "ui/modality.h"

namespace cohensf2::ui {

class TForm1;
class TTabel;

// Run()'s status when the windows could not be made or shown.
inline constexpr int kStartFailed = 1;

// The application title from the executable's path: the file name, cut
// before its first ".", every character after the first in lower case,
// at most 255 characters.
//   "/usr/bin/cohensf2" -> "cohensf2"    "CALC.V2.EXE" -> "Calc"
//   "calc.exe" -> "calc"                  ".hidden" -> ""
QString ApplicationTitle(const QString& executable_path);

// Both windows as the program makes them, in its order: Form1 complete,
// then Tabel owned by Form1 and passed to it; a modal window minimized
// takes the program down with it. Tabel is destroyed first.
struct Windows {
    Windows();
    Windows(Windows&&) noexcept;
    Windows& operator=(Windows&&) noexcept;
    ~Windows();  // Tabel first
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TTabel> tabel;
};
Windows CreateWindows();

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* Instance();

    const QString& Title() const { return title_; }

    // Shows `message` in an error box: the title as caption, the message
    // with the full-stop rule as plain text, one OK button, the critical
    // icon; modal for the whole program. Returns when it is dismissed, with
    // the window that was active active again.
    void ShowErrorMessage(std::string_view message);

    // Runs `handler`; whatever escapes it goes to the error display (EAbort
    // silently) and the program carries on.
    template <typename Handler>
    void Guard(Handler&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            HandleCurrentException();
        }
    }

    // A control's handler, guarded: runs it as Guard does, unless the
    // control's window is blocked by a modal window. A mouse click or a key
    // never reaches such a window; a screen reader's action, or a signal
    // queued before the modal window opened, does, and must do nothing too.
    template <typename Handler>
    void Activate(const QWidget* control, Handler&& handler) noexcept {
        if (!IsBlockedByModalWindow(control)) Guard(std::forward<Handler>(handler));
    }

    // The start routine's body: creates the windows with `create` (Form1
    // complete, Tabel's components waiting for its first showing, Tabel
    // passed to Form1), shows Form1 in its normal state (no Linux launcher
    // passes a show state, as a Windows shortcut does), runs the event loop
    // until Form1 is closed or a session signal (SIGTERM, SIGINT, SIGHUP)
    // ends every loop, destroys Tabel and then Form1. Returns 0; a failure
    // that escapes the windows' making or showing is shown, written to
    // standard error, and returns kStartFailed.
    int Run(Windows (*create)() = CreateWindows);

    // Qt's own texts (the save dialog's and the error box's buttons) in
    // `locale`'s language, from Qt's translations; the program's own
    // Danish texts are not translated. The constructor loads them for the
    // user's locale. False where Qt has no translation for it.
    bool LoadQtTranslations(const QLocale& locale);

    // The signal (SIGTERM, SIGINT, SIGHUP) that ended the event loop, or 0.
    int EndingSignal() const { return ending_signal_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void HandleCurrentException() noexcept;

    void EndOnSessionSignals();

    QString title_;
    int ending_signal_ = 0;
    QTranslator qt_translator_;
};

// On a Wayland desktop the windows go through XWayland, where the
// desktop's resolution (Xft.dpi), centred windows, the modal table window
// and status 0 at the session's end all hold as on X11; plain Wayland only
// where no X server is offered. QT_QPA_PLATFORM, when set, decides instead.
void PreferX11();

// The whole program, start to end, in this one order:
//  0. SIGXFSZ ignored; with no display and no platform chosen, one line
//     on standard error and kStartFailed; PreferX11();
//     GuardAgainstASeatlessWayland().
//  1. Qt's own high-DPI scaling off (PrepareDisplayScaling); no session
//     bus started on the program's behalf where none is set.
//  2. The application object: title, icon, fonts, Qt's translations, the
//     dialog's settings kept nowhere, the session signals, and status 0
//     should the X11 display go away.
//  3. Run(): the windows, the event loop, their destruction.
//  4. The application object goes; after a session signal the program
//     then ends by that signal. Otherwise returns Run()'s status.
int Start(int argc, char** argv);

}  // namespace cohensf2::ui
