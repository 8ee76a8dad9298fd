/*
 * Presents a line edit to assistive technology as editable text, reading text, caret and selection
 * from the widget at each call and holding no copy. Changes to the text, whether set, inserted,
 * deleted or replaced, all end in Replace, which holds the checks and makes the edit. Caret and
 * selection requests go straight to the widget, without those checks. Offsets count UTF-16 units
 * as QString does, and an end offset is exclusive. OfferAsEditBox puts this interface in place of
 * Qt's.
 */
#include "ui/edit_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QVariant>
#include <algorithm>

#include "ui/modality.h"

namespace cohensf2::ui {

namespace {

class EditBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit EditBoxAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        // The content is the Value; the name, description and other texts stay with the base
        // class.
        return t == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            // Replacing the full range instead of calling the widget's setText() keeps the undo
            // history.
            Replace(0, characterCount(), text);
        } else {
            QAccessibleWidget::setText(t, text);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !state.readOnly;
        state.selectableText = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The casts matter: each base sits at its own address inside the object, and a void
        // pointer carries no type to correct it by. Returning plain `this` would make the caller
        // use the wrong base's functions.
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The text, its caret and its one selection.
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Both results are already 0 here, so a caller asking for a selection that does not exist
        // still gets defined values.
        if (index != 0 || !Edit()->hasSelectedText()) return;
        *start = Edit()->selectionStart();
        *end = Edit()->selectionEnd();
    }
    void setSelection(int index, int start, int end) override {
        // The widget wants a start and a length: offsets 2 to 5 become (2, 3).
        if (index == 0) Edit()->setSelection(start, end - start);
    }
    // A line edit holds one selection, so adding one replaces the current one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) Edit()->deselect();
    }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
    // The caret, drawn in the middle of its rectangle, places the text as
    // scrolled; each character stands its text's advance away from it.
    QRect characterRect(int offset) const override {
        const QString text = Edit()->text();
        // The position after the last character has no character and gets an empty rectangle, as
        // does an offset out of range.
        if (offset < 0 || offset >= text.size()) return {};
        const QFontMetrics metrics(Edit()->font());
        const QRect caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The x at which the text begins, negative once it has scrolled far enough left. With the
        // caret at x 30, 2 wide, and 21 pixels of text before it, the origin is 30 + 1 - 21 = 10;
        // a character with 14 pixels before it then starts at 24.
        const int origin =
            caret.x() + caret.width() / 2 - metrics.horizontalAdvance(text.left(Edit()->cursorPosition()));
        const QRect character(origin + metrics.horizontalAdvance(text.left(offset)), caret.y(),
                              metrics.horizontalAdvance(text.mid(offset, 1)), caret.height());
        return QRect(Edit()->mapToGlobal(character.topLeft()), character.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    // A line edit scrolls to keep its caret visible, so moving the caret is what brings the text
    // into view.
    void scrollToSubstring(int, int end) override { Edit()->setCursorPosition(end); }

    void deleteText(int start, int end) override { Replace(start, end, QString()); }
    void insertText(int offset, const QString& text) override { Replace(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { Replace(start, end, text); }

private:
    // The cast holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

    // As the user's typing over a selection: an undo step of its own.
    void Replace(int start, int end, const QString& text) {
        QLineEdit* edit = Edit();
        // Comes before the selection is touched, so a refused edit leaves the caret and selection
        // as they were.
        if (edit->isReadOnly() || IsBlockedByModalWindow(edit)) return;
        const int length = characterCount();
        start = std::clamp(start, 0, length);
        // Bounded below by the clamped start, so the length is never negative. In a text of 4, a
        // request for 6 to 2 becomes 4 to 4, an insertion at the end.
        end = std::clamp(end, start, length);
        // An empty range just moves the caret to start, which is how insertText gets its place.
        edit->setSelection(start, end - start);
        // insert() replaces what is selected, so an empty text deletes the range.
        edit->insert(text);
    }
};

}  // namespace

void OfferAsEditBox(QLineEdit* edit) {
    // The box's interface, where Qt has made one already, gives way to ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(edit)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    // Qt takes ownership of the new interface and deletes it in its own time.
    QAccessible::registerAccessibleInterface(new EditBoxAccessible(edit));
}

}  // namespace cohensf2::ui
