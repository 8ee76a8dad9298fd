/*
 * Gives a label an accessible interface that reads the label's text afresh at each query, so no
 * copy has to be kept in step. OfferAsResultLine registers that interface with Qt, and
 * AnnounceResult sends the event that leads a screen reader to it. Offering must come first, or
 * the event refers to Qt's standard label interface.
 */
#include "ui/spoken_result.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace cohensf2::ui {

namespace {

// A notification, readable as text: its visible text, whole.
class ResultLineAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultLineAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? Line() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast must come before the conversion to void*: the text interface is the second
        // base, so its address differs from this.
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Read-only text without a caret or a selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The end is exclusive: 2 and 5 give the three characters at 2, 3 and 4.
    QString text(int start, int end) const override { return Line().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Line().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    // The static cast holds because the constructor takes only a QLabel.
    QString Line() const { return static_cast<const QLabel*>(widget())->text(); }
};

}  // namespace

void OfferAsResultLine(QLabel* label) {
    // The label's interface, where Qt has made one already, gives way to ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    // Qt's accessibility cache owns the new object and deletes it with the label.
    QAccessible::registerAccessibleInterface(new ResultLineAccessible(label));
}

void AnnounceResult(QLabel* label) {
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace cohensf2::ui
