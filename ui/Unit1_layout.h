// The main window's stored description: Form1 itself and its controls.
// Only the main window's code and its tests include this.
#pragma once

#include <tuple>

#include "ui/layout.h"

namespace cohensf2::ui {

template <template <typename> class Slot>
struct Form1Controls {
    Slot<Panel> Panel1;
    Slot<Label> Label1;
    Slot<Panel> Panel2;
    Slot<Label> Label2;
    Slot<Edit> Edit1;
    Slot<Panel> Panel3;
    Slot<Button> Button1;
    Slot<Label> Label3;
    Slot<Button> Button2;
    // Every member, in declaration order, of `self` (const or not).
    static constexpr auto Members(auto& self) {
        return std::tie(self.Panel1, self.Label1, self.Panel2, self.Label2, self.Edit1, self.Panel3, self.Button1, self.Label3, self.Button2);
    }
};

extern const FormDescription kForm1Description;
extern const Form1Controls<Described> kForm1Controls;

}  // namespace cohensf2::ui
