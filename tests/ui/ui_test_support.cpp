#include "tests/ui/ui_test_support.h"

#include "ui/display_scaling.h"

// Out of line, so that only this file and the scaling's own tests are
// rebuilt when the scaling's header changes.
namespace cohensf2::ui::testing {

ScopedUserScale::ScopedUserScale(double scale) {
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    PrepareDisplayScaling();
}

ScopedUserScale::~ScopedUserScale() {
    qunsetenv("QT_SCALE_FACTOR");
    PrepareDisplayScaling();
}

}  // namespace cohensf2::ui::testing
