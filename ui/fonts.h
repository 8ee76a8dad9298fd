// Choosing the faces that stand in for the stored Windows fonts.
#pragma once

#include <QString>
#include <initializer_list>

namespace cohensf2::ui {

// The first of `wanted` that fontconfig knows, as that family or as a
// metric-compatible alias of it (e.g. "Arial" -> "Liberation Sans",
// "Courier New" -> "Liberation Mono"); otherwise fontconfig's choice for
// the generic family `fallback` ("sans-serif", "monospace").
QString MatchFamily(std::initializer_list<const char*> wanted, const char* fallback);

// "MS Sans Serif" does not exist here. Windows itself substitutes
// "Microsoft Sans Serif", whose metrics Arial's match closely.
QString SansSerifFamily();

// "Courier New", or a face with its metrics.
QString MonospaceFamily();

}  // namespace cohensf2::ui
