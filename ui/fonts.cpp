#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <set>

namespace cohensf2::ui {

namespace {

// Families bound strongly to a name after fontconfig's substitution rules:
// the name itself and its metric-compatible aliases, not the weak defaults
// every unknown name gets.
std::set<std::string> StrongFamilies(FcPattern* pattern) {
    std::set<std::string> families;
    FcPatternIter iter;
    FcPatternIterStart(pattern, &iter);
    if (!FcPatternFindIter(pattern, &iter, FC_FAMILY)) return families;
    const int count = FcPatternIterValueCount(pattern, &iter);
    for (int i = 0; i < count; ++i) {
        FcValue value;
        FcValueBinding binding;
        if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) == FcResultMatch &&
            value.type == FcTypeString && binding == FcValueBindingStrong) {
            families.insert(reinterpret_cast<const char*>(value.u.s));
        }
    }
    return families;
}

// fontconfig's best installed face for `name`; with `strong_only`, a match
// that is only a default fallback counts as none.
Face Resolve(const char* name, bool strong_only) {
    Face face;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (pattern == nullptr) return face;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    const std::set<std::string> strong = StrongFamilies(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
        const std::string found = reinterpret_cast<const char*>(family);
        if (!strong_only || strong.count(found) != 0) {
            face.family = QString::fromStdString(found);
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) face.file = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
        }
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return face;
}

}  // namespace

Face MatchFace(std::initializer_list<const char*> wanted, const char* fallback) {
    for (const char* name : wanted) {
        Face face = Resolve(name, true);
        face.as_designed = true;
        if (!face.family.isEmpty()) return face;
    }
    return Resolve(fallback, false);
}

const Face& SansSerifFace() {
    static const Face face = MatchFace({"MS Sans Serif", "Microsoft Sans Serif", "Arial"}, "sans-serif");
    return face;
}

const Face& MonospaceFace() {
    // Only the table's text area uses it, long after start-up.
    static const Face face = MatchFace({"Courier New"}, "monospace");
    return face;
}

int FaceTextHeight(const Face& face, int pixel_size) {
    if (face.file.empty() || pixel_size <= 0) return 0;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    int height = 0;
    FT_Face ft = nullptr;
    if (FT_New_Face(library, face.file.c_str(), face.index, &ft) == 0) {
        if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixel_size)) == 0) {
            // 26.6 fixed point, already rounded to whole pixels for scalable faces.
            const FT_Size_Metrics& m = ft->size->metrics;
            height = static_cast<int>((m.ascender - m.descender + 63) >> 6);
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
    return height;
}

}  // namespace cohensf2::ui
