// Applying a stored layout to real widgets, through the scaling routine of
// layout.h. Both windows are built this way.
#pragma once

#include <QFont>
#include <QWidget>

#include "ui/layout.h"

namespace cohensf2::ui {

// The screen's logical resolution, vertically, for `widget`'s screen.
int LogicalDpi(const QWidget* widget);

// A face for a stored font name ("MS Sans Serif", "Courier New") at a
// character height of `pixel_height`.
QFont StoredFont(std::string_view name, int pixel_height);

// The height of "0" in `font` (made by StoredFont), the measure the scaling
// compares: read from the font file itself, so that a window can be sized
// before Qt has loaded any font. Falls back to Qt's metrics.
int TextHeightOf(const QFont& font);

// Sets the window font for the screen's resolution and returns the height
// of "0" in it. Call before creating the children, so that they start with
// the right font rather than loading the default one first.
int ApplyWindowFont(QWidget* form, const FormLayout& layout, int dpi);

// Places every component by name (children found by objectName) and gives
// own fonts their scaled size, for the `measured` text height.
void PlaceComponents(QWidget* form, const FormLayout& layout, int measured);

// Lays out the aligned children of `parent` in its current client area:
// top bands first, then bottom bands, then the client filler.
void ArrangeAligned(QWidget* parent, const FormLayout& layout, int measured);

}  // namespace cohensf2::ui
