#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "ui/application.h"

namespace cohensf2::ui {
int RunFrameTests(int argc, char** argv);
int RunForm1Tests(int argc, char** argv);
int RunTabelTests(int argc, char** argv);
int RunDisplayScalingTests(int argc, char** argv);
}  // namespace cohensf2::ui

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    cohensf2::ui::Application app(argc, argv);
    // An error box that no test answers would hold its modal loop, and every
    // later case with it, until ctest's timeout: after 3 s it is closed, said
    // on standard error, and the run fails.
    int unanswered = 0;
    QPointer<QMessageBox> open_box;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != open_box) ticks = 0;
        open_box = box;
        if (box == nullptr || ++ticks < 12) return;
        std::fprintf(stderr, "FAIL: an error box nobody answered for 3 s, closed: %s\n", qUtf8Printable(box->text()));
        ++unanswered;
        box->done(QMessageBox::Ok);
    });
    watch.start(250);
    const char* only = std::getenv("COHENSF2_UI_SUITE");
    const std::string suite = only ? only : "";
    int failed = 0;
    if (suite.empty() || suite == "frame") failed += cohensf2::ui::RunFrameTests(argc, argv);
    if (suite.empty() || suite == "form1") failed += cohensf2::ui::RunForm1Tests(argc, argv);
    if (suite.empty() || suite == "tabel") failed += cohensf2::ui::RunTabelTests(argc, argv);
    if (suite.empty() || suite == "display_scaling") failed += cohensf2::ui::RunDisplayScalingTests(argc, argv);
    return failed == 0 && unanswered == 0 ? 0 : 1;
}
