// The error box itself: a critical message box with one OK button.
#pragma once

#include <QString>

class QWidget;

namespace cohensf2::ui {

// `text` with every kind of line break (CR LF, CR, VT, FF, NEL, U+2028,
// U+2029) as one LF, which is how the box shows each of them.
QString WithLineFeeds(const QString& text);

// What the box shows of `text`. Up to kMaxErrorBoxCharacters characters and
// `max_lines` lines (every kind of break counts) it is `text` unchanged; a
// longer text keeps its beginning and its end around a "…" line, so that a
// pasted megabyte neither freezes the box nor pushes its OK button off the
// screen, and the message's closing words stay readable.
// 1,200 characters wrap at about 50 a line into about 24 lines, which with
// the button still fit a 600-pixel-high screen at 96 dpi.
inline constexpr qsizetype kMaxErrorBoxCharacters = 1200;
inline constexpr qsizetype kMaxErrorBoxLines = 24;
QString ErrorBoxText(const QString& text, qsizetype max_lines = kMaxErrorBoxLines);

// A run of this many characters without a blank gets a break opportunity
// (a zero-width space) after it, so that a long file name wraps instead of
// running out of the box. Characters are whole ones (grapheme clusters):
// a break never splits a surrogate pair or an accent from its letter.
//   46 x "a" + U+1F600 -> unchanged (the emoji is one character)
//   47 x "a" + U+1F600 -> 47 x "a", U+1F600, U+200B
//   48 x "a" + "b"     -> 48 x "a", U+200B, "b"
// 48 characters of about 7 pixels (a 9-point face at 96 dpi) are about 340
// pixels: within the 500 that QMessageBox gives its text at the least.
inline constexpr qsizetype kLongestRun = 48;
QString WithBreakableRuns(const QString& text);

// Shows the box modally for the whole program, over `owner` (may be null)
// and wholly on its screen, and returns when it is dismissed. The text is
// always plain text, never rich text; long runs without a blank wrap.
void RunErrorBox(QWidget* owner, const QString& caption, const QString& text);

}  // namespace cohensf2::ui
