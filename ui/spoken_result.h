// The result line as a screen reader meets it. Orca speaks a label's new
// text only when the label has the focus, which the result line never has;
// it speaks a notification as it appears. So the result line is offered as
// a notification whose name and text are the line, and every new result
// shows it again.
#pragma once

#include <QLabel>

namespace cohensf2::ui {

// Makes `label` the result line for screen readers; call once, after the
// application object exists.
void OfferAsResultLine(QLabel* label);

// Tells screen readers that `label`, offered as the result line, holds a
// new result (the same text again included).
void AnnounceResult(QLabel* label);

}  // namespace cohensf2::ui
