#include "ui/text_area.h"

#include <QFont>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <algorithm>

namespace cohensf2::ui {

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        const bool breaks = c.isSpace() && c != u'\u00a0' && c != u'\u2007' && c != u'\u202f';
        run = breaks ? 0 : run + 1;
        if (run > kLongestWordRun) return true;
    }
    return false;
}

bool IsUnseen(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\r') return false;
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x200b || (u >= 0x2060 && u <= 0x2064) || u == 0xfeff;
}

namespace {

QString WithoutUnseen(QString text) {
    text.removeIf(IsUnseen);
    return text;
}

// A paste reads the clipboard once. The data may come from another program
// while it is read, and a clipboard manager taking over meanwhile deletes
// the data object Qt's own paste goes on reading, which crashed the table
// window: here its text is copied in one call, and inserted whole, or
// nothing once the data has gone.
//
// While a line holds a long run (HasLongRun), the area wraps anywhere, and
// leaves out the shaping that Latin text does without (kerning, ligatures),
// which is most of what each keystroke in such a line costs: laid out at
// word boundaries such a run kept the program busy for minutes, and wrapped
// anywhere it looks the same, as it has no word boundary to wrap at.
//
// The wrap mode is decided for every change, however the text came, when
// the document announces it, which is before the document's layout sees it.
// Unseen characters are taken out of a paste or a drop before it goes in;
// where they come another way (a screen reader's insertion), right after.
class PlainTextArea : public QPlainTextEdit {
public:
    PlainTextArea(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {
        connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
            DecideWrapMode(from, added);
            KeepLongLinesShaped(from, added);
            NoteEntry(from, added);
        });
        connect(document(), &QTextDocument::undoCommandAdded, this, [this] { TakeOutUnseenLater(); });
    }

private:
    void DecideWrapMode(int from, int added) {
        const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
        if (!anywhere) {
            // Only the lines the change touched can have gained a long run.
            for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= from + added;
                 block = block.next()) {
                if (block.length() > kLongestWordRun && HasLongRun(block.text())) {
                    SetLongRunMode(true);
                    return;
                }
            }
        } else if (!HasLongRun(document()->toRawText())) {
            SetLongRunMode(false);
        }
    }

    void SetLongRunMode(bool on) {
        setWordWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QFont face = font();
        const auto strategy = static_cast<int>(face.styleStrategy());
        face.setStyleStrategy(static_cast<QFont::StyleStrategy>(on ? strategy | QFont::PreferNoShaping
                                                                   : strategy & ~QFont::PreferNoShaping));
        setFont(face);
    }

    // Qt shapes a line's text again for every cursor move and every paint
    // unless its layout keeps the glyphs; for a line of a million
    // characters each such pass costs a tenth of a second. Lines that long
    // keep theirs (about 35 bytes a character) until they change.
    void KeepLongLinesShaped(int from, int added) {
        for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= from + added;
             block = block.next()) {
            if (QTextLayout* layout = block.layout()) layout->setCacheEnabled(block.length() > kLongestWordRun);
        }
    }

    // A new edit has ended (undo and redo add none): where it brought
    // unseen characters, it is undone and made again without them, as one
    // undo step. Not from inside the edit itself: the document is still
    // making it.
    void NoteEntry(int from, int added) { entry_ = {from, added}; }
    void TakeOutUnseenLater() {
        // The document says so before it reports the change itself.
        QTimer::singleShot(0, this, [this] { TakeOutUnseen(entry_.from, entry_.added); });
    }

    void TakeOutUnseen(int from, int added) {
        QTextDocument* document = this->document();
        if (added <= 0 || from + added > document->characterCount() - 1) return;
        QTextCursor range(document);
        range.setPosition(from);
        range.setPosition(from + added, QTextCursor::KeepAnchor);
        const QString entered = range.selectedText();
        if (std::none_of(entered.begin(), entered.end(), IsUnseen)) return;
        QString before = document->toRawText();
        before.remove(from, added);
        document->undo();
        if (document->toRawText() == before) {
            range = QTextCursor(document);
            range.setPosition(from);
            range.insertText(WithoutUnseen(entered));
            document->clearUndoRedoStacks(QTextDocument::RedoStack);
            return;
        }
        // The entry joined an earlier edit in one undo step: it stays that
        // step, and the unseen characters go in one of their own.
        document->redo();
        range.setPosition(from);
        range.setPosition(from + added, QTextCursor::KeepAnchor);
        range.insertText(WithoutUnseen(entered));
    }

    struct Entry {
        int from = 0;
        int added = 0;
    } entry_;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        const QPointer<const QMimeData> alive(source);
        if (source == nullptr || isReadOnly()) return;
        const QString text = WithoutUnseen(source->text());
        if (!alive || text.isEmpty()) return;
        insertPlainText(text);
        ensureCursorVisible();
    }
};

}  // namespace

QPlainTextEdit* MakeTextArea(const QString& text, QWidget* parent) {
    auto* area = new PlainTextArea(text, parent);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar only where the table does not fit (a small or magnified
    // screen): hidden rows would otherwise be out of reach.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setTabChangesFocus(true);
    return area;
}

void KeepLinesWhole(QPlainTextEdit* area) {
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace cohensf2::ui
