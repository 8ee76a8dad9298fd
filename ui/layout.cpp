/*
 * Does the integer arithmetic that fits stored sizes to the measured font and keeps windows inside
 * a given area. Scaled values go through MulDiv, so fonts, edges and window sizes round alike.
 * OuterWindowRect settles the size first and leaves the position to MoveOntoMonitor.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cstdlib>

namespace cohensf2::ui {

int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that it cannot overflow; c must not be 0. Rounding works
    // on magnitudes: -5 * 1 / 2 gives (5 + 1) / 2 = 3, then -3.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int ScaledFontHeight(const FormDescription& form, int dpi) {
    if (dpi == form.pixels_per_inch || dpi <= 0) return form.font.height;
    return MulDiv(form.font.height, dpi, form.pixels_per_inch);
}

int ScaledLength(int length, int measured_text_height, int stored_text_height) {
    if (measured_text_height == stored_text_height) return length;
    return MulDiv(length, measured_text_height, stored_text_height);
}

Rect ScaledRect(const Rect& c, int measured, int stored) {
    const int left = ScaledLength(c.left, measured, stored);
    const int top = ScaledLength(c.top, measured, stored);
    // Scaling the right edge instead of the width keeps touching controls touching: at 17/24,
    // widths of 12 at left 0 and 12 become 9 and 8, meeting at 9.
    const int right = ScaledLength(c.left + c.width, measured, stored);
    const int bottom = ScaledLength(c.top + c.height, measured, stored);
    return {left, top, right - left, bottom - top};
}

Rect MoveOntoMonitor(const Rect& frame, const Rect& source, const Rect& target) {
    int left = target.left + (frame.left - source.left);
    int top = target.top + (frame.top - source.top);
    left = std::min(left, target.left + target.width - frame.width);
    top = std::min(top, target.top + target.height - frame.height);
    // Applied after the right and bottom limits, so a frame larger than the target keeps its
    // top-left corner visible.
    left = std::max(left, target.left);
    top = std::max(top, target.top);
    return {left, top, frame.width, frame.height};
}

Rect OuterWindowRect(const FormDescription& form, int dpi, int measured, const Rect& available) {
    const bool grows = dpi > form.pixels_per_inch && measured > 0;
    const int width = grows ? ScaledLength(form.width, measured, form.text_height) : form.width;
    const int height = grows ? ScaledLength(form.height, measured, form.text_height) : form.height;
    // The size is limited before the move; only a frame that fits can have all its edges kept
    // inside.
    const Rect frame{form.left, form.top, std::min(width, available.width), std::min(height, available.height)};
    return MoveOntoMonitor(frame, available, available);
}

}  // namespace cohensf2::ui
