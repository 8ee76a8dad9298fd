// The table window's stored description: Tabel itself, its controls and
// its save dialog's file types. Only the table window's code and its
// tests include this.
#pragma once

#include <string_view>
#include <tuple>

#include "ui/layout.h"

namespace cohensf2::ui {

template <template <typename> class Slot>
struct TabelControls {
    Slot<Panel> Panel1;
    Slot<Button> Button1;
    Slot<TextArea> RichEdit1;
    // Every member, in declaration order, of `self` (const or not).
    static constexpr auto Members(auto& self) {
        return std::tie(self.Panel1, self.Button1, self.RichEdit1);
    }
};

extern const FormDescription kTabelDescription;
extern const TabelControls<Described> kTabelControls;

// The save dialog: description|pattern pairs, and the extension a name
// without one gets.
extern const std::string_view kTabelSaveFilter;
extern const std::string_view kTabelSaveDefaultExt;

}  // namespace cohensf2::ui
