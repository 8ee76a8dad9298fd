// An edit box as a screen reader reads and edits it. Qt's own interface
// for a line edit (Qt 6.4 to 6.11 alike) gives every offset an empty
// attribute run, from which Orca builds the line one character short
// ("0,2" for 0,25); and it makes every edit a setText(), which empties the
// undo history and cannot be told from the user's own. Ours reports the
// whole text as one run, edits as typing does (one undo step each, through
// the box's validator), and refuses an edit while a modal window blocks the
// box's window, so that nothing, not even the undo history, changes there.
#pragma once

#include <QLineEdit>

namespace cohensf2::ui {

// Gives `edit` that interface; call once, after the application object
// exists.
void OfferAsEditBox(QLineEdit* edit);

}  // namespace cohensf2::ui
