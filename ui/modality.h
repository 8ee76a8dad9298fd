// Modality: what a modal window (the table window, an error box, the save
// dialog) blocks, holds and brings back, in one place.
//  - Presses, the user's and a screen reader's, do not reach a blocked
//    window: the application frame asks IsBlockedByModalWindow before each
//    handler (Application::Activate).
//  - Edits do not reach it either: an edit box's screen reader interface
//    refuses them (edit_box_accessible.h); a text area's are undone, leaving
//    its undo history as it was (HoldEditsWhileBlocked).
//  - Minimized, a modal window takes the whole program down with it, and
//    comes back on top with it (KeepModalWindowInReach).
//  - The table window is shown modal by TTabel::ShowModal (Utabel.cpp).
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <vector>

namespace cohensf2::ui {

// Whether `widget`'s window is blocked by the application-modal window now
// on top: true unless its window is that window or one of that window's own.
bool IsBlockedByModalWindow(const QWidget* widget);

// While `window` is blocked by a modal window, edits that still reach its
// `areas` (a screen reader's) are undone. Owned by `window`.
void HoldEditsWhileBlocked(QWidget* window, std::vector<QPlainTextEdit*> areas);

// Makes `window` go down and come back up with the modal window, as above.
void KeepModalWindowInReach(QWidget* window);

}  // namespace cohensf2::ui
