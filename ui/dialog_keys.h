// Keys that both windows and the error box treat alike.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

namespace cohensf2::ui {

// Neither window has a cancel button, so a plain Esc does nothing. Returns
// true when `event` was that Esc, now accepted.
inline bool SwallowEscape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    event->accept();
    return true;
}

// Return or the keypad's Enter with Shift, Ctrl or Alt held: neither
// clicks a button, the default one or a focused one.
inline bool IsModifiedEnter(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
}

// The dialogs' part of that (Qt's let the keypad's Enter through to the
// default button). Returns true when `event` was such a key, now accepted.
inline bool SwallowModifiedEnter(QKeyEvent* event) {
    if (!IsModifiedEnter(event)) return false;
    event->accept();
    return true;
}

// On a window's buttons: a modified Enter does nothing (Qt's buttons click
// on it), and where there are several, the arrow keys move the focus over
// them in order, wrapping. Owned by `owner`.
class ButtonKeys final : public QObject {
public:
    ButtonKeys(std::vector<QPushButton*> buttons, QObject* owner) : QObject(owner), buttons_(std::move(buttons)) {
        for (QPushButton* button : buttons_) button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (SwallowModifiedEnter(key)) return true;
        const auto at = std::find(buttons_.begin(), buttons_.end(), watched);
        if (buttons_.size() < 2 || at == buttons_.end()) return false;
        const auto count = static_cast<std::ptrdiff_t>(buttons_.size());
        std::ptrdiff_t step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) step = 1;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) step = count - 1;
        if (step == 0) return false;
        buttons_[static_cast<std::size_t>((at - buttons_.begin() + step) % count)]->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    std::vector<QPushButton*> buttons_;
};

}  // namespace cohensf2::ui
