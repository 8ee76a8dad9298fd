#include "ui/layout.h"

#include <algorithm>
#include <cstdlib>

namespace cohensf2::ui {

namespace {

constexpr FontDescription kOwnFont{};  // the window's font
constexpr FontDescription kSansSerif18{"MS Sans Serif", 18};

// Form1: 446 x 291 client area at (245,245), "MS Sans Serif" -18, "0" 24 high.
constexpr ComponentDescription kForm1Components[] = {
    // kind           name       parent    left top  width height align         tab  text, own font, role
    {Kind::kPanel,  "Panel1",  "Form1",    0,   0,   446, 105, Align::kTop,    0, "", kOwnFont, Role::kNone},
    {Kind::kLabel,  "Label1",  "Panel1",  24,  40,   395,  24, Align::kNone,  kNoTabStop,
     "Cohen's  f^2 = eta_squared / ( 1 - eta_squared )", kSansSerif18, Role::kNone},
    {Kind::kPanel,  "Panel2",  "Form1",    0, 105,   446,  72, Align::kTop,    1, "", kOwnFont, Role::kNone},
    {Kind::kLabel,  "Label2",  "Panel2",  24,  24,   177,  24, Align::kNone,  kNoTabStop, "Indtast  eta_squared  ",
     kOwnFont, Role::kNone},
    {Kind::kEdit,   "Edit1",   "Panel2", 224,  24,   121,  32, Align::kNone,   0, "", kOwnFont, Role::kNone},
    {Kind::kPanel,  "Panel3",  "Form1",    0, 177,   446, 114, Align::kClient, 2, "", kOwnFont, Role::kNone},
    {Kind::kButton, "Button1", "Panel3",  24,  24,   137,  33, Align::kNone,   0, "Beregn f^2", kOwnFont, Role::kDefault},
    {Kind::kLabel,  "Label3",  "Panel3", 192,  26,   185,  24, Align::kNone,  kNoTabStop, " f^2 =  ", kOwnFont,
     Role::kNone},
    {Kind::kButton, "Button2", "Panel3",  24,  72,   137,  33, Align::kNone,   1, "Lav tabel", kOwnFont, Role::kNone},
};

// Tabel: 834 x 432 outer size at (444,194), "MS Sans Serif" -13, "0" 16 high.
constexpr ComponentDescription kTabelComponents[] = {
    {Kind::kPanel,    "Panel1",    "Tabel",   0, 358, 826,  41, Align::kBottom, 0, "", kOwnFont, Role::kNone},
    {Kind::kButton,   "Button1",   "Panel1", 40,   8, 105,  25, Align::kNone,   0, "Gem tabellen", kOwnFont, Role::kNone},
    {Kind::kTextArea, "RichEdit1", "Tabel",   0,   0, 826, 358, Align::kClient, 1, "", {"Courier New", 17},
     Role::kNone},
};

}  // namespace

const FormDescription kForm1Description{
    "Form1", "Cohen's  f^2", 245, 245, 446, 291, false, false, kSansSerif18, 120, 24, kForm1Components};
const FormDescription kTabelDescription{
    "Tabel", "Tabel", 444, 194, 834, 432, true, true, {"MS Sans Serif", 13}, 120, 16, kTabelComponents};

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

Rect ScaledRect(const ComponentDescription& c, int measured, int stored) {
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
