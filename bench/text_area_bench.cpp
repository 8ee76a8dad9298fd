// How the table's text area answers with one long line: the time to paste
// a line of N characters without a blank, then to type one character at
// its end, to take its text as it is saved, and to hide the window, for N
// from 10,000 to 1,000,000. Each step is timed to the end of the event
// processing it causes. Run on Qt's offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/text_area_bench
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>

#include "logic/table_file.h"
#include "ui/form_builder.h"

namespace {
double Milliseconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const cohensf2::ui::TextArea description{.name = "RichEdit1", .width = 826, .height = 358};
    std::printf("%10s %10s %10s %10s %10s\n", "characters", "paste ms", "type ms", "save ms", "close ms");
    for (const int n : {10000, 30000, 100000, 300000, 1000000}) {
        QWidget window;
        window.resize(826, 358);
        QPlainTextEdit* area = cohensf2::ui::MakeWidget(description, &window);
        area->resize(826, 358);
        window.show();
        QApplication::processEvents();
        QGuiApplication::clipboard()->setText(QString(n, QLatin1Char('x')));
        area->setFocus();
        const double paste = Milliseconds([&] { area->paste(); });
        const double type = Milliseconds([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
            QApplication::sendEvent(area, &key);
        });
        const double save = Milliseconds([&] { (void)cohensf2::WithCrLfLineBreaks(area->toPlainText().toStdString()); });
        const double close = Milliseconds([&] { window.hide(); });
        std::printf("%10d %10.1f %10.1f %10.1f %10.1f\n", n, paste, type, save, close);
    }
    return 0;
}
