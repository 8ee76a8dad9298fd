// Helpers for driving the real widgets on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/application.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui::testing {

// Processes events until `condition` holds, for five seconds at most. This
// is what Qt's QTRY_* macros do; since Qt 6.8 their expansion narrows a
// std::chrono count to int inside our own code, which our warning flags
// report, so the tests wait through this function instead.
template <typename Condition>
bool Eventually(Condition condition) {
    return QTest::qWaitFor(condition, 5000);
}

struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool ok_button = false;
    Qt::WindowModality modality = Qt::NonModal;
    QSize size;
    QRect frame;
    QRect ok_rect;  // the OK button, in screen coordinates
    // Every piece of the text between break opportunities fits the label's
    // width: nothing is cut off at the right.
    bool whole = false;
};

// Runs `trigger`; if an error box comes up meanwhile, records it and
// presses its OK button.
inline SeenBox WatchForErrorBox(const std::function<void()>& trigger) {
    SeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        seen.shown = true;
        seen.title = box->windowTitle();
        // Zero-width spaces only mark where long runs may wrap.
        seen.text = box->text().remove(QChar(0x200B));
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QFontMetrics metrics(label->font());
            seen.whole = true;
            static const QRegularExpression breaks(QStringLiteral("[\\s\\x{200B}]+"));
            for (const QString& piece : box->text().split(breaks, Qt::SkipEmptyParts)) {
                seen.whole = seen.whole && metrics.horizontalAdvance(piece) <= label->contentsRect().width();
            }
        }
        seen.frame = box->frameGeometry();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.ok_button = box->button(QMessageBox::Ok) != nullptr;
        if (const QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            seen.ok_rect = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        }
        seen.modality = box->windowModality();
        seen.size = box->frameGeometry().size();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    trigger();
    poll.stop();
    return seen;
}

// Both windows as the program makes them, the main window shown and active.
struct ShownWindows {
    cohensf2::ui::Windows windows = CreateWindows();
    TForm1* form = windows.form1.get();
    TTabel* tabel = windows.tabel.get();

    ShownWindows() {
        form->show();
        (void)QTest::qWaitForWindowActive(form);
    }
};

// Runs `action` once the event loop is running (e.g. inside a modal showing).
inline void WhenIdle(std::function<void()> action, int delay_ms = 0) {
    QTimer::singleShot(delay_ms, std::move(action));
}

}  // namespace cohensf2::ui::testing
