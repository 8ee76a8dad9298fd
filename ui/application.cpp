#include "ui/application.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <xcb/xcb.h>

#include "logic/conversion.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"
#include "ui/error_box.h"
#include "ui/fonts.h"

// The icon, compiled in from its XPM text: a QPixmap built from it needs no
// image-format plugin probing at start-up.
#include "ui/resources/MAINICON.xpm"

namespace cohensf2::ui {

namespace {
constexpr int kMaxTitleLength = 255;
}

QString ApplicationTitle(const QString& executable_path) {
    QString name = executable_path.mid(executable_path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name.left(kMaxTitleLength);
}

int& Application::StartEarly(int& argc) {
    StartChoosingFonts();
    return argc;
}

Application::Application(int& argc, char** argv) : QApplication(StartEarly(argc), argv) {
    title_ = ApplicationTitle(QApplication::applicationFilePath());
    // Identity on the desktop (WM_CLASS, the .desktop file) follows the
    // title. The display name stays unset: on X11 it would be appended to
    // every window title.
    setApplicationName(title_);
    setDesktopFileName(title_);
    setWindowIcon(QIcon(QPixmap(MAINICON)));
    RefreshLocaleDecimalSeparator();
}

Application::~Application() = default;

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::ShowErrorMessage(std::string_view message) {
    const QPointer<QWidget> previous = QApplication::activeWindow();
    RunErrorBox(title_, QString::fromUtf8(WithFullStop(message)));
    if (previous && previous->isVisible()) {
        previous->activateWindow();
    }
}

void Application::HandleCurrentException() noexcept {
    // A failure ends any drag or press that had the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    } catch (...) {
        ShowErrorMessage({});
    }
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

void Application::SendPendingRequests() {
    // Qt sends the map request with the next round of events; on X11 send
    // it now, so the display maps the window while we carry on.
    if (auto* x11 = nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
    }
}

int Application::Run(int show_state) {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TTabel> tabel;
    try {
        form1 = std::make_unique<TForm1>(nullptr, TForm1::Controls::kCreateLater);
        Form1 = form1.get();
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
        // The controls and the table window are built while the display maps
        // the main window; all exist before the first event is handled.
        SendPendingRequests();
        form1->CreateControls();
        tabel = std::make_unique<TTabel>(form1.get(), TTabel::Controls::kCreateAtFirstShowing);
        Tabel = tabel.get();
        exec();
    } catch (const Exception& e) {
        ShowException(e);
    } catch (...) {
        // Whatever else stops the start shows as an empty message.
        ShowException(Exception(std::string()));
    }
    Tabel = nullptr;
    tabel.reset();
    Form1 = nullptr;
    form1.reset();
    return 0;
}

}  // namespace cohensf2::ui
