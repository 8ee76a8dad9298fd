#include "ui/application.h"

#include <csignal>

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <fcntl.h>
#include <malloc.h>
#include <sys/time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "logic/conversion.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"
#include "ui/dialog_keys.h"
#include "ui/error_box.h"
#include "ui/fonts.h"
#include "ui/form_builder.h"
#include "ui/wayland.h"

// The icon, compiled in from its XPM text and read by our own reader: no
// image-format plugin probing at start-up, and none of Qt's XPM reading.
#include "ui/resources/MAINICON.xpm"
#include "ui/resources/xpm_picture.h"

namespace cohensf2::ui {

namespace {
constexpr int kMaxTitleLength = 255;

// The program's icon, drawn from its picture at the size asked: at twice
// the picture's size pixel for pixel, so that it stays sharp on screens
// of high resolution, and smaller sizes scaled down smoothly, as Qt's own
// icons are. Nothing is kept between requests: the window system keeps its
// own copy, and both sizes held for the whole run cost 32 kB of heap.
class ProgramIconEngine final : public QIconEngine {
public:
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(0, std::min({size.width(), size.height(), 2 * PictureSide()}));
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap picture = ReadPicture();
        const QSize actual = actualSize(size, mode, state);
        QPixmap pixmap = actual.width() > picture.width()
                             ? picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             : picture;
        if (pixmap.size() != actual) pixmap = pixmap.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && QApplication::style() != nullptr) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        const QSize side(PictureSide(), PictureSide());
        return {side, side * 2};
    }

    QIconEngine* clone() const override { return new ProgramIconEngine; }

private:
    static QPixmap ReadPicture() {
        icon::Picture read;
        if (!icon::ReadXpm(MAINICON, std::size(MAINICON), read)) return {};
        QImage image(read.width, read.height, QImage::Format_ARGB32);
        for (int y = 0; y < read.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < read.width; ++x) line[x] = read.At(x, y);
        }
        return QPixmap::fromImage(std::move(image));
    }

    static int PictureSide() {
        icon::XpmHeader header;
        return icon::ReadXpmHeader(MAINICON, std::size(MAINICON), header) ? header.width : 0;
    }
};

// The display connection, while the application object exists.
xcb_connection_t* g_display = nullptr;
// The private settings folder, once made, while the application object
// exists; and what a signal handler may remove of it without the heap:
// the settings file, its lock, the folder.
QTemporaryDir* g_settings_folder = nullptr;
char g_settings_paths[3][4096] = {};

// A signal handler's best effort at leaving nothing: only async-signal-safe
// calls, on paths prepared beforehand.
void RemoveSettingsFolderFromAHandler() {
    (void)::unlink(g_settings_paths[0]);
    (void)::unlink(g_settings_paths[1]);
    (void)::rmdir(g_settings_paths[2]);
}

// Qt ends the process with status 1 when the display connection breaks
// (the session ends, the X server dies). For this program the end of its
// display is an ordinary end, with status 0, and leaves nothing behind.
void EndWithZeroWhenTheDisplayIsGone() {
    if (g_display != nullptr && xcb_connection_has_error(g_display) != 0) {
        if (g_settings_folder != nullptr) g_settings_folder->remove();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// The signals that end a session's programs (logout, kill, Ctrl+C). Their
// handler only writes the signal's number into a pipe; the event loop reads
// it and ends the program as a close would, so everything is tidied.
// A GUI thread that is busy (a huge paste being laid out) reads the pipe
// late: if the program has not ended kGraceMicroseconds after the first
// signal, it tidies what it can from the handler and ends by that signal.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr suseconds_t kGraceMicroseconds = 800000;
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_first_ending_signal = 0;

extern "C" void EndByTheSignalNow(int) {
    RemoveSettingsFolderFromAHandler();
    const int signal_number = g_first_ending_signal;
    std::signal(signal_number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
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
        const itimerval grace{{0, 0}, {0, kGraceMicroseconds}};
        setitimer(ITIMER_REAL, &grace, nullptr);
    }
    errno = saved_errno;
}

// Enter with Shift, Ctrl or Alt held on a focused button does nothing.
bool IsModifiedEnterOnAButton(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress || qobject_cast<QPushButton*>(receiver) == nullptr) return false;
    return IsModifiedEnter(static_cast<const QKeyEvent*>(event));
}
}  // namespace

bool IsBlockedByModalWindow(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || widget == nullptr) return false;
    for (const QWidget* window = widget->window(); window != nullptr;) {
        if (window == modal) return false;
        const QWidget* owner = window->parentWidget();
        window = owner != nullptr ? owner->window() : nullptr;
    }
    return true;
}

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
    setWindowIcon(QIcon(new ProgramIconEngine));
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
    // The decimal separator is read at the first computation: the reading
    // code stays off the pages that start-up maps.
    LoadQtTranslations(QLocale::system());
    EndOnSessionSignals();
    if (auto* x11 = nativeInterface<QNativeInterface::QX11Application>()) {
        // Run at exit like an atexit handler, from the same list; a
        // destructor, because the atexit stub is linked at the far end of
        // the code and would map those pages at start for this one call.
        struct DisplayWatch {
            ~DisplayWatch() { EndWithZeroWhenTheDisplayIsGone(); }
        };
        static const DisplayWatch watch;
        g_display = x11->connection();
    } else if (platformName() == QLatin1String("wayland")) {
        EndWithZeroWhenTheCompositorIsGone(RemoveSettingsFolderFromAHandler);
    }
}

void Application::KeepDialogSettingsPrivate() {
    if (settings_folder_ != nullptr) return;
    // In the session's runtime folder, which the session removes however
    // the program ends, a kill included; else in TMPDIR.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtime_info(runtime);
    const bool use_runtime = !runtime.isEmpty() && runtime_info.isAbsolute() && runtime_info.isDir() &&
                             runtime_info.isWritable() && runtime_info.ownerId() == ::geteuid();
    const QString pattern = QStringLiteral("/cohensf2-XXXXXX");
    settings_folder_ = std::make_unique<QTemporaryDir>(use_runtime ? runtime + pattern : QDir::tempPath() + pattern);
    if (!settings_folder_->isValid()) return;
    const QString folder = settings_folder_->path();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    const QByteArray paths[] = {QFile::encodeName(folder + QStringLiteral("/QtProject.conf")),
                                QFile::encodeName(folder + QStringLiteral("/QtProject.conf.lock")),
                                QFile::encodeName(folder)};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        if (static_cast<std::size_t>(paths[i].size()) < sizeof g_settings_paths[i]) {
            std::memcpy(g_settings_paths[i], paths[i].constData(), static_cast<std::size_t>(paths[i].size()) + 1);
        }
    }
    g_settings_folder = settings_folder_.get();
}

Application::~Application() {
    g_display = nullptr;
    g_settings_folder = nullptr;
    for (auto& path : g_settings_paths) path[0] = '\0';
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
    const QPointer<QWidget> previous = QApplication::activeWindow();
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
    if (IsModifiedEnterOnAButton(receiver, event)) return true;
    if (event->type() == QEvent::WindowStateChange) KeepModalWindowInReach(receiver);
    if (!heap_trimmed_ && event->type() == QEvent::Paint && receiver == main_form_) {
        // Once the main window is drawn, what start-up freed (fontconfig's
        // parse, the first layout) goes back to the system rather than
        // staying in the heap for the whole run.
        heap_trimmed_ = true;
        QTimer::singleShot(0, this, [] { (void)malloc_trim(0); });
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return true;
    }
}

void Application::KeepModalWindowInReach(QObject* receiver) {
    auto* window = qobject_cast<QWidget*>(receiver);
    QWidget* modal = QApplication::activeModalWidget();
    if (window == nullptr || !window->isWindow() || modal == nullptr || !window->isVisible()) return;
    if (window == modal && window->isMinimized()) {
        // A modal window minimized on its own would leave its blocked
        // owners looking hung: the whole program goes down with it.
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != window && other->isVisible() && !other->isMinimized()) other->showMinimized();
        }
    } else if (window != modal && !window->isMinimized() && modal->isMinimized()) {
        // The program comes back up as a whole, the modal window on top.
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other->isVisible() && other->isMinimized()) other->showNormal();
        }
        modal->raise();
        modal->activateWindow();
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
    return windows;
}

int Application::Run(int show_state, Windows (*create)()) {
    int status = 0;
    Windows windows;
    try {
        windows = create();
        TForm1* form1 = windows.form1.get();
        main_form_ = form1;
        switch (show_state) {
            case kShowMaximized:
                form1->showMaximized();
                break;
            case kShowMinimizedNoActivate:
                form1->setAttribute(Qt::WA_ShowWithoutActivating);
                form1->showMinimized();
                break;
            default:
                form1->show();
                break;
        }
        exec();
    } catch (...) {
        // A failed start says why, in the box and on standard error, and
        // ends with status 1: a start that shows no window is no success.
        const std::string message = MessageOfCurrentException().value_or(std::string());
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title_), message.c_str());
        ShowErrorMessage(message);
        status = kStartFailed;
    }
    main_form_ = nullptr;
    windows.tabel.reset();
    windows.form1.reset();
    return status;
}

void PreferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

int Start(int argc, char** argv) {
    // A file-size limit must surface as a failed save, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    PreferX11();
    GuardAgainstASeatlessWayland();
    PrepareDisplayScaling();
    // One malloc arena: the font thread's allocations (fontconfig's whole
    // configuration) would otherwise open a second one, and its slack
    // stays private to this process for the whole run.
    mallopt(M_ARENA_MAX, 1);
    // fontconfig reads its configuration on a second thread while Qt
    // connects to the display; the main window's font waits for it.
    StartChoosingFonts();
    int status = 0;
    int signal_number = 0;
    {
        Application application(argc, argv);
        status = application.Run();
        signal_number = application.EndingSignal();
    }
    // Ended by a signal: tidied as after a close, then reported as the
    // signal's own end, as the session expects.
    if (signal_number != 0) std::raise(signal_number);
    return status;
}

}  // namespace cohensf2::ui
