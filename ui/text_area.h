// The table's text area: what it does with text however it enters (typed,
// pasted, dropped, undone, redone, or put in by a screen reader).
//  - Characters nobody can see do not enter (IsUnseen): what the window
//    shows is what is saved, and a screen reader reads the whole text.
//  - A paste reads the clipboard once.
//  - It wraps at word boundaries, or anywhere while a line holds a run of
//    more than kLongestWordRun characters that no line may break
//    (HasLongRun).
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace cohensf2::ui {

// Far above any word or number (a table line is at most 76 characters),
// and cheap: laying out a run at word boundaries costs time that grows
// with the square of its length, and a million characters took minutes,
// so 4,096 take (4096 / 10^6)^2 of that, a few milliseconds.
inline constexpr qsizetype kLongestWordRun = 4096;

// Whether `text` holds more than kLongestWordRun characters in a row with
// no place where a line may break: a space or a tab, not a no-break space
// (U+00A0, U+2007, U+202F), which holds its neighbours together.
//   "aaa bbb" with runs of 5,000 a's and b's -> true; with 4,096 -> false
bool HasLongRun(QStringView text);

// The characters a text area lets no one put in: the controls (C0 but tab
// and the line breaks, DEL, C1), which show as nothing or as a box and
// which a screen reader stops reading at (NUL); and the format marks that
// show as nothing and change nothing the user sees next to them (U+200B
// zero-width space, U+2060 to U+2064, U+FEFF). The joiners and the
// direction marks, which do change what is seen, stay.
bool IsUnseen(QChar c);

// A text area holding `text`, wrapping to its width, with a vertical
// scroll bar where its text does not fit, and Tab moving the focus on.
QPlainTextEdit* MakeTextArea(const QString& text, QWidget* parent);

// For an area the program could not make as wide as its lines: they no
// longer wrap, and a horizontal scroll bar shows where they run past it.
void KeepLinesWhole(QPlainTextEdit* area);

}  // namespace cohensf2::ui
