#include "ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <set>
#include <string>

namespace cohensf2::ui {

namespace {

// Families bound strongly to `name` after fontconfig's substitution rules:
// the name itself and its metric-compatible aliases, not the weak
// defaults every unknown name gets.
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

// fontconfig's best installed family for `name`; `strong_only` rejects a
// match that is only a default fallback.
QString Resolve(const char* name, bool strong_only) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (pattern == nullptr) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    const std::set<std::string> strong = StrongFamilies(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* matched = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch) {
        const std::string found = reinterpret_cast<const char*>(matched);
        if (!strong_only || strong.count(found) != 0) family = QString::fromStdString(found);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace

QString MatchFamily(std::initializer_list<const char*> wanted, const char* fallback) {
    for (const char* name : wanted) {
        const QString family = Resolve(name, true);
        if (!family.isEmpty()) return family;
    }
    return Resolve(fallback, false);
}

QString SansSerifFamily() {
    static const QString family = MatchFamily({"MS Sans Serif", "Microsoft Sans Serif", "Arial"}, "sans-serif");
    return family;
}

QString MonospaceFamily() {
    static const QString family = MatchFamily({"Courier New"}, "monospace");
    return family;
}

}  // namespace cohensf2::ui
