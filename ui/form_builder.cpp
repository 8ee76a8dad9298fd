#include "ui/form_builder.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ui/fonts.h"

namespace cohensf2::ui {

namespace {
// QT_SCALE_FACTOR, and QT_SCREEN_SCALE_FACTORS as the user wrote it.
double& UserScale() {
    static double scale = 1.0;
    return scale;
}
QString& ScreenScales() {
    static QString scales;
    return scales;
}

double ScaleFrom(const char* variable) {
    bool ok = false;
    const double value = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && value > 0 ? value : 1.0;
}
}  // namespace

std::optional<double> ScreenScaleFactor(const QString& factors, const QString& screen_name, qsizetype screen_index) {
    double found = 1.0;
    qsizetype position = 0;
    for (const QString& entry : factors.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        bool ok = false;
        const double value = entry.mid(equals + 1).toDouble(&ok);
        if (!ok || !(value > 0) || !std::isfinite(value)) return std::nullopt;
        if (equals >= 0 ? entry.left(equals) == screen_name : position == screen_index) found = value;
        ++position;
    }
    return found;
}

void PrepareDisplayScaling() {
    UserScale() = ScaleFrom("QT_SCALE_FACTOR");
    ScreenScales() = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    if (!ScreenScaleFactor(ScreenScales(), QString(), 0)) {
        std::fprintf(stderr, "cohensf2: QT_SCREEN_SCALE_FACTORS=\"%s\" is not a list of positive numbers, "
                     "each perhaps named (\"1.5;2\" or \"DP-1=1.5;HDMI-1=2\"); it is ignored\n",
                     qUtf8Printable(ScreenScales()));
        ScreenScales().clear();
    }
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"}) {
        qunsetenv(variable);
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

int LogicalDpi(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    const double per_screen =
        screen != nullptr
            ? ScreenScaleFactor(ScreenScales(), screen->name(), QGuiApplication::screens().indexOf(screen)).value_or(1.0)
            : 1.0;
    return static_cast<int>(std::lround(dpi * UserScale() * per_screen));
}

QFont StoredFont(std::string_view name, int pixel_height) {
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

namespace {

// A stored outer size includes the frame, which the window manager tells
// only once the window is on the screen: then the client area becomes
// what remains, once.
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
        window->installEventFilter(this);
    }

protected:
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
        const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
        if (!frame.isEmpty()) {
            window_->removeEventFilter(this);
            window_->resize(outer_ - frame);
        }
        return false;
    }

private:
    QWidget* window_;
    QSize outer_;
};

QWidget* MakeWidget(const ComponentDescription& c, QWidget* parent) {
    switch (c.kind) {
        case Kind::kPanel: {
            auto* panel = new QFrame(parent);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setLineWidth(1);
            return panel;
        }
        case Kind::kLabel: {
            auto* label = new QLabel(StoredText(c.text), parent);
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case Kind::kEdit: {
            auto* edit = new QLineEdit(StoredText(c.text), parent);
            edit->setMaxLength(std::numeric_limits<int>::max());  // no limit of our own
            return edit;
        }
        case Kind::kButton: {
            auto* button = new QPushButton(StoredText(c.text), parent);
            button->setDefault(c.role == Role::kDefault);
            return button;
        }
        case Kind::kTextArea: {
            auto* area = new QPlainTextEdit(StoredText(c.text), parent);
            area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setTabChangesFocus(true);
            return area;
        }
    }
    throw std::logic_error("unknown kind of component " + std::string(c.name));
}

bool TakesFocus(Kind kind) { return kind == Kind::kEdit || kind == Kind::kButton || kind == Kind::kTextArea; }

// The components of `parent` in tab order, depth first through panels.
void CollectTabOrder(const FormDescription& form, std::string_view parent, const BuiltForm& built,
                     std::vector<QWidget*>& chain) {
    std::vector<const ComponentDescription*> children;
    for (const ComponentDescription& c : form.components) {
        if (c.parent == parent && c.tab_order != kNoTabStop) children.push_back(&c);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto* a, const auto* b) { return a->tab_order < b->tab_order; });
    for (const ComponentDescription* c : children) {
        if (TakesFocus(c->kind)) chain.push_back(built.Find(c->name));
        CollectTabOrder(form, c->name, built, chain);
    }
}

// Bands along the top (in list order), then the filler, then bands along
// the bottom (the first one lowest), by a vertical box layout.
void ArrangeBands(const FormDescription& form, std::string_view parent, QWidget* container, const BuiltForm& built,
                  int measured) {
    QVBoxLayout* bands = nullptr;
    auto add = [&](Align align, bool reverse) {
        std::vector<const ComponentDescription*> matching;
        for (const ComponentDescription& c : form.components) {
            if (c.parent == parent && c.align == align) matching.push_back(&c);
        }
        if (reverse) std::reverse(matching.begin(), matching.end());
        for (const ComponentDescription* c : matching) {
            if (bands == nullptr) {
                bands = new QVBoxLayout(container);
                bands->setContentsMargins(0, 0, 0, 0);
                bands->setSpacing(0);
            }
            QWidget* widget = built.Find(c->name);
            if (align == Align::kClient) {
                // The filler takes what the bands leave, down to nothing.
                widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
                bands->addWidget(widget, 1);
            } else {
                widget->setFixedHeight(ScaledRect(*c, measured, form.text_height).height);
                bands->addWidget(widget);
            }
        }
    };
    add(Align::kTop, false);
    add(Align::kClient, false);
    add(Align::kBottom, true);
}

}  // namespace

QString StoredText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* BuiltForm::Find(std::string_view name) const {
    for (const auto& [n, widget] : widgets_) {
        if (n == name) return widget;
    }
    return nullptr;
}

int PrepareWindow(QWidget* window, const FormDescription& form) {
    window->setObjectName(StoredText(form.name));
    window->setWindowTitle(StoredText(form.caption));
    // A sizeable window has all frame buttons; otherwise a dialog frame with
    // title and close button only.
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           (form.sizeable ? Qt::WindowMinMaxButtonsHint : Qt::CustomizeWindowHint));
    const QFont font = StoredFont(form.font.name, ScaledFontHeight(form, LogicalDpi(window)));
    window->setFont(font);
    const int measured = TextHeightOf(font);
    if (form.outer_size) {
        // Until the frame is known the client area takes it all.
        window->resize(form.width, form.height);
        new OuterSizeKeeper(window, QSize(form.width, form.height));
    } else {
        const QSize client(ScaledLength(form.width, measured, form.text_height),
                           ScaledLength(form.height, measured, form.text_height));
        if (form.sizeable) {
            window->resize(client);
        } else {
            window->setFixedSize(client);
        }
    }
    window->move(form.left, form.top);
    return measured;
}

BuiltForm BuildComponents(QWidget* window, const FormDescription& form, int measured) {
    QWidget* client = window;
    if (form.sizeable) {
        // The window itself scrolls, only when it is lower than its bands.
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSizeConstraint(QLayout::SetNoConstraint);
        auto* scroller = new QScrollArea(window);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setFocusPolicy(Qt::NoFocus);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        outer->addWidget(scroller);
        client = new QWidget;
        scroller->setWidget(client);
    }

    BuiltForm built;
    for (const ComponentDescription& c : form.components) {
        QWidget* parent = c.parent == form.name ? client : built.Find(c.parent);
        if (parent == nullptr || built.Find(c.name) != nullptr) {
            throw std::logic_error("component " + std::string(c.name) + ": unknown parent or repeated name");
        }
        QWidget* widget = MakeWidget(c, parent);
        widget->setObjectName(StoredText(c.name));
        if (c.font.height != 0) {
            widget->setFont(StoredFont(c.font.name, ScaledLength(c.font.height, measured, form.text_height)));
        }
        if (c.align == Align::kNone) {
            const Rect r = ScaledRect(c, measured, form.text_height);
            widget->setGeometry(r.left, r.top, r.width, r.height);
            // Labels size themselves to their text; an edit box's height
            // follows its font.
            if (c.kind == Kind::kLabel) widget->adjustSize();
            if (c.kind == Kind::kEdit) widget->resize(r.width, widget->sizeHint().height());
        }
        built.Add(c.name, widget);
    }
    ArrangeBands(form, form.name, client, built, measured);
    for (const ComponentDescription& c : form.components) ArrangeBands(form, c.name, built.Find(c.name), built, measured);

    std::vector<QWidget*> chain;
    CollectTabOrder(form, form.name, built, chain);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (!chain.empty()) chain.front()->setFocus();
    return built;
}

}  // namespace cohensf2::ui
