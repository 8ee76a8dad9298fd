// Helpers for driving the real widgets on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QTest>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

#include "ui/application.h"
#include "ui/form_builder.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui::testing {

// Processes events until `condition` holds, for five seconds at most. This
// is what Qt's QTRY_* macros do; since Qt 6.8 their expansion narrows a
// std::chrono count to int inside our own code, which our warning flags
// report, so the tests wait through this function instead.
template <typename Condition>
bool Eventually(Condition condition) {
    return QTest::qWaitFor(condition, 5000);
}

struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool ok_button = false;
    Qt::WindowModality modality = Qt::NonModal;
    QSize size;
    QRect frame;
    QRect ok_rect;  // the OK button, in screen coordinates
    int text_pixels = 0;  // the pixel size of the message's font
    // Every piece of the text between break opportunities fits the label's
    // width: nothing is cut off at the right.
    bool whole = false;
};

// Runs `trigger`; if an error box comes up meanwhile, records it and
// presses its OK button.
inline SeenBox WatchForErrorBox(const std::function<void()>& trigger) {
    SeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        seen.shown = true;
        seen.title = box->windowTitle();
        // Zero-width spaces only mark where long runs may wrap.
        seen.text = box->text().remove(QChar(0x200B));
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.text_pixels = QFontInfo(label->font()).pixelSize();
            const QFontMetrics metrics(label->font());
            seen.whole = true;
            static const QRegularExpression breaks(QStringLiteral("[\\s\\x{200B}]+"));
            for (const QString& piece : box->text().split(breaks, Qt::SkipEmptyParts)) {
                seen.whole = seen.whole && metrics.horizontalAdvance(piece) <= label->contentsRect().width();
            }
        }
        seen.frame = box->frameGeometry();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.ok_button = box->button(QMessageBox::Ok) != nullptr;
        if (const QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            seen.ok_rect = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        }
        seen.modality = box->windowModality();
        seen.size = box->frameGeometry().size();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    trigger();
    poll.stop();
    return seen;
}

// Runs `action` on the modal window of class W, every 10 ms while one is up
// and the event loop runs, until `poll` is stopped (the action may stop it).
template <typename W, typename Action>
void WhenModal(QTimer& poll, Action action) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [action] {
        if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) action(window);
    });
    poll.start();
}

// Both windows as the program makes them, the main window shown and active.
struct ShownWindows {
    cohensf2::ui::Windows windows = CreateWindows();
    TForm1* form = windows.form1.get();
    TTabel* tabel = windows.tabel.get();

    ShownWindows() {
        form->show();
        (void)QTest::qWaitForWindowActive(form);
    }
};

// Runs `action` once the event loop is running (e.g. inside a modal showing).
inline void WhenIdle(std::function<void()> action, int delay_ms = 0) {
    QTimer::singleShot(delay_ms, std::move(action));
}

// One control of a window: its name, its class, its parent's name (empty
// for the window's client area) and whether Tab reaches it.
struct ControlEntry {
    QString name;
    QString class_name;
    QString parent;
    bool takes_focus = false;
    friend bool operator==(const ControlEntry&, const ControlEntry&) = default;
};

// The entries as sorted lines, for comparing what a window holds with what
// its description declares whatever the order of making.
inline QStringList Lines(const QList<ControlEntry>& entries) {
    QStringList out;
    for (const ControlEntry& e : entries) {
        out << QStringLiteral("%1 %2 in '%3'%4").arg(e.class_name, e.name, e.parent,
                                                    e.takes_focus ? QStringLiteral(" (tab)") : QString());
    }
    out.sort();
    return out;
}

// The controls a description declares, in declaration order. Edit boxes,
// buttons and text areas take the focus; panels and labels never do.
template <template <template <typename> class> class Controls>
QList<ControlEntry> DescribedControls(const Controls<Described>& described) {
    QList<ControlEntry> entries;
    std::apply(
        [&](const auto&... control) {
            auto entry = [](const auto& c) {
                using W = typename std::remove_cvref_t<decltype(c)>::Widget;
                return ControlEntry{StoredText(c.name), QString::fromLatin1(W::staticMetaObject.className()),
                                    c.parent != nullptr ? StoredText(c.parent->name) : QString(),
                                    std::is_base_of_v<QLineEdit, W> || std::is_base_of_v<QAbstractButton, W> ||
                                        std::is_base_of_v<QPlainTextEdit, W>};
            };
            (entries.append(entry(control)), ...);
        },
        Controls<Described>::Members(described));
    return entries;
}

// Where a window's controls live: the scrolled client of a sizeable window,
// else the window itself.
inline QWidget* ClientOf(QWidget* window) {
    const auto* scroller = window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    return scroller != nullptr ? scroller->widget() : window;
}

// Every widget placed in the client area and in its panels (plain QFrames),
// whoever made it, each panel followed by what it holds, in creation order;
// only Qt's own parts of a widget (named "qt_…") and owned windows are left
// out. Each
// container's direct children also go to `each_container`.
inline QList<QWidget*> PlacedWidgets(QWidget* window,
                                     const std::function<void(QWidget*, const QList<QWidget*>&)>& each_container = {}) {
    QList<QWidget*> placed;
    std::function<void(QWidget*)> walk = [&](QWidget* container) {
        QList<QWidget*> children;
        for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Windows it owns (the table window, boxes) are not its controls.
            if (!child->isWindow() && !child->objectName().startsWith(QStringLiteral("qt_"))) children.append(child);
        }
        if (each_container) each_container(container, children);
        for (QWidget* child : children) {
            placed.append(child);
            if (child->metaObject() == &QFrame::staticMetaObject) walk(child);
        }
    };
    walk(ClientOf(window));
    return placed;
}

inline QList<ControlEntry> BuiltControls(QWidget* window) {
    QWidget* client = ClientOf(window);
    QList<ControlEntry> entries;
    for (QWidget* w : PlacedWidgets(window)) {
        entries.append({w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                        w->parentWidget() == client ? QString() : w->parentWidget()->objectName(),
                        (w->focusPolicy() & Qt::TabFocus) != 0});
    }
    return entries;
}

// A control's text as far as it draws ink: trailing blanks draw nothing.
inline QString InkedText(QString text) {
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

// Where a control draws: a label's trailing blanks draw nothing (the
// design's "Indtast  eta_squared  " ends in two, which reach under the
// edit box in some faces), so a label counts up to its last ink.
inline QRect DrawnRect(const QWidget* w) {
    QRect r = w->geometry();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const int ink =
            label->contentsRect().left() + QFontMetrics(label->font()).horizontalAdvance(InkedText(label->text()));
        r.setWidth(std::min(r.width(), ink));
    }
    return r;
}

// What is wrong with where a window's controls lie: a control that leaves
// its parent, or two controls of one parent that overlap.
inline QStringList PlacementFaults(QWidget* window) {
    QStringList faults;
    (void)PlacedWidgets(window, [&](QWidget* container, const QList<QWidget*>& children) {
        for (qsizetype i = 0; i < children.size(); ++i) {
            const QRect r = DrawnRect(children[i]);
            if (!container->rect().contains(r)) {
                faults << QStringLiteral("%1 (%2,%3 %4x%5) leaves its parent (%6x%7)")
                              .arg(children[i]->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                              .arg(container->width()).arg(container->height());
            }
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                if (r.intersects(DrawnRect(children[j]))) {
                    faults << QStringLiteral("%1 overlaps %2").arg(children[i]->objectName(), children[j]->objectName());
                }
            }
        }
    });
    return faults;
}

// Texts cut off by their controls: a label's or a button's text (trailing
// blanks aside) wider or taller than the room the control gives it. That
// happens when the face drawn is wider than the one the layout assumes.
inline QStringList TextFitFaults(QWidget* window) {
    QStringList faults;
    for (QWidget* w : PlacedWidgets(window)) {
        QString text;
        QRect room;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            room = label->contentsRect();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
            QStyleOptionButton option;
            option.initFrom(button);
            room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        } else {
            continue;
        }
        text = InkedText(text);
        if (text.isEmpty()) continue;
        const QFontMetrics metrics(w->font());
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height()) {
            faults << QStringLiteral("%1 cuts \"%2\" (%3x%4 in %5x%6, face %7)")
                          .arg(w->objectName(), text).arg(needed.width()).arg(needed.height())
                          .arg(room.width()).arg(room.height()).arg(QFontInfo(w->font()).family());
        }
    }
    return faults;
}

// The names of the controls Tab visits, in order, from the first control
// made that takes the focus.
inline QStringList TabOrder(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* w : PlacedWidgets(window)) {
        if (w->focusPolicy() & Qt::TabFocus) stops.append(w);
    }
    QStringList order;
    if (stops.isEmpty()) return order;
    QWidget* const first = stops.front();
    QWidget* w = first;
    do {
        if (stops.contains(w)) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && order.size() <= stops.size());
    return order;
}

inline QStringList FocusTakers(const QList<ControlEntry>& entries) {
    QStringList names;
    for (const ControlEntry& e : entries) {
        if (e.takes_focus) names << e.name;
    }
    return names;
}

// What differs between a window as built and its description: the controls
// (names, classes, parents), the tab order, where they lie, and whether
// their texts fit. Empty when nothing does.
inline QStringList ControlFaults(QWidget* window, const QList<ControlEntry>& described) {
    QStringList faults;
    const QStringList built = Lines(BuiltControls(window));
    if (built != Lines(described)) {
        faults << QStringLiteral("built: %1; described: %2").arg(built.join(QStringLiteral(", ")),
                                                                Lines(described).join(QStringLiteral(", ")));
    }
    const QStringList order = TabOrder(window);
    if (order != FocusTakers(described)) faults << QStringLiteral("tab order: %1").arg(order.join(QStringLiteral(", ")));
    return faults + PlacementFaults(window) + TextFitFaults(window);
}

// The user scales at which the window tests build the windows. On the
// offscreen screen's 96 dpi they give 96, 120, 144 and 192 dpi; a test on
// an X server runs "scale 1" at each of those resolutions instead.
inline void AddTestedScales() {
    QTest::addColumn<double>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("scale 1.25") << 1.25;
    QTest::newRow("scale 1.5") << 1.5;
    QTest::newRow("scale 2") << 2.0;
}

// The resolution the windows are built for at a user scale, on the screen
// the tests run on.
inline int ScaledDpi(const QWidget* window, double scale) {
    return static_cast<int>(std::lround(window->screen()->logicalDotsPerInchY() * scale));
}

// Builds windows at a user scale (QT_SCALE_FACTOR), as the program would
// start with it; the scale is undone when this goes.
class ScopedUserScale {
public:
    explicit ScopedUserScale(double scale);
    ~ScopedUserScale();
    ScopedUserScale(const ScopedUserScale&) = delete;
    ScopedUserScale& operator=(const ScopedUserScale&) = delete;
};

}  // namespace cohensf2::ui::testing
