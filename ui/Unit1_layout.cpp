/*
 * Holds the main window's look as constant data, with no code that runs: one record for the form
 * and one table for its controls. A control's parent is a pointer into that same table, so panels
 * and their contents are tied together at compile time.
 */
#include "ui/Unit1_layout.h"

namespace cohensf2::ui {

namespace {
constexpr FontDescription kSansSerif18{Typeface::kSansSerif, 18};
}  // namespace

// Form1: 446 x 291 client area at (245,245), "MS Sans Serif" -18, "0" 24 high.
const FormDescription kForm1Description{
    "Form1", "Cohen's  f^2", 245, 245, 446, 291, false, false, kSansSerif18, 120, 24};
// The table can point into itself because the address of a static object is a constant. The three
// panels fill the client height exactly: 105 + 72 puts Panel3 at 177, and 177 + 114 = 291, so
// changing one height means adjusting the others. Children count from their panel's corner.
constexpr Form1Controls<Described> kForm1Controls{
    .Panel1 = {.name = "Panel1", .width = 446, .height = 105, .align = Align::kTop},
    .Label1 = {.name = "Label1", .parent = &kForm1Controls.Panel1, .left = 24, .top = 40, .width = 395, .height = 24,
               .text = "Cohen's  f^2 = eta_squared / ( 1 - eta_squared )", .font = kSansSerif18},
    .Panel2 = {.name = "Panel2", .top = 105, .width = 446, .height = 72, .align = Align::kTop},
    .Label2 = {.name = "Label2", .parent = &kForm1Controls.Panel2, .left = 24, .top = 24, .width = 177, .height = 24,
               .text = "Indtast  eta_squared  "},
    .Edit1 = {.name = "Edit1", .parent = &kForm1Controls.Panel2, .left = 224, .top = 24, .width = 121, .height = 32,
              .accessible_name = "Indtast eta_squared"},
    .Panel3 = {.name = "Panel3", .top = 177, .width = 446, .height = 114, .align = Align::kClient},
    .Button1 = {.name = "Button1", .parent = &kForm1Controls.Panel3, .left = 24, .top = 24, .width = 137, .height = 33,
                .text = "Beregn f^2", .is_default = true},
    .Label3 = {.name = "Label3", .parent = &kForm1Controls.Panel3, .left = 192, .top = 26, .width = 185, .height = 24,
               .text = " f^2 =  "},
    .Button2 = {.name = "Button2", .parent = &kForm1Controls.Panel3, .left = 24, .top = 72, .width = 137, .height = 33,
                .text = "Lav tabel"},
};

}  // namespace cohensf2::ui
