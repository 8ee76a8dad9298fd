/*
 * Turns a window's stored description into a prepared window and sets up the widgets inside it.
 * PrepareWindow comes first: it sets the font, measures it and derives size and position, and the
 * measured text height it returns scales the controls. Each control is then made by the MakeWidget
 * overload for its description type, with its parent looked up among those already placed, and
 * PlaceWidget gives it name, font and rectangle. FinishControls runs last, because bands, tab
 * order and key handling need the complete list of placed controls.
 */
#include "ui/form_builder.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ui/dialog_keys.h"
#include "ui/display_scaling.h"
#include "ui/edit_box_accessible.h"
#include "ui/fonts.h"
#include "ui/modality.h"
#include "ui/text_area.h"

namespace cohensf2::ui {

using detail::PlacedControl;

// The style hint does two jobs: it guides Qt's substitution when the family is missing, and it
// later tells TextHeightOf which of the two faces the font was made from. The size is set in
// pixels, so Qt does not scale it by the screen's resolution again.
QFont StoredFont(Typeface face, int pixel_height) {
    const bool mono = face == Typeface::kMonospace;
    QFont font((mono ? MonospaceFace() : SansSerifFace()).family);
    font.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(pixel_height);
    return font;
}

int TextHeightOf(const QFont& font) {
    const bool mono = font.styleHint() == QFont::TypeWriter;
    const Face& face = mono ? MonospaceFace() : SansSerifFace();
    // The font file is measured only when the font still names that face's family; another family,
    // or an unreadable file (height 0), goes to Qt's metrics below.
    if (face.family == font.family()) {
        if (const int height = FaceTextHeight(face, font.pixelSize()); height > 0) return height;
    }
    return QFontMetrics(font).height();
}

namespace {

// A stored outer size includes the frame, which the window manager tells
// only once the window is on the screen: then the client area becomes
// what remains, once.
class OuterSizeKeeper : public QObject {
public:
    // As a child of the window the keeper is deleted with it, so window_ needs no guard.
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
        window->installEventFilter(this);
    }

protected:
    // Every path returns false, so the window still handles its own move and resize events.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || (event->type() != QEvent::Move && event->type() != QEvent::Resize) ||
            !window_->isVisible()) {
            return false;
        }
        // Once someone else has sized the window, that size stands.
        if (window_->size() != outer_) {
            window_->removeEventFilter(this);
            return false;
        }
        // For example, an outer size of 834x432 with a frame taking 10x40 leaves a client area of
        // 824x392. While the difference is empty the filter stays installed and waits for a later
        // event.
        const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
        if (!frame.isEmpty()) {
            // Removed before the resize, which itself sends a Resize event that would come back
            // through this filter.
            window_->removeEventFilter(this);
            window_->resize(outer_ - frame);
        }
        return false;
    }

private:
    QWidget* window_;
    QSize outer_;
};

bool TakesFocus(const QWidget* widget) { return widget->focusPolicy() != Qt::NoFocus; }

// Bands along the top (in declaration order), then the filler, then bands
// along the bottom (the first one lowest), by a vertical box layout.
void ArrangeBands(const std::vector<PlacedControl>& placed, const Panel* parent, QWidget* container,
                  const FormDescription& form, int measured) {
    // Created on the first aligned control, so a container without any gets no layout and its
    // children keep the rectangles PlaceWidget gave them.
    QVBoxLayout* bands = nullptr;
    auto add = [&](Align align, bool reverse) {
        std::vector<const PlacedControl*> matching;
        for (const PlacedControl& p : placed) {
            if (p.parent == parent && p.align == align) matching.push_back(&p);
        }
        // The layout fills from the top down, so bottom bands declared A, B are added as B, A,
        // which leaves A lowest.
        if (reverse) std::reverse(matching.begin(), matching.end());
        for (const PlacedControl* p : matching) {
            if (bands == nullptr) {
                bands = new QVBoxLayout(container);
                bands->setContentsMargins(0, 0, 0, 0);
                bands->setSpacing(0);
            }
            if (align == Align::kClient) {
                // The filler takes what the bands leave, down to nothing.
                p->widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
                bands->addWidget(p->widget, 1);
            } else {
                // The height comes from the scaled edges, not from the height alone: at 17/24 a
                // band at top 12 with height 12 runs from 9 to 17 and is 8 high, where scaling 12
                // by itself would give 9.
                p->widget->setFixedHeight(ScaledRect(p->stored, measured, form.text_height).height);
                bands->addWidget(p->widget);
            }
        }
    };
    add(Align::kTop, false);
    add(Align::kClient, false);
    add(Align::kBottom, true);
}

}  // namespace

QString StoredText(std::string_view text) {
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int PrepareWindow(QWidget* window, const FormDescription& form) {
    window->setObjectName(StoredText(form.name));
    window->setWindowTitle(StoredText(form.caption));
    // A sizeable window has all frame buttons; otherwise a dialog frame with
    // title and close button only.
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           (form.sizeable ? Qt::WindowMinMaxButtonsHint : Qt::CustomizeWindowHint));
    const QFont font = StoredFont(form.font.face, ScaledFontHeight(form, LogicalDpi(window)));
    // Set before any control exists; controls whose own font height is 0 take this font from the
    // window.
    window->setFont(font);
    window->move(form.left, form.top);
    // Each window is kept on its screen, frame included, as a window
    // manager would keep it, also where there is none (a kiosk session)
    // and where it reports no frame.
    const QRect available = window->screen() != nullptr ? RoomOnScreen(window) : QRect(0, 0, form.width, form.height);
    // Without a screen the area is the stored size at the origin, which brings an unscaled window
    // to (0, 0).
    const Rect on_screen{available.x(), available.y(), available.width(), available.height()};
    if (form.outer_size) {
        // Until the frame is known the client area takes it all.
        const Rect outer = OuterWindowRect(form, LogicalDpi(window), TextHeightOf(font), on_screen);
        window->move(outer.left, outer.top);
        window->resize(outer.width, outer.height);
        // The keeper gets the size already limited to the screen, not the stored one, as its test
        // compares against what the window was really given.
        new OuterSizeKeeper(window, QSize(outer.width, outer.height));
        // This 0 must not be used as a measured height: ScaledLength(9, 0, 24) is 0, so controls
        // would collapse to nothing.
        return 0;
    }
    const int measured = TextHeightOf(font);
    const QSize client(ScaledLength(form.width, measured, form.text_height),
                       ScaledLength(form.height, measured, form.text_height));
    if (form.sizeable) {
        window->resize(client);
    } else {
        window->setFixedSize(client);
    }
    // Source and target are the same area, so the stored offset cancels out and only the pull back
    // onto the screen has an effect.
    const Rect kept = MoveOntoMonitor({form.left, form.top, client.width(), client.height()}, on_screen, on_screen);
    window->move(kept.left, kept.top);
    return measured;
}

// Recomputes the width the window would have on an unlimited screen and compares it with the room
// there is. Stored 834 wide with text 25 against 16, it wants 1303: true with room for 1280, false
// with 1366. It reads the window's font, so PrepareWindow must have set it, but not the window's
// current size, so later resizing does not change the answer.
bool NarrowedByItsScreen(const QWidget* window, const FormDescription& form) {
    const QScreen* screen = window->screen();
    if (!form.outer_size || screen == nullptr) return false;
    constexpr int kUnbounded = std::numeric_limits<int>::max() / 2;
    const Rect wide = OuterWindowRect(form, LogicalDpi(window), TextHeightOf(window->font()), {0, 0, kUnbounded, kUnbounded});
    return wide.width > RoomOnScreen(window).width();
}

namespace detail {

QWidget* ClientArea(QWidget* window, const FormDescription& form) {
    if (!form.sizeable) return window;
    // The window itself scrolls, only when it is lower than its bands.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    // The default constraint would give the window the layout's minimum size; without it the user
    // can make the window smaller and scroll.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    auto* scroller = new QScrollArea(window);
    scroller->setFrameShape(QFrame::NoFrame);
    // The client widget follows the viewport's size but not below its own layout's minimum, which
    // includes the fixed band heights; below that the vertical scroll bar appears.
    scroller->setWidgetResizable(true);
    // The scroller is not among the placed controls, so the tab chain in FinishControls does not
    // cover it; it must not become an extra stop.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroller);
    auto* client = new QWidget;
    // The scroll area takes ownership of the client widget, which was therefore made without a
    // parent.
    scroller->setWidget(client);
    return client;
}

// Panels are matched by the address of their description, so a copy with equal contents is not
// found. Since `placed` grows as controls are made, a panel has to be declared before its
// children.
QWidget* ParentOf(const Panel* parent, QWidget* client, const std::vector<PlacedControl>& placed) {
    if (parent == nullptr) return client;
    for (const PlacedControl& p : placed) {
        if (p.panel == parent) return p.widget;
    }
    throw std::logic_error("a control's parent is not a panel declared before it in the same window");
}

QFrame* MakeWidget(const Panel&, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setFocusPolicy(Qt::NoFocus);
    return panel;
}

QLabel* MakeWidget(const Label& c, QWidget* parent) {
    auto* label = new QLabel(StoredText(c.text), parent);
    // Qt's automatic detection would render a text that looks like HTML as markup instead of
    // showing it exactly.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLineEdit* MakeWidget(const Edit& c, QWidget* parent) {
    auto* edit = new QLineEdit(StoredText(c.text), parent);
    edit->setMaxLength(std::numeric_limits<int>::max());  // no limit of our own
    return edit;
}

QPushButton* MakeWidget(const Button& c, QWidget* parent) {
    auto* button = new QPushButton(StoredText(c.text), parent);
    button->setDefault(c.is_default);
    return button;
}

QPlainTextEdit* MakeWidget(const TextArea& c, QWidget* parent) { return MakeTextArea(StoredText(c.text), parent); }

void PlaceWidget(QWidget* widget, const PlacedControl& control, std::string_view name, const FontDescription& font,
                 const FormDescription& form, int measured) {
    widget->setObjectName(StoredText(name));
    if (!control.accessible_name.empty()) widget->setAccessibleName(StoredText(control.accessible_name));
    if (!control.accessible_description.empty()) {
        widget->setAccessibleDescription(StoredText(control.accessible_description));
    }
    // The font has to be set before the geometry, because the label and edit box sizes below are
    // computed from it.
    if (font.height != 0) widget->setFont(StoredFont(font.face, ScaledLength(font.height, measured, form.text_height)));
    // The geometry of an aligned control belongs to the layout that ArrangeBands makes later.
    if (control.align != Align::kNone) return;
    const Rect r = ScaledRect(control.stored, measured, form.text_height);
    widget->setGeometry(r.left, r.top, r.width, r.height);
    // Labels size themselves to their text; an edit box's height follows
    // its font.
    if (qobject_cast<QLabel*>(widget) != nullptr) widget->adjustSize();
    // Only the stored width survives here; the stored height gives way to the size hint.
    if (qobject_cast<QLineEdit*>(widget) != nullptr) widget->resize(r.width, widget->sizeHint().height());
}

void FinishControls(QWidget* window, QWidget* client, const std::vector<PlacedControl>& placed,
                    const FormDescription& form, int measured) {
    // A null parent stands for the client area; the loop below then does the same inside each
    // panel.
    ArrangeBands(placed, nullptr, client, form, measured);
    for (const PlacedControl& p : placed) {
        if (p.panel != nullptr) ArrangeBands(placed, p.panel, p.widget, form, measured);
    }
    std::vector<QWidget*> chain;
    for (const PlacedControl& p : placed) {
        if (TakesFocus(p.widget)) chain.push_back(p.widget);
    }
    // Qt links tab stops in pairs, so the chain is tied link by link; with fewer than two entries
    // the loop does nothing.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (!chain.empty()) chain.front()->setFocus();
    std::vector<QPushButton*> buttons;
    std::vector<QPlainTextEdit*> areas;
    for (const PlacedControl& p : placed) {
        // PlacedControl keeps plain QWidget pointers, so the class is recovered by cast to sort
        // the controls for their helpers.
        if (auto* button = qobject_cast<QPushButton*>(p.widget)) buttons.push_back(button);
        if (auto* edit = qobject_cast<QLineEdit*>(p.widget)) OfferAsEditBox(edit);
        if (auto* area = qobject_cast<QPlainTextEdit*>(p.widget)) areas.push_back(area);
    }
    new ButtonKeys(std::move(buttons), window);
    HoldEditsWhileBlocked(window, std::move(areas));
}

}  // namespace detail

}  // namespace cohensf2::ui
