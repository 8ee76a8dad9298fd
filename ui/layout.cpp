#include "ui/layout.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace cohensf2::ui {

namespace {

// Form1: 446 x 291 client area, "MS Sans Serif" -18 at 120 dpi, "0" 24 high.
constexpr std::array kForm1Components = {
    //               name      parent   left top width height  align   own font height, face
    ComponentLayout{"Panel1", "Form1", 0, 0, 446, 105, Align::kTop, 0, ""},
    ComponentLayout{"Label1", "Panel1", 24, 40, 395, 24, Align::kNone, 18, "MS Sans Serif"},
    ComponentLayout{"Panel2", "Form1", 0, 105, 446, 72, Align::kTop, 0, ""},
    ComponentLayout{"Label2", "Panel2", 24, 24, 177, 24, Align::kNone, 0, ""},
    ComponentLayout{"Edit1", "Panel2", 224, 24, 121, 32, Align::kNone, 0, ""},
    ComponentLayout{"Panel3", "Form1", 0, 177, 446, 114, Align::kClient, 0, ""},
    ComponentLayout{"Label3", "Panel3", 192, 26, 185, 24, Align::kNone, 0, ""},
    ComponentLayout{"Button1", "Panel3", 24, 24, 137, 33, Align::kNone, 0, ""},
    ComponentLayout{"Button2", "Panel3", 24, 72, 137, 33, Align::kNone, 0, ""},
};

// Tabel: 834 x 432 outer size, "MS Sans Serif" -13 at 120 dpi, "0" 16 high.
constexpr std::array kTabelComponents = {
    ComponentLayout{"Panel1", "Tabel", 0, 358, 826, 41, Align::kBottom, 0, ""},
    ComponentLayout{"Button1", "Panel1", 40, 8, 105, 25, Align::kNone, 0, ""},
    ComponentLayout{"RichEdit1", "Tabel", 0, 0, 826, 358, Align::kClient, 17, "Courier New"},
};

}  // namespace

const FormLayout kForm1Layout{120, 18, 24, 446, 291, kForm1Components};
const FormLayout kTabelLayout{120, 13, 16, 0, 0, kTabelComponents};

int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int ScaledFontHeight(const FormLayout& form, int dpi) {
    if (dpi == form.pixels_per_inch || dpi <= 0) return form.font_height;
    return MulDiv(form.font_height, dpi, form.pixels_per_inch);
}

int ScaledLength(int length, int measured_text_height, int stored_text_height) {
    if (measured_text_height == stored_text_height) return length;
    return MulDiv(length, measured_text_height, stored_text_height);
}

Rect ScaledRect(const ComponentLayout& c, int measured, int stored) {
    const int left = ScaledLength(c.left, measured, stored);
    const int top = ScaledLength(c.top, measured, stored);
    const int right = ScaledLength(c.left + c.width, measured, stored);
    const int bottom = ScaledLength(c.top + c.height, measured, stored);
    return {left, top, right - left, bottom - top};
}

Rect MoveOntoMonitor(const Rect& frame, const Rect& source, const Rect& target) {
    int left = target.left + (frame.left - source.left);
    int top = target.top + (frame.top - source.top);
    left = std::min(left, target.left + target.width - frame.width);
    top = std::min(top, target.top + target.height - frame.height);
    left = std::max(left, target.left);
    top = std::max(top, target.top);
    return {left, top, frame.width, frame.height};
}

}  // namespace cohensf2::ui
