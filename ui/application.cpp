#include "ui/application.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "logic/conversion.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"
#include "ui/error_box.h"

// The resources live in a static library: register them explicitly.
static void InitResources() { Q_INIT_RESOURCE(resources); }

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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    title_ = ApplicationTitle(QApplication::applicationFilePath());
    // Identity on the desktop (WM_CLASS, the .desktop file) follows the
    // title. The display name stays unset: on X11 it would be appended to
    // every window title.
    setApplicationName(title_);
    setDesktopFileName(QStringLiteral("cohensf2"));
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/cohensf2/MAINICON.xpm")));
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

int Application::Run(int show_state) {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TTabel> tabel;
    try {
        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        tabel = std::make_unique<TTabel>(form1.get());
        Tabel = tabel.get();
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
