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

// The height of "0" in `font`, the measure the scaling compares.
int TextHeightOf(const QFont& font);

// Sets the window font, places every component by name (children found by
// objectName) and gives own fonts their scaled size. Returns the measured
// text height, which the aligned bands need later.
int ApplyLayout(QWidget* form, const FormLayout& layout, int dpi);

// Lays out the aligned children of `parent` in its current client area:
// top bands first, then bottom bands, then the client filler.
void ArrangeAligned(QWidget* parent, const FormLayout& layout, int measured);

}  // namespace cohensf2::ui
