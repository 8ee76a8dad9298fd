#include "ui/application.h"

#include <csignal>

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "logic/conversion.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"
#include "ui/display_scaling.h"
#include "ui/error_box.h"
#include "ui/fonts.h"
#include "ui/form_builder.h"
#include "ui/modality.h"
#include "ui/wayland.h"

// The icon, compiled in from its XPM text.
#include "ui/resources/MAINICON.xpm"

// Last: its macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>

namespace cohensf2::ui {

namespace {
constexpr int kMaxTitleLength = 255;

// The program's icon: its picture, and the picture at twice its size pixel
// for pixel, so that it stays sharp on screens of high resolution.
QIcon ProgramIcon() {
    const QPixmap picture(MAINICON);
    QIcon icon(picture);
    icon.addPixmap(picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return icon;
}

// The display connection, while the application object exists.
xcb_connection_t* g_display = nullptr;

// Qt ends the process with status 1 when the display connection breaks
// (the session ends, the X server dies), and so does Xlib's default
// handler when Xlib, on another thread, sees it first. For this program the
// end of its display is an ordinary end, with status 0, on either path.
extern "C" void EndWithZeroWhenTheDisplayIsGone() {
    if (g_display != nullptr && xcb_connection_has_error(g_display) != 0) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}
extern "C" int EndWithZeroOnXlibsFatalError(Display*) {
    std::fflush(nullptr);
    std::_Exit(0);
}

// The signals that end a session's programs (logout, kill, Ctrl+C). Their
// handler only writes the signal's number into a pipe; the event loop reads
// it and ends the program as a close would. A GUI thread that is busy (a
// huge paste being laid out) reads the pipe late: if the program has not
// ended kGraceSeconds after the first signal, the handler of the alarm
// ends it by that signal.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr unsigned kGraceSeconds = 1;
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_first_ending_signal = 0;

extern "C" void EndByTheSignalNow(int) {
    const int signal_number = g_first_ending_signal;
    std::signal(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    std::raise(signal_number);
    std::_Exit(128 + signal_number);
}

extern "C" void ForwardEndingSignal(int signal_number) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
    if (g_first_ending_signal == 0) {
        g_first_ending_signal = signal_number;
        std::signal(SIGALRM, EndByTheSignalNow);
        alarm(kGraceSeconds);
    }
    errno = saved_errno;
}

// Another program may destroy a window of ours on the X server
// (xdotool windowclose, xkill -id). Qt does not notice, and a modal table
// window destroyed so would block the main window for good: it counts as
// closed instead, and gets a new native window at its next showing.
class DestroyedWindowsClose final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->testAttribute(Qt::WA_WState_Created) || window->internalWinId() != gone) continue;
            const QPointer<QWidget> closing(window);
            QTimer::singleShot(0, window, [closing] {
                if (!closing) return;
                if (auto* dialog = qobject_cast<QDialog*>(closing.data()); dialog != nullptr && dialog->isVisible()) {
                    dialog->reject();
                } else {
                    closing->hide();
                }
                if (QWindow* native = closing->windowHandle()) native->destroy();
            });
        }
        return false;
    }
};

// Where no session bus is set, libdbus would start one for Qt's bridge to
// screen readers (dbus-launch --autolaunch), which writes ~/.dbus and
// outlives the program. That bridge needs a session bus to reach a screen
// reader at all, so there the program asks for none: an address of a kind
// libdbus does not know fails at once.
// Without XDG_RUNTIME_DIR (a bare X login, su, a cron job) Qt makes
// $TMPDIR/runtime-<user> while the application object is made, only to
// look for a sandbox's flatpak-info in it, and warns about it; nothing of
// ours needs a runtime folder. An empty private one stands in for that
// moment and goes at once, so that no ending, a kill included, leaves one.
class StandInRuntimeFolder {
public:
    StandInRuntimeFolder() {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
        const QByteArray base = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        QByteArray folder = base + "/cohensf2-runtime-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) return;
        folder_ = folder;
        qputenv("XDG_RUNTIME_DIR", folder_);
    }
    ~StandInRuntimeFolder() { Remove(); }
    StandInRuntimeFolder(const StandInRuntimeFolder&) = delete;
    StandInRuntimeFolder& operator=(const StandInRuntimeFolder&) = delete;
    void Remove() {
        if (!folder_.isEmpty()) ::rmdir(folder_.constData());
        folder_.clear();
    }

private:
    QByteArray folder_;
};

void StartNoSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    // libdbus's own second place: the session's socket in XDG_RUNTIME_DIR.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
}  // namespace

QString ApplicationTitle(const QString& executable_path) {
    QString name = executable_path.mid(executable_path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name.left(kMaxTitleLength);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    title_ = ApplicationTitle(QApplication::applicationFilePath());
    // Identity on the desktop (WM_CLASS, the .desktop file) follows the
    // title. The display name stays unset: on X11 it would be appended to
    // every window title.
    setApplicationName(title_);
    setDesktopFileName(title_);
    setWindowIcon(ProgramIcon());
    // The program's own face is also its default one: Qt lays out an edit
    // box's text once in the default font before the window's applies, and
    // a second face would stay loaded for that alone. The size stays the
    // desktop's.
    QFont face = QApplication::font();
    face.setFamilies({SansSerifFace().family});
    QApplication::setFont(face);
    // A wider face cuts the heading off and runs a label into the edit
    // box; say once which package the texts need.
    if (!SansSerifFace().as_designed) {
        std::fprintf(stderr, "%s: no font with the metrics of Arial is installed (Debian package %s); "
                     "some texts will not fit their controls\n", qUtf8Printable(title_), kDesignedFacePackage);
    }
    // Qt's file dialog keeps its history in the QtProject settings that
    // every Qt program of the user shares, and this program keeps nothing
    // between runs: its settings live in a folder that cannot exist
    // (/dev/null is never a folder), so they are never written anywhere,
    // nor read from another program's history.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/cohensf2"));
    }
    LoadQtTranslations(QLocale::system());
    EndOnSessionSignals();
    if (auto* x11 = nativeInterface<QNativeInterface::QX11Application>()) {
        static DestroyedWindowsClose destroyed_windows_close;
        installNativeEventFilter(&destroyed_windows_close);
        g_display = x11->connection();
        static const bool registered = std::atexit(EndWithZeroWhenTheDisplayIsGone) == 0;
        (void)registered;
        XSetIOErrorHandler(EndWithZeroOnXlibsFatalError);
    }
}

Application::~Application() {
    g_display = nullptr;
    for (const int signal_number : kEndingSignals) std::signal(signal_number, SIG_DFL);
}

void Application::EndOnSessionSignals() {
    if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_signal_pipe[0], &byte, 1) == 1) ending_signal_ = byte;
        // Every event loop ends: the main one, and any modal one inside it.
        exit(0);
    });
    struct sigaction action {};
    action.sa_handler = ForwardEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kEndingSignals) sigaction(signal_number, &action, nullptr);
}

bool Application::LoadQtTranslations(const QLocale& locale) {
    removeTranslator(&qt_translator_);
    if (!qt_translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    installTranslator(&qt_translator_);
    return true;
}

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::ShowErrorMessage(std::string_view message) {
    // The box belongs to the active window; just after the save dialog has
    // closed none is active yet, and it belongs to the modal window on top.
    QPointer<QWidget> previous = QApplication::activeWindow();
    if (!previous) previous = QApplication::activeModalWidget();
    RunErrorBox(previous, title_, QString::fromUtf8(WithFullStop(message)));
    if (previous && previous->isVisible()) {
        previous->activateWindow();
    }
}

namespace {
// The text the failure in flight carries: an Exception's message, a
// standard exception's what(), nothing for anything else. Null for EAbort,
// the failure that is never shown.
std::optional<std::string> MessageOfCurrentException() {
    try {
        throw;
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string();
    }
}
}  // namespace

void Application::HandleCurrentException() noexcept {
    // A failure ends any drag or press that had the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (const std::optional<std::string> message = MessageOfCurrentException()) ShowErrorMessage(*message);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::LocaleChange) RefreshLocaleDecimalSeparator();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return true;
    }
}

Windows::Windows() = default;
Windows::Windows(Windows&&) noexcept = default;
Windows& Windows::operator=(Windows&&) noexcept = default;
Windows::~Windows() {
    tabel.reset();
    form1.reset();
}

Windows CreateWindows() {
    Windows windows;
    windows.form1 = std::make_unique<TForm1>();
    windows.tabel = std::make_unique<TTabel>(windows.form1.get());
    windows.form1->SetTableWindow(windows.tabel.get());
    KeepModalWindowInReach(windows.form1.get());
    KeepModalWindowInReach(windows.tabel.get());
    return windows;
}

int Application::Run(Windows (*create)()) {
    int status = 0;
    Windows windows;
    try {
        windows = create();
        windows.form1->show();
        exec();
    } catch (...) {
        // A failed start says why, in the box and on standard error, and
        // ends with status 1: a start that shows no window is no success.
        const std::string message = MessageOfCurrentException().value_or(std::string());
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title_), message.c_str());
        ShowErrorMessage(message);
        status = kStartFailed;
    }
    windows.tabel.reset();
    windows.form1.reset();
    return status;
}

static bool NoDisplayChosen(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
    }
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void PreferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

int Start(int argc, char** argv) {
    // A file-size limit must surface as a failed save, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a display that has just died must surface as the broken
    // connection it is, which ends the program with status 0, not kill it.
    std::signal(SIGPIPE, SIG_IGN);
    // Qt would print a dozen lines of plugin advice and abort; there is
    // simply nowhere to show a window.
    if (NoDisplayChosen(argc, argv)) {
        std::fputs("cohensf2: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "start it from a desktop session, or over ssh -X\n",
                   stderr);
        return kStartFailed;
    }
    PreferX11();
    GuardAgainstASeatlessWayland();
    PrepareDisplayScaling();
    StartNoSessionBus();
    int status = 0;
    int signal_number = 0;
    {
        StandInRuntimeFolder runtime;
        Application application(argc, argv);
        runtime.Remove();
        status = application.Run();
        signal_number = application.EndingSignal();
    }
    // Ended by a signal: tidied as after a close, then reported as the
    // signal's own end, as the session expects.
    if (signal_number != 0) std::raise(signal_number);
    return status;
}

}  // namespace cohensf2::ui
