// Helpers for driving the real widgets on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui::testing {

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
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.ok_button = box->button(QMessageBox::Ok) != nullptr;
        seen.modality = box->windowModality();
        seen.size = box->frameGeometry().size();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    trigger();
    poll.stop();
    return seen;
}

// Both windows as the application frame makes them, with Form1 and Tabel
// set, and the main window shown and active.
struct Windows {
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    std::unique_ptr<TTabel> tabel = std::make_unique<TTabel>(form.get());

    Windows() {
        Form1 = form.get();
        Tabel = tabel.get();
        form->show();
        (void)QTest::qWaitForWindowActive(form.get());
    }
    ~Windows() {
        Tabel = nullptr;
        Form1 = nullptr;
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
};

// Runs `action` once the event loop is running (e.g. inside a modal showing).
inline void WhenIdle(std::function<void()> action, int delay_ms = 0) {
    QTimer::singleShot(delay_ms, std::move(action));
}

}  // namespace cohensf2::ui::testing
