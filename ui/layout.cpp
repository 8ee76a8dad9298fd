#include "ui/layout.h"

#include <algorithm>
#include <cstdlib>

namespace cohensf2::ui {

namespace {
constexpr FontDescription kSansSerif18{Typeface::kSansSerif, 18};
}  // namespace

// Form1: 446 x 291 client area at (245,245), "MS Sans Serif" -18, "0" 24 high.
const FormDescription kForm1Description{
    "Form1", "Cohen's  f^2", 245, 245, 446, 291, false, false, kSansSerif18, 120, 24};
constexpr Form1Controls<Described> kForm1Controls{
    .Panel1 = {.name = "Panel1", .width = 446, .height = 105, .align = Align::kTop},
    .Label1 = {.name = "Label1", .parent = &kForm1Controls.Panel1, .left = 24, .top = 40, .width = 395, .height = 24,
               .text = "Cohen's  f^2 = eta_squared / ( 1 - eta_squared )", .font = kSansSerif18},
    .Panel2 = {.name = "Panel2", .top = 105, .width = 446, .height = 72, .align = Align::kTop},
    .Label2 = {.name = "Label2", .parent = &kForm1Controls.Panel2, .left = 24, .top = 24, .width = 177, .height = 24,
               .text = "Indtast  eta_squared  "},
    .Edit1 = {.name = "Edit1", .parent = &kForm1Controls.Panel2, .left = 224, .top = 24, .width = 121, .height = 32},
    .Panel3 = {.name = "Panel3", .top = 177, .width = 446, .height = 114, .align = Align::kClient},
    .Button1 = {.name = "Button1", .parent = &kForm1Controls.Panel3, .left = 24, .top = 24, .width = 137, .height = 33,
                .text = "Beregn f^2", .is_default = true},
    .Label3 = {.name = "Label3", .parent = &kForm1Controls.Panel3, .left = 192, .top = 26, .width = 185, .height = 24,
               .text = " f^2 =  "},
    .Button2 = {.name = "Button2", .parent = &kForm1Controls.Panel3, .left = 24, .top = 72, .width = 137, .height = 33,
                .text = "Lav tabel"},
};

// Tabel: 834 x 432 outer size at (444,194), "MS Sans Serif" -13, "0" 16 high.
const FormDescription kTabelDescription{
    "Tabel", "Tabel", 444, 194, 834, 432, true, true, {Typeface::kSansSerif, 13}, 120, 16};
constexpr TabelControls<Described> kTabelControls{
    .Panel1 = {.name = "Panel1", .top = 358, .width = 826, .height = 41, .align = Align::kBottom},
    .Button1 = {.name = "Button1", .parent = &kTabelControls.Panel1, .left = 40, .top = 8, .width = 105, .height = 25,
                .text = "Gem tabellen"},
    .RichEdit1 = {.name = "RichEdit1", .width = 826, .height = 358, .align = Align::kClient,
                  .font = {Typeface::kMonospace, 17}},
};

int MulDiv(int a, int b, int c) {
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
