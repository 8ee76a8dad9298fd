// Keys that both windows treat alike.
#pragma once

#include <QKeyEvent>

namespace cohensf2::ui {

// Neither window has a cancel button, so a plain Esc does nothing. Returns
// true when `event` was that Esc, now accepted.
inline bool SwallowEscape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    event->accept();
    return true;
}

// Return and the keypad's Enter alike: with Shift, Ctrl or Alt held
// neither clicks the default button (Qt's dialogs let the keypad's through).
// Returns true when `event` was such a key, now accepted.
inline bool SwallowModifiedEnter(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) return false;
    event->accept();
    return true;
}

}  // namespace cohensf2::ui
