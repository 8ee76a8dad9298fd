// How the table's text area answers with one long line: the time to paste
// a line of N characters without a blank, then to type a character at its
// end, to take its text as it is saved, and to close (hide) the window, for
// N from 10,000 to 1,000,000. Each step is timed to the end of the event
// processing it causes, painting included; typing, saving and closing are
// medians of kRounds, with the slowest in brackets; then the resident
// memory with the line in place. Then, at 1,000,000 characters, every other
// way such a line enters (undo of its deletion, redo of its paste, a screen
// reader's insertion and its replacing of the whole text), each against
// the paste's own time, and pastes of lines of words joined by spaces or
// by no-break spaces, against it too. Ends with status 1 when typing at 1,000,000
// characters takes over kTypeTargetMilliseconds, saving or closing over
// kTargetMilliseconds, or a way in over kRouteTargetRatio times the paste.
// Run on Qt's offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/text_area_bench
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "logic/table_file.h"
#include "ui/form_builder.h"
#include "ui/text_area.h"

namespace {
constexpr int kRounds = 7;
constexpr double kTargetMilliseconds = 100;
constexpr double kTypeTargetMilliseconds = 200;
constexpr int kTargetCharacters = 1000000;
constexpr double kRouteTargetRatio = 2;

double Milliseconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Spread {
    double median = 0;
    double slowest = 0;
};

Spread Rounds(const std::function<double()>& round) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) times.push_back(round());
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// The process's resident memory now, in MiB.
double ResidentMiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %lf", &kib) == 1) break;
    }
    std::fclose(status);
    return kib / 1024;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("%10s %10s %18s %18s %18s %8s\n", "characters", "paste ms", "type ms", "save ms", "close ms", "RSS MiB");
    bool met = true;
    for (const int n : {10000, 30000, 100000, 300000, 1000000}) {
        QWidget window;
        window.resize(826, 358);
        QPlainTextEdit* area = cohensf2::ui::MakeTextArea(QString(), &window);
        area->resize(826, 358);
        window.show();
        QApplication::processEvents();
        QGuiApplication::clipboard()->setText(QString(n, QLatin1Char('x')));
        area->setFocus();
        const double paste = Milliseconds([&] { area->paste(); });
        const Spread type = Rounds([&] {
            return Milliseconds([&] {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
                QApplication::sendEvent(area, &key);
            });
        });
        const Spread save = Rounds([&] {
            return Milliseconds([&] { (void)cohensf2::WithCrLfLineBreaks(area->toPlainText().toStdString()); });
        });
        const Spread close = Rounds([&] {
            const double hide = Milliseconds([&] { window.hide(); });
            window.show();
            QApplication::processEvents();
            return hide;
        });
        std::printf("%10d %10.1f %10.1f (%5.1f) %10.1f (%5.1f) %10.1f (%5.1f) %8.1f\n", n, paste, type.median,
                    type.slowest, save.median, save.slowest, close.median, close.slowest, ResidentMiB());
        if (n == kTargetCharacters) {
            met = type.median <= kTypeTargetMilliseconds && save.median <= kTargetMilliseconds &&
                  close.median <= kTargetMilliseconds;
        }
    }
    std::printf("target: typing within %.0f ms, saving and closing each within %.0f ms at %d characters: %s\n",
                kTypeTargetMilliseconds, kTargetMilliseconds, kTargetCharacters, met ? "met" : "MISSED");

    // Every way in, in a fresh text area each, timed from the step that
    // brings the line back to the end of the events it causes.
    const QString line(kTargetCharacters, QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(line);
    struct Route {
        const char* name;
        std::function<void(QPlainTextEdit*)> before;  // untimed
        std::function<void(QPlainTextEdit*)> step;    // timed
    };
    const auto words_on_clipboard = [](char16_t joiner) {
        QString words;
        while (words.size() < kTargetCharacters) words += QStringLiteral("abcde") + QChar(joiner);
        words.truncate(kTargetCharacters);
        QGuiApplication::clipboard()->setText(words);
    };
    const auto editable = [](QPlainTextEdit* area) {
        return QAccessible::queryAccessibleInterface(area)->editableTextInterface();
    };
    const Route routes[] = {
        {"paste", [](QPlainTextEdit*) {}, [](QPlainTextEdit* area) { area->paste(); }},
        {"undo of its deletion",
         [](QPlainTextEdit* area) {
             area->paste();
             area->selectAll();
             area->textCursor().removeSelectedText();
         },
         [](QPlainTextEdit* area) { area->undo(); }},
        {"redo of its paste",
         [](QPlainTextEdit* area) {
             area->paste();
             area->undo();
         },
         [](QPlainTextEdit* area) { area->redo(); }},
        {"screen reader's insertText", [](QPlainTextEdit*) {},
         [&](QPlainTextEdit* area) { editable(area)->insertText(0, line); }},
        {"screen reader's setTextContents", [](QPlainTextEdit*) {},
         [&](QPlainTextEdit* area) {
             editable(area)->replaceText(0, static_cast<int>(area->document()->characterCount() - 1), line);
         }},
        // Five-letter words joined by spaces at which the line may break, or
        // by no-break spaces, which make it one run. Last: they replace the
        // line on the clipboard.
        {"paste, words joined by spaces", [&](QPlainTextEdit*) { words_on_clipboard(u' '); },
         [](QPlainTextEdit* area) { area->paste(); }},
        {"paste, joined by U+00A0", [&](QPlainTextEdit*) { words_on_clipboard(u'\u00a0'); },
         [](QPlainTextEdit* area) { area->paste(); }},
        {"paste, joined by U+202F", [&](QPlainTextEdit*) { words_on_clipboard(u'\u202f'); },
         [](QPlainTextEdit* area) { area->paste(); }},
    };
    double paste_ms = 0;
    bool routes_met = true;
    std::printf("\n%-32s %10s %10s\n", "a line of 1,000,000 enters by", "ms", "x paste");
    for (const Route& route : routes) {
        QWidget window;
        window.resize(826, 358);
        QPlainTextEdit* area = cohensf2::ui::MakeTextArea(QString(), &window);
        area->resize(826, 358);
        window.show();
        area->setFocus();
        QApplication::processEvents();
        route.before(area);
        QApplication::processEvents();
        const double ms = Milliseconds([&] { route.step(area); });
        if (paste_ms == 0) paste_ms = ms;
        const double ratio = ms / paste_ms;
        routes_met = routes_met && ratio <= kRouteTargetRatio;
        std::printf("%-32s %10.1f %10.2f\n", route.name, ms, ratio);
    }
    std::printf("target: every way in within %.0fx the paste: %s\n", kRouteTargetRatio, routes_met ? "met" : "MISSED");

    return met && routes_met ? 0 : 1;
}
