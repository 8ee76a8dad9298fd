/*
 * Holds the table window's look and its save dialog's file type as constants; the header's extern
 * declarations give them the external linkage that other files need.
 */
#include "ui/Utabel_layout.h"

namespace cohensf2::ui {

// Tabel: 834 x 432 outer size at (444,194), "MS Sans Serif" -13, "0" 16 high.
const FormDescription kTabelDescription{
    "Tabel", "Tabel", 444, 194, 834, 432, true, true, {Typeface::kSansSerif, 13}, 120, 16};
// The text area's 358 and the panel's 41 make 399, less than the form's 432, which is an outer
// size.
constexpr TabelControls<Described> kTabelControls{
    .Panel1 = {.name = "Panel1", .top = 358, .width = 826, .height = 41, .align = Align::kBottom},
    .Button1 = {.name = "Button1", .parent = &kTabelControls.Panel1, .left = 40, .top = 8, .width = 105, .height = 25,
                .text = "Gem tabellen"},
    .RichEdit1 = {.name = "RichEdit1", .width = 826, .height = 358, .align = Align::kClient,
                  .font = {Typeface::kMonospace, 17}, .accessible_name = "Tabel over Cohens f²",
                  .accessible_description = "f² for eta² fra 0,00 til 0,99; kan redigeres og gemmes"},
};

const std::string_view kTabelSaveFilter = "Tekst|*.txt";
// Has no dot, unlike the filter's pattern; change both together.
const std::string_view kTabelSaveDefaultExt = "txt";

}  // namespace cohensf2::ui
