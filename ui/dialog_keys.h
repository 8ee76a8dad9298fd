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

}  // namespace cohensf2::ui
