/*
 * Applies a stored layout to widgets that already exist, finding them by object name.
 * ApplyWindowFont comes first, since the text height it returns is the `measured` value that
 * PlaceComponents and ArrangeAligned scale by. PlaceComponents then sets own fonts and the
 * rectangles of unaligned components, while ArrangeAligned divides the parent's current contents
 * area among the bands and can be run again when that area changes.
 */
#include "ui/form_layout.h"

#include <QFontMetrics>
#include <QScreen>
#include <cmath>

#include "ui/fonts.h"

namespace cohensf2::ui {

namespace {
// The form itself is tried first, then its descendants at any depth; null when no name matches.
QWidget* Find(QWidget* form, std::string_view name) {
    const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (form->objectName() == qname) return form;
    return form->findChild<QWidget*>(qname);
}
}  // namespace

int LogicalDpi(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QFont StoredFont(std::string_view name, int pixel_height) {
    // Any other name than this one gets the sans serif face. TextHeightOf reads the choice back
    // from the style hint.
    const bool mono = name == "Courier New";
    QFont font((mono ? MonospaceFace() : SansSerifFace()).family);
    font.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(pixel_height);
    return font;
}

int TextHeightOf(const QFont& font) {
    const bool mono = font.styleHint() == QFont::TypeWriter;
    const Face& face = mono ? MonospaceFace() : SansSerifFace();
    if (face.family == font.family()) {
        if (const int height = FaceTextHeight(face, font.pixelSize()); height > 0) return height;
    }
    return QFontMetrics(font).height();
}

int ApplyWindowFont(QWidget* form, const FormLayout& layout, int dpi) {
    const QFont window_font = StoredFont("MS Sans Serif", ScaledFontHeight(layout, dpi));
    form->setFont(window_font);
    return TextHeightOf(window_font);
}

void PlaceComponents(QWidget* form, const FormLayout& layout, int measured) {
    for (const ComponentLayout& c : layout.components) {
        QWidget* widget = Find(form, c.name);
        // A component without a widget of its name is skipped silently.
        if (widget == nullptr) continue;
        if (c.font_height != 0) {
            widget->setFont(StoredFont(c.font_name, ScaledLength(c.font_height, measured, layout.text_height)));
        }
        if (c.align == Align::kNone) {
            const Rect r = ScaledRect(c, measured, layout.text_height);
            widget->setGeometry(r.left, r.top, r.width, r.height);
        }
    }
}

// `free` is the area still unclaimed, and each band cuts its height off it, so the order of the
// three passes decides who gets what.
void ArrangeAligned(QWidget* parent, const FormLayout& layout, int measured) {
    QRect free = parent->contentsRect();
    auto height_of = [&](const ComponentLayout& c) { return ScaledRect(c, measured, layout.text_height).height; };
    auto children_with = [&](Align align, auto place) {
        for (const ComponentLayout& c : layout.components) {
            if (c.align != align) continue;
            QWidget* widget = Find(parent, c.name);
            // Find searches all depths, so a widget nested deeper, or the parent itself, is ruled
            // out here.
            if (widget == nullptr || widget->parentWidget() != parent) continue;
            place(widget, c);
        }
    };
    children_with(Align::kTop, [&](QWidget* w, const ComponentLayout& c) {
        const int h = height_of(c);
        w->setGeometry(free.left(), free.top(), free.width(), h);
        free.setTop(free.top() + h);
    });
    children_with(Align::kBottom, [&](QWidget* w, const ComponentLayout& c) {
        const int h = height_of(c);
        // QRect's bottom() is the last row inside, hence the + 1: with rows 0 to 99 free, a band
        // 20 high starts at 80 and leaves 0 to 79.
        w->setGeometry(free.left(), free.bottom() + 1 - h, free.width(), h);
        free.setBottom(free.bottom() - h);
    });
    children_with(Align::kClient, [&](QWidget* w, const ComponentLayout&) {
        // Bands taller than the parent leave a negative height, which becomes 0. The filler does
        // not reduce `free`.
        w->setGeometry(free.left(), free.top(), free.width(), std::max(0, free.height()));
    });
}

}  // namespace cohensf2::ui
