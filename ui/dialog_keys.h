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

}  // namespace cohensf2::ui
