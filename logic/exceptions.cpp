/*
 * Punctuates message text, judging by its last byte.
 */
#include "logic/exceptions.h"

namespace cohensf2 {

std::string WithFullStop(std::string_view message) {
    std::string shown(message);
    // Without the casts, signed char would make bytes from 0x80 negative.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > static_cast<unsigned char>('.')) {
        shown.push_back('.');
    }
    return shown;
}

}  // namespace cohensf2
