// Choosing the faces that stand in for the stored Windows fonts, and
// measuring them.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>

namespace cohensf2::ui {

struct Face {
    QString family;
    std::string file;  // the font file fontconfig chose, and the face in it
    int index = 0;
    // One of the wanted families or a face with their metrics, not the
    // generic fallback: the layout's sizes assume such a face.
    bool as_designed = false;
};

// The first of `wanted` that fontconfig knows, as that family or as a
// metric-compatible alias of it (e.g. "Arial" -> "Liberation Sans",
// "Courier New" -> "Liberation Mono"); otherwise fontconfig's choice for
// the generic family `fallback` ("sans-serif", "monospace").
Face MatchFace(std::initializer_list<const char*> wanted, const char* fallback);

// "MS Sans Serif" does not exist here. Windows itself substitutes
// "Microsoft Sans Serif", whose metrics Arial's match closely.
const Face& SansSerifFace();

// Where to get a face with Arial's metrics on Debian.
inline constexpr const char* kDesignedFacePackage = "fonts-liberation";

// "Courier New", or a face with its metrics.
const Face& MonospaceFace();

// The height of a line of text such as "0" in `face` at a character height
// of `pixel_size`: its ascender plus descender, each rounded outwards to
// whole pixels, read straight from the font file. 0 when the file cannot
// be read.
int FaceTextHeight(const Face& face, int pixel_size);

}  // namespace cohensf2::ui
