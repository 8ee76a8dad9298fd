// The table window through its real widgets: showing, editing, saving.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QAccessible>
#include <QClipboard>
#include <QStandardPaths>
#include <QSettings>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>
#if defined(__GLIBC__)
#endif

#include "logic/table.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/form_builder.h"
#include "ui/Utabel_layout.h"
#include "ui/save_dialog.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

using testing::Eventually;
using testing::SeenBox;
using testing::WatchForErrorBox;

namespace {
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QByteArray TableBytes() { return QByteArray::fromStdString(TableText()); }
}  // namespace

// How a text can enter the table's text area.
enum EntryRoute { kPaste, kUndoOfItsDeletion, kRedoOfItsPaste, kScreenReaderInsert, kScreenReaderReplace };

class TabelTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testing::ShownWindows> windows_;
    TForm1* form_ = nullptr;
    TTabel* tabel_ = nullptr;
    QTemporaryDir dir_;
    std::vector<SaveDialogRequest> requests_;
    std::vector<QString> answers_;  // what the fake dialog returns, in turn; "" cancels

    QWidget* Focus() const { return QApplication::focusWidget(); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString EditorText() const { return tabel_->RichEdit1->toPlainText(); }

    // Puts `text` into the table, at its caret, the way `route` says; a
    // screen reader's replacement takes the whole text instead.
    void Enter(int route, const QString& text) {
        QPlainTextEdit* area = tabel_->RichEdit1;
        QAccessibleEditableTextInterface* reader = QAccessible::queryAccessibleInterface(area)->editableTextInterface();
        const int length = static_cast<int>(EditorText().size());
        switch (route) {
            case kPaste:
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
                break;
            case kUndoOfItsDeletion:
                Enter(kPaste, text);
                area->selectAll();
                QTest::keyClick(area, Qt::Key_Delete);
                area->undo();
                break;
            case kScreenReaderInsert:
                reader->insertText(area->textCursor().position(), text);
                break;
            case kScreenReaderReplace:
                reader->replaceText(0, length, text);
                break;
        }
    }

    // Opens the table by "Lav tabel", runs `body` inside the modal showing,
    // then closes the window.
    void WithTableOpen(const std::function<void()>& body) {
        bool ran = false;
        testing::WhenIdle([&] {
            (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == tabel_; });
            body();
            ran = true;
            tabel_->close();
        });
        QTest::mouseClick(form_->Button2, Qt::LeftButton);
        QVERIFY(ran);
    }
    // Presses "Gem tabellen" with the next fake answer; returns any error box.
    SeenBox Save(std::optional<QString> answer) {
        answers_.push_back(answer.value_or(QString()));
        return WatchForErrorBox([&] { QTest::mouseClick(tabel_->Button1, Qt::LeftButton); });
    }
    void Edit(const QString& typed) {
        tabel_->RichEdit1->setFocus();
        tabel_->RichEdit1->moveCursor(QTextCursor::Start);
        QTest::keyClicks(tabel_->RichEdit1, typed);
    }

    // The dialog answers from answers_ and records each request.
    void InstallFakeDialog() {
        TSaveDialog::SetRunner([this](QWidget*, const SaveDialogRequest& request) -> std::optional<QString> {
            requests_.push_back(request);
            if (answers_.empty()) return std::nullopt;
            const QString answer = answers_.front();
            answers_.erase(answers_.begin());
            if (answer.isEmpty()) return std::nullopt;
            return answer;
        });
    }

    // Both windows, made as the program makes them at its start.
    void MakeWindows() {
        windows_ = std::make_unique<testing::ShownWindows>();
        form_ = windows_->form;
        tabel_ = windows_->tabel;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallFakeDialog();
    }
    void cleanupTestCase() { TSaveDialog::SetRunner({}); }
    void init() {
        MakeWindows();
        QVERIFY(form_->isActiveWindow());
        requests_.clear();
        answers_.clear();
    }
    void cleanup() {
        windows_.reset();
    }

    void createdHiddenAndBuiltFromTheLayout() {
        QVERIFY(!tabel_->isVisible());
        QCOMPARE(tabel_->windowTitle(), QStringLiteral("Tabel"));
        QCOMPARE(tabel_->pos(), QPoint(444, 194));
        QCOMPARE(tabel_->frameGeometry().size(), QSize(834, 432));
        QCOMPARE(tabel_->parentWidget(), form_);
        QCOMPARE(tabel_->windowType(), Qt::Dialog);  // a transient of the main window
        const Qt::WindowFlags flags = tabel_->windowFlags();
        QVERIFY((flags & Qt::WindowMinimizeButtonHint) && (flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(tabel_->minimumSize() != tabel_->maximumSize());
        QVERIFY(tabel_->SaveDialog1->FileName.isEmpty());
        QCOMPARE(tabel_->SaveDialog1->Filter, QStringLiteral("Tekst|*.txt"));
        QCOMPARE(tabel_->SaveDialog1->DefaultExt, QStringLiteral("txt"));
        QCOMPARE(NameFiltersFrom(tabel_->SaveDialog1->Filter), QStringList{QStringLiteral("Tekst (*.txt)")});
        WithTableOpen([&] {
            QCOMPARE(tabel_->Button1->text(), QStringLiteral("Gem tabellen"));
            for (const char* name : {"Panel1", "Button1", "RichEdit1"}) QVERIFY(tabel_->findChild<QWidget*>(name));
        });
    }

    // As the main window's: exactly the described controls, in order, none
    // overlapping or outside its parent, at every resolution we test.
    void everyControlAsDescribed_data() { testing::AddTestedScales(); }
    void everyControlAsDescribed() {
        QFETCH(double, scale);
        windows_.reset();
        const testing::ScopedUserScale user_scale(scale);
        MakeWindows();
        WithTableOpen([&] {
            QCOMPARE(tabel_->font().pixelSize(), MulDiv(13, testing::ScaledDpi(tabel_, scale), 120));
            const QList<testing::ControlEntry> described = testing::DescribedControls<TabelControls>(kTabelControls);
            const QStringList faults = testing::ControlFaults(tabel_, described);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        });
    }

    void layoutBandsFollowTheWindow() {
        WithTableOpen([&] {
            const int measured = TextHeightOf(tabel_->font());
            const int band = ScaledLength(41, measured, 16);
            QWidget* client = tabel_->Panel1->parentWidget();
            auto check = [&] {
                QCOMPARE(tabel_->Panel1->geometry(), QRect(0, client->height() - band, client->width(), band));
                QCOMPARE(tabel_->RichEdit1->geometry(), QRect(0, 0, client->width(), client->height() - band));
                QCOMPARE(tabel_->Button1->pos(), QPoint(ScaledLength(40, measured, 16), ScaledLength(8, measured, 16)));
            };
            check();
            tabel_->resize(500, 300);
            QVERIFY(Eventually([&] { return client->size() == QSize(500, 300); }));
            QCOMPARE(client->size(), QSize(500, 300));
            check();
            auto* scroller = tabel_->findChild<QScrollArea*>();
            QVERIFY(!scroller->verticalScrollBar()->isVisible());
            tabel_->resize(500, band / 2);
            QVERIFY(Eventually([&] { return scroller->verticalScrollBar()->isVisible(); }));
            tabel_->resize(500, band * 3);
            QVERIFY(Eventually([&] { return !scroller->verticalScrollBar()->isVisible(); }));
        });
    }

    void editorIsAMonospacedWrappingPlainTextArea() {
        WithTableOpen([&] {
            QPlainTextEdit* editor = tabel_->RichEdit1;
            QVERIFY(QFontInfo(editor->font()).fixedPitch());
            QCOMPARE(editor->font().pixelSize(), ScaledLength(17, TextHeightOf(tabel_->font()), 16));
            QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QVERIFY(!editor->isReadOnly());
            QVERIFY(editor->tabChangesFocus());
        });
    }

    void eachShowingBuildsAFreshTableOnce() {
        WithTableOpen([&] {
            QCOMPARE(QApplication::activeModalWidget(), tabel_);
            QCOMPARE(tabel_->windowModality(), Qt::ApplicationModal);
            QCOMPARE(Focus(), tabel_->Button1);
            QCOMPARE(tabel_->TextForSaving(), TableText());
            Edit(QStringLiteral("RET "));
            // Re-activation never rebuilds: after a dialog, an error box, a
            // switch of programs, or minimize and restore.
            QVERIFY(!Save(std::nullopt).shown);
            QVERIFY(Save(Path(QStringLiteral("missing/t.txt"))).shown);
            QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(tabel_, &deactivate);
            QCoreApplication::sendEvent(tabel_, &activate);
            tabel_->showMinimized();
            tabel_->showNormal();
            tabel_->activateWindow();
            QVERIFY(EditorText().startsWith(QStringLiteral("RET ")));
        });
        QVERIFY(Eventually([&] { return QApplication::activeWindow() == form_; }));
        QCOMPARE(QApplication::activeWindow(), form_);
        QVERIFY(Eventually([&] { return Focus() == form_->Button2; }));
        QCOMPARE(Focus(), form_->Button2);
        WithTableOpen([&] { QCOMPARE(tabel_->TextForSaving(), TableText()); });
    }

    // A screen reader presses a control through its accessible action, not
    // through input events, so the modal table window does not stop it by
    // itself: "Lav tabel" and "Beregn f^2" pressed so while the table is up
    // do nothing, as a click there does. Before, the table was rebuilt over
    // the user's edits and every press stacked an error box.
    void accessiblePressesObeyTheModalWindow() {
        const auto press = [](QWidget* control) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        form_->Edit1->setText(QStringLiteral("abc"));
        WithTableOpen([&] {
            Edit(QStringLiteral("mine "));
            const SeenBox box = WatchForErrorBox([&] {
                for (int i = 0; i < 3; ++i) {
                    press(form_->Button2);
                    press(form_->Button1);
                }
                QTest::qWait(400);  // a pressed button clicks after its animation
            });
            QVERIFY(!box.shown);
            QVERIFY(EditorText().startsWith(QStringLiteral("mine ")));
            QCOMPARE(QApplication::activeModalWidget(), tabel_);
            // The table window's own button is not blocked.
            const SeenBox saved = WatchForErrorBox([&] {
                press(tabel_->Button1);
                QTest::qWait(400);
            });
            QVERIFY(!saved.shown);
            QCOMPARE(requests_.size(), size_t(1));
        });
        // With the table closed, the same press computes, and the failure
        // shows its one box.
        const SeenBox box = WatchForErrorBox([&] {
            press(form_->Button1);
            QTest::qWait(400);
        });
        QVERIFY(box.shown);
    }

    // A pasted line with a run of 200,000 characters and no blank: the text
    // arrives whole and is wrapped anywhere (at word boundaries its layout
    // cost grows with the square of its length: a million characters took
    // over a minute), in the window's face without the optional shaping
    // (most of what a keystroke in it costs); once the run is gone, words
    // wrap and the face is shaped as before.
    void aHugeRunIsWrappedAnywhereWhileItIsThere() {
        WithTableOpen([&] {
            const QString run(200000, QLatin1Char('x'));
            const QFont face = tabel_->RichEdit1->font();
            QCOMPARE(tabel_->RichEdit1->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            QGuiApplication::clipboard()->setText(run);
            tabel_->RichEdit1->setFocus();
            tabel_->RichEdit1->moveCursor(QTextCursor::End);
            QTest::keyClick(tabel_->RichEdit1, Qt::Key_V, Qt::ControlModifier);
            QVERIFY(EditorText().endsWith(run));
            QCOMPARE(tabel_->RichEdit1->wordWrapMode(), QTextOption::WrapAnywhere);
            QCOMPARE(tabel_->RichEdit1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QVERIFY(tabel_->RichEdit1->font().styleStrategy() & QFont::PreferNoShaping);
            QCOMPARE(tabel_->RichEdit1->font().family(), face.family());
            tabel_->RichEdit1->undo();
            QVERIFY(!EditorText().contains(run));
            QCOMPARE(tabel_->RichEdit1->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            QCOMPARE(tabel_->RichEdit1->font(), face);
            QCOMPARE(tabel_->TextForSaving(), TableText());
        });
    }

    // Where its screen caps the window's width, the program chose a width
    // narrower than the table: the lines stay whole (a horizontal scroll
    // bar), so that its columns line up. Elsewhere they wrap to the window.
    void cappedWindowKeepsTheTableLinesWhole_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("capped");
        QTest::newRow("scale 2: 1303 px wide, on a 1920 px screen") << 2.0 << false;
        QTest::newRow("scale 3: 1877 px wide, on a 1920 px screen") << 3.0 << false;
        QTest::newRow("scale 3.5: wider than the screen, capped to it") << 3.5 << true;
    }
    void cappedWindowKeepsTheTableLinesWhole() {
        QFETCH(double, scale);
        QFETCH(bool, capped);
        windows_.reset();
        const testing::ScopedUserScale user_scale(scale);
        MakeWindows();
        WithTableOpen([&] {
            QVERIFY(tabel_->width() <= tabel_->screen()->availableGeometry().width());
            QCOMPARE(tabel_->RichEdit1->lineWrapMode(), capped ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            const QTextDocument* table = tabel_->RichEdit1->document();
            for (QTextBlock line = table->begin(); line.isValid(); line = line.next()) {
                QVERIFY2(line.layout()->lineCount() <= 1, qPrintable(line.text()));
            }
        });
    }

    // A screen reader's edits, like its presses, do not reach a window that
    // a modal window blocks: the main window under the table window, the
    // table window under an error box. Once unblocked, they do. Refused,
    // they leave no trace in the undo history either: the user's own undo
    // and redo find only the user's edits.
    void screenReaderEditsWaitForTheModalWindow() {
        const auto editable = [](QWidget* control) {
            return QAccessible::queryAccessibleInterface(control)->editableTextInterface();
        };
        // What AT-SPI's editable text offers: InsertText, SetTextContents,
        // DeleteText.
        const auto every_refused_edit = [&](QWidget* control, int length) {
            editable(control)->insertText(0, QStringLiteral("reader "));
            editable(control)->replaceText(0, length, QStringLiteral("ALL GONE"));  // setTextContents
            editable(control)->deleteText(0, 1);
        };
        form_->Edit1->setFocus();
        QTest::keyClicks(form_->Edit1, QStringLiteral("0,2"));
        WithTableOpen([&] {
            const QString table = EditorText();
            tabel_->RichEdit1->setFocus();
            tabel_->RichEdit1->moveCursor(QTextCursor::Start);
            QTest::keyClicks(tabel_->RichEdit1, QStringLiteral("mine "));
            const QString mine = EditorText();
            QTimer edit_then_close;
            testing::WhenModal<QMessageBox>(edit_then_close, [&](QMessageBox* box) {
                edit_then_close.stop();
                every_refused_edit(tabel_->RichEdit1, int(mine.size()));
                every_refused_edit(form_->Edit1, 3);
                QTest::qWait(50);
                box->button(QMessageBox::Ok)->click();
            });
            Application::Instance()->ShowErrorMessage("boks");
            QCOMPARE(EditorText(), mine);
            QCOMPARE(form_->Edit1->text(), QStringLiteral("0,2"));
            tabel_->RichEdit1->setFocus();
            QTest::keyClick(tabel_->RichEdit1, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(EditorText(), table);
            QVERIFY(!tabel_->RichEdit1->document()->isUndoAvailable());
            QTest::keyClick(tabel_->RichEdit1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(EditorText(), mine);
            QVERIFY(!tabel_->RichEdit1->document()->isRedoAvailable());
            every_refused_edit(form_->Edit1, 3);
            QTest::qWait(50);
            QCOMPARE(form_->Edit1->text(), QStringLiteral("0,2"));
            editable(tabel_->RichEdit1)->insertText(0, QStringLiteral("reader "));
            QTest::qWait(50);
            QVERIFY(EditorText().startsWith(QStringLiteral("reader mine ")));
        });
        // The user's own typing is still there to undo, and then the
        // reader's edit, as an undo step of its own.
        QTest::keyClick(form_->Edit1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form_->Edit1->text(), QString());
        editable(form_->Edit1)->insertText(0, QStringLiteral("0,5"));
        QCOMPARE(form_->Edit1->text(), QStringLiteral("0,5"));
        QTest::keyClick(form_->Edit1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form_->Edit1->text(), QString());
    }

    // However a line with a run of a million characters enters, it is
    // wrapped anywhere once it is there: at word boundaries its layout
    // would keep the program busy for minutes.
    void everyWayALongRunEntersWrapsAnywhere_data() {
        QTest::addColumn<int>("route");
        QTest::newRow("paste") << int(kPaste);
        QTest::newRow("undo of its deletion") << int(kUndoOfItsDeletion);
        QTest::newRow("redo of its paste") << int(kRedoOfItsPaste);
        QTest::newRow("a screen reader's insertion") << int(kScreenReaderInsert);
        QTest::newRow("a screen reader replacing the whole text") << int(kScreenReaderReplace);
    }
    void everyWayALongRunEntersWrapsAnywhere() {
        QFETCH(int, route);
        WithTableOpen([&] {
            const QString run(1000000, QLatin1Char('x'));
            QPlainTextEdit* area = tabel_->RichEdit1;
            area->setFocus();
            area->moveCursor(QTextCursor::End);
            const auto paste = [&] {
                QGuiApplication::clipboard()->setText(run);
                QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
            };
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
            QVERIFY(accessible != nullptr && accessible->editableTextInterface() != nullptr);
            const int length = static_cast<int>(EditorText().size());
            switch (route) {
                case kPaste:
                    paste();
                    break;
                case kUndoOfItsDeletion:
                    paste();
                    area->selectAll();
                    QTest::keyClick(area, Qt::Key_Delete);
                    QCOMPARE(area->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
                    area->undo();
                    break;
                case kRedoOfItsPaste:
                    paste();
                    area->undo();
                    QCOMPARE(area->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
                    area->redo();
                    break;
                case kScreenReaderInsert:
                    accessible->editableTextInterface()->insertText(length, run);
                    break;
                case kScreenReaderReplace:
                    accessible->editableTextInterface()->replaceText(0, length, run);
                    break;
            }
            QVERIFY(EditorText().contains(run));
            QCOMPARE(area->wordWrapMode(), QTextOption::WrapAnywhere);
        });
    }

    // Only a space at which a line may break ends a run: runs of 3,000
    // characters (each below the limit) joined by a no-break space, a
    // word joiner or a byte-order mark are one run of 9,002, which wraps
    // anywhere; joined by a space or a tab they wrap at words. However the
    // line enters.
    void onlyBreakableSpacesEndARun_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<QChar>("joiner");
        QTest::addColumn<bool>("anywhere");
        QTest::addColumn<bool>("stays");
        // The word joiner and U+FEFF, which nobody sees, do not stay.
        const struct {
            const char* name;
            char16_t joiner;
            bool anywhere;
            bool stays;
        } joiners[] = {{"space", u' ', false, true},
                       {"tab", u'\t', false, true},
                       {"U+00A0 no-break space", u'\u00a0', true, true},
                       {"U+2007 figure space", u'\u2007', true, true},
                       {"U+202F narrow no-break space", u'\u202f', true, true},
                       {"U+2060 word joiner", u'\u2060', true, false},
                       {"U+FEFF zero-width no-break space", u'\ufeff', true, false}};
        const struct {
            const char* name;
            int route;
        } routes[] = {{"paste", kPaste}, {"undo of its deletion", kUndoOfItsDeletion},
                      {"a screen reader's insertion", kScreenReaderInsert}};
        for (const auto& j : joiners) {
            for (const auto& r : routes) {
                QTest::addRow("%s, %s", j.name, r.name) << r.route << QChar(j.joiner) << j.anywhere << j.stays;
            }
        }
    }
    void onlyBreakableSpacesEndARun() {
        QFETCH(int, route);
        QFETCH(QChar, joiner);
        QFETCH(bool, anywhere);
        QFETCH(bool, stays);
        WithTableOpen([&] {
            const QString run(3000, QLatin1Char('a'));
            const QString line = run + joiner + run + joiner + run;
            QPlainTextEdit* area = tabel_->RichEdit1;
            area->setFocus();
            area->moveCursor(QTextCursor::End);
            const int length = static_cast<int>(EditorText().size());
            Enter(route, line);
            QCOMPARE(area->wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
            const qsizetype kept = stays ? line.size() : line.size() - 2;
            QVERIFY(Eventually([&] { return area->document()->characterCount() - 1 == length + kept; }));
            QCOMPARE(area->wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        });
    }

    // Characters nobody sees do not enter, whichever way text comes: what
    // is saved is what the window shows, and a screen reader reads it all
    // (AT-SPI's text stops at a NUL). The joiners and direction marks,
    // which change what is seen, stay; the entry's own undo takes it all
    // back.
    void charactersNobodySeesDoNotEnter_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("kept");
        const QString unseen = QStringLiteral("A") + QChar(0) + QStringLiteral("B\fC\u200bD\ufeffE\vF\x1bG\x7fH") +
                               QChar(0x85) + QStringLiteral("I\u2060J\u2064K");
        const QString seen = QStringLiteral("L\u200dM\u200cN\u200fO\u00adP\tQ");
        for (const auto& [name, route] : {std::pair{"paste", kPaste}, std::pair{"a screen reader's insertion", kScreenReaderInsert},
                                          std::pair{"a screen reader replacing the whole text", kScreenReaderReplace}}) {
            QTest::addRow("unseen, %s", name) << int(route) << unseen << QStringLiteral("ABCDEFGHIJK");
            QTest::addRow("seen, %s", name) << int(route) << seen << seen;
        }
    }
    void charactersNobodySeesDoNotEnter() {
        QFETCH(int, route);
        QFETCH(QString, entered);
        QFETCH(QString, kept);
        WithTableOpen([&] {
            QPlainTextEdit* area = tabel_->RichEdit1;
            area->setFocus();
            area->moveCursor(QTextCursor::End);
            const QString before = EditorText();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
            const QString expected = route == kScreenReaderReplace ? kept : before + kept;
            Enter(route, entered);
            QVERIFY(Eventually([&] { return EditorText() == expected; }));
            QCOMPARE(EditorText(), expected);
            QCOMPARE(QString::fromStdString(tabel_->TextForSaving()), QString(expected).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
            QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()), expected);
            // One step; a replacement is a removal and an insertion.
            area->undo();
            if (route == kScreenReaderReplace && EditorText() != before) area->undo();
            QCOMPARE(EditorText(), before);
        });
    }

    void keyboardInTheTable() {
        WithTableOpen([&] {
            QCOMPARE(Focus(), tabel_->Button1);
            QTest::keyClick(Focus(), Qt::Key_Tab);
            QCOMPARE(Focus(), tabel_->RichEdit1);
            QTest::keyClick(Focus(), Qt::Key_Return);  // a new line, not a click
            QCOMPARE(requests_.size(), size_t(0));
            QVERIFY(EditorText().startsWith(QLatin1Char('\n')));
            QTest::keyClick(Focus(), Qt::Key_Tab);
            QCOMPARE(Focus(), tabel_->Button1);
            QTest::keyClick(Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focus(), tabel_->RichEdit1);
            QTest::keyClick(Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focus(), tabel_->Button1);
            WatchForErrorBox([&] { QTest::keyClick(Focus(), Qt::Key_Return); });
            WatchForErrorBox([&] { QTest::keyClick(Focus(), Qt::Key_Space); });
            QCOMPARE(requests_.size(), size_t(2));
            QTest::keyClick(Focus(), Qt::Key_Escape);
            QVERIFY(tabel_->isVisible());
            tabel_->RichEdit1->setFocus();
        });
        // The control that had the focus has it again at the next showing.
        WithTableOpen([&] { QCOMPARE(Focus(), tabel_->RichEdit1); });
    }

    void editSaveAndReopen() {
        const QString file = Path(QStringLiteral("edited.txt"));
        WithTableOpen([&] {
            Edit(QStringLiteral("X"));
            QVERIFY(!Save(file).shown);
        });
        QCOMPARE(ReadFile(file), "X" + TableBytes());
        WithTableOpen([&] { QCOMPARE(tabel_->TextForSaving(), TableText()); });
    }

    void unchangedTableSavesThe916Bytes() {
        const QString file = Path(QStringLiteral("plain.rtf"));
        WithTableOpen([&] { QVERIFY(!Save(file).shown); });
        QCOMPARE(ReadFile(file), TableBytes());
        QCOMPARE(ReadFile(file).size(), 916);
    }

    void secondSaveProposesTheFirstPathAndReplaces() {
        const QString file = Path(QStringLiteral("twice.txt"));
        WithTableOpen([&] {
            QVERIFY(!Save(file).shown);
            Edit(QStringLiteral("2"));
            QVERIFY(!Save(file).shown);
        });
        QCOMPARE(requests_.size(), size_t(2));
        QVERIFY(requests_[0].proposed_path.isEmpty());
        QCOMPARE(requests_[1].proposed_path, file);
        QCOMPARE(requests_[1].default_suffix, QStringLiteral("txt"));
        QCOMPARE(ReadFile(file), "2" + TableBytes());
        // The path outlives closing the window.
        WithTableOpen([&] { Save(std::nullopt); });
        QCOMPARE(requests_.back().proposed_path, file);
    }

    void nameWithoutExtensionGetsTxt() {
        WithTableOpen([&] { QVERIFY(!Save(Path(QStringLiteral("tabel"))).shown); });
        QCOMPARE(ReadFile(Path(QStringLiteral("tabel.txt"))), TableBytes());
        QVERIFY(!QFile::exists(Path(QStringLiteral("tabel"))));
        QCOMPARE(WithDefaultExtension(QStringLiteral("/a.b/c"), QStringLiteral("txt")), QStringLiteral("/a.b/c.txt"));
        QCOMPARE(WithDefaultExtension(QStringLiteral("/a/c.rtf"), QStringLiteral("txt")), QStringLiteral("/a/c.rtf"));
    }

    void cancelWritesNothing() {
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        WithTableOpen([&] {
            Edit(QStringLiteral("kept "));
            QVERIFY(!Save(std::nullopt).shown);
            QVERIFY(EditorText().startsWith(QStringLiteral("kept ")));
        });
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
        QVERIFY(tabel_->SaveDialog1->FileName.isEmpty());
    }

    // Paths of 260 characters and more, which the original's buffer cut
    // off silently: saved where the system accepts them, refused aloud with
    // the whole name on view where it does not.
    void longPathsAreSavedOrRefusedAloud() {
        const QString folder = Path(QString(150, QLatin1Char('a'))) + QLatin1Char('/') + QString(150, QLatin1Char('b'));
        QVERIFY(QDir().mkpath(folder));
        const QString deep = folder + QStringLiteral("/tabel.txt");
        QVERIFY(deep.size() >= 300);
        const QString overlong = Path(QString(200, QLatin1Char('n')) + QStringLiteral("_END.txt.") +
                                      QString(100, QLatin1Char('n')) + QStringLiteral(".txt"));
        WithTableOpen([&] {
            QVERIFY(!Save(deep).shown);
            const SeenBox box = Save(overlong);
            QVERIFY(box.shown);
            QCOMPARE(box.text, QStringLiteral("Cannot create file ") + overlong + QLatin1Char('.'));
            QVERIFY2(box.whole, "the end of the file name is cut off");
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY(screen.contains(box.frame));
        });
        QCOMPARE(ReadFile(deep), TableBytes());
        QCOMPARE(tabel_->SaveDialog1->FileName, overlong);
    }

    // Qt's own dialog: its file type reads "Tekst", and it proposes the
    // last confirmed path whole, even where the folder is missing.
    void realDialogShowsTheStoredTypeAndTheWholeLastPath() {
        TSaveDialog::SetRunner({});
        QString type, proposed;
        QTimer poll;
        testing::WhenModal<QFileDialog>(poll, [&](QFileDialog* dialog) {
            if (const auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                type = combo->currentText();
            }
            if (const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = name->text();
            dialog->reject();
        });
        TSaveDialog dialog;
        dialog.Filter = QStringLiteral("Tekst|*.txt");
        dialog.FileName = Path(QStringLiteral("missing/y.txt"));
        const bool confirmed = dialog.Execute(form_);
        InstallFakeDialog();
        QVERIFY(!confirmed);
        QCOMPARE(type, QStringLiteral("Tekst"));
        QCOMPARE(proposed, Path(QStringLiteral("missing/y.txt")));
    }

    // Qt's dialog follows the user's Qt scale as the windows do: its text
    // twice as large at QT_SCALE_FACTOR=2.
    void realDialogTextFollowsTheUserScale() {
        TSaveDialog::SetRunner({});
        int pixels[2] = {};
        for (int i = 0; i < 2; ++i) {
            const testing::ScopedUserScale scale(i + 1.0);
            QTimer poll;
            testing::WhenModal<QFileDialog>(poll, [&](QFileDialog* dialog) {
                if (const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    pixels[i] = QFontInfo(name->font()).pixelSize();
                }
                dialog->reject();
            });
            TSaveDialog dialog;
            dialog.Filter = QStringLiteral("Tekst|*.txt");
            dialog.Execute(form_);
        }
        InstallFakeDialog();
        QVERIFY(pixels[0] > 0);
        QVERIFY2(std::abs(pixels[1] - 2 * pixels[0]) <= 1, qPrintable(QStringLiteral("%1 px, then %2 px").arg(pixels[0]).arg(pixels[1])));
    }

    // The program keeps nothing between runs: the history that Qt's dialog
    // keeps goes nowhere, least of all into the settings file that every
    // Qt program of the user shares.
    void realDialogKeepsNoSettings() {
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                               QStringLiteral("/QtProject.conf");
        const auto contents = [&] {
            QFile file(shared);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        };
        const QByteArray before = contents();
        TSaveDialog::SetRunner({});
        QTimer poll;
        testing::WhenModal<QFileDialog>(poll, [&](QFileDialog* dialog) {
            poll.stop();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(Path(QStringLiteral("kept.txt")));
                QTest::keyClick(name, Qt::Key_Return);
            }
            if (dialog->isVisible()) dialog->reject();
        });
        TSaveDialog dialog;
        dialog.Filter = QStringLiteral("Tekst|*.txt");
        const bool confirmed = dialog.Execute(form_);
        InstallFakeDialog();
        QVERIFY(confirmed);
        QCOMPARE(contents(), before);
        QVERIFY(!QSettings(QSettings::UserScope, QStringLiteral("QtProject")).isWritable());
    }

    // Qt's own dialog greys "Save" out, and ignores Enter, for a name over
    // its folder's limit (255 bytes on most filesystems), without a word.
    // Such a name goes through, so that the save refuses it aloud, as it
    // does every name the system refuses (longPathsAreSavedOrRefusedAloud).
    void realDialogLetsANameOverTheLimitThroughToBeRefusedAloud() {
        TSaveDialog::SetRunner({});
        struct Case {
            const char* what;
            QString name;
        };
        const Case cases[] = {
            {"255 characters, at the limit", QString(251, QLatin1Char('n')) + QStringLiteral(".txt")},
            {"256 characters, over it", QString(252, QLatin1Char('n')) + QStringLiteral(".txt")},
            {"400 characters", QString(396, QLatin1Char('n')) + QStringLiteral(".txt")},
        };
        for (const Case& c : cases) {
            const QString path = Path(c.name);
            bool save_enabled = false;
            QTimer poll;
            testing::WhenModal<QFileDialog>(poll, [&](QFileDialog* dialog) {
                poll.stop();
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QVERIFY(name != nullptr && buttons != nullptr);
                name->setText(path);
                QPushButton* save = buttons->button(QDialogButtonBox::Save);
                save_enabled = save != nullptr && save->isEnabled();
                // Enter in the name field, as a user would press it.
                QTest::keyClick(name, Qt::Key_Return);
                if (dialog->isVisible()) dialog->reject();
            });
            TSaveDialog dialog;
            dialog.Filter = QStringLiteral("Tekst|*.txt");
            dialog.DefaultExt = QStringLiteral("txt");
            const bool confirmed = dialog.Execute(form_);
            QVERIFY2(save_enabled, c.what);
            QVERIFY2(confirmed, c.what);
            QCOMPARE(dialog.FileName, path);
        }
        InstallFakeDialog();
    }

    // The real dialog names and draws files from the folder listing alone:
    // a file whose contents say "PNG image" is just a file to it. Qt's own
    // provider reads the contents, which for a pseudo-file such as
    // /proc/kmsg blocks the program for good.
    void realDialogNeverReadsFilesToChooseIcons() {
        TSaveDialog::SetRunner({});
        const QString png = Path(QStringLiteral("picture"));
        {
            QFile file(png);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        }
        QString type_of_file, type_of_folder, default_type;
        QTimer poll;
        testing::WhenModal<QFileDialog>(poll, [&](QFileDialog* dialog) {
            if (const QAbstractFileIconProvider* icons = dialog->iconProvider()) {
                type_of_file = icons->type(QFileInfo(png));
                type_of_folder = icons->type(QFileInfo(Path(QString())));
            }
            dialog->reject();
        });
        TSaveDialog dialog;
        dialog.Filter = QStringLiteral("Tekst|*.txt");
        dialog.FileName = Path(QStringLiteral("y.txt"));
        dialog.Execute(form_);
        InstallFakeDialog();
        default_type = QFileIconProvider().type(QFileInfo(png));
        QCOMPARE(type_of_file, QStringLiteral("File"));
        QCOMPARE(type_of_folder, QFileIconProvider().type(QFileInfo(Path(QString()))));
        QVERIFY2(default_type != type_of_file, qPrintable(default_type));  // the fixture is telling
    }

    // A minimized modal window takes the program down with it and comes
    // back on top with the main window: never lost behind its blocked owner.
    void minimizedTableComesBackWithTheMainWindow() {
        WithTableOpen([&] {
            tabel_->showMinimized();
            QVERIFY(Eventually([&] { return form_->isMinimized(); }));
            form_->showNormal();
            QVERIFY(Eventually([&] { return !tabel_->isMinimized(); }));
            QVERIFY(tabel_->isVisible());
        });
    }

    void failedSaveShowsTheErrorKeepsEditsAndCanBeRetried() {
        const QString missing = Path(QStringLiteral("no/such/folder/t.txt"));
        const QString good = Path(QStringLiteral("retry.txt"));
        WithTableOpen([&] {
            Edit(QStringLiteral("E"));
            const SeenBox box = Save(missing);
            QVERIFY(box.shown);
            QCOMPARE(box.text, QStringLiteral("Cannot create file ") + missing + QLatin1Char('.'));
            QCOMPARE(box.title, Application::Instance()->Title());
            QVERIFY(tabel_->isVisible());
            QCOMPARE(QApplication::activeModalWidget(), tabel_);
            QVERIFY(EditorText().startsWith(QLatin1Char('E')));
            QVERIFY(!Save(good).shown);
        });
        QCOMPARE(ReadFile(good), "E" + TableBytes());
    }

    // The table window keeps its designed outer size up to 120 dpi; above,
    // it grows with its controls, so that the table's lines fit as they do
    // at 120 dpi, and it never reaches past the screen's available area.
    void outerSizeGrowsOnlyAbove120DpiAndStaysOnTheScreen_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("measured");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("opened");
        const QRect large(0, 0, 1920, 1200);
        QTest::newRow("96 dpi") << 96 << 13 << large << QRect(444, 194, 834, 432);
        QTest::newRow("120 dpi, measured above 16") << 120 << 18 << large << QRect(444, 194, 834, 432);
        QTest::newRow("144 dpi") << 144 << 19 << large << QRect(444, 194, 990, 513);
        QTest::newRow("192 dpi") << 192 << 25 << large << QRect(444, 194, 1303, 675);
        QTest::newRow("192 dpi on 1366 x 768") << 192 << 25 << QRect(0, 0, 1366, 768) << QRect(63, 93, 1303, 675);
        QTest::newRow("192 dpi on 1024 x 600, a panel on top") << 192 << 25 << QRect(0, 32, 1024, 568)
                                                               << QRect(0, 32, 1024, 568);
        QTest::newRow("second screen to the left") << 144 << 19 << QRect(-1280, 0, 1280, 1024)
                                                   << QRect(-990, 194, 990, 513);
    }
    void outerSizeGrowsOnlyAbove120DpiAndStaysOnTheScreen() {
        QFETCH(int, dpi);
        QFETCH(int, measured);
        QFETCH(QRect, available);
        QFETCH(QRect, opened);
        const Rect outer = OuterWindowRect(kTabelDescription, dpi, measured,
                                           {available.x(), available.y(), available.width(), available.height()});
        QCOMPARE(QRect(outer.left, outer.top, outer.width, outer.height), opened);
    }

    void movedOntoTheMainWindowsMonitor_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("same offset") << QRect(2000, 194, 834, 432) << QRect(1920, 0, 1920, 1080) << QRect(0, 0, 1280, 1024) << QPoint(80, 194);
        QTest::newRow("pulled back right and bottom") << QRect(3500, 900, 834, 432) << QRect(1920, 0, 1920, 1080) << QRect(0, 0, 1280, 1024) << QPoint(446, 592);
        QTest::newRow("larger than the monitor") << QRect(2000, 100, 1000, 900) << QRect(1920, 0, 1920, 1080) << QRect(0, 0, 800, 600) << QPoint(0, 0);
        QTest::newRow("monitor to the left") << QRect(444, 194, 834, 432) << QRect(0, 0, 1920, 1080) << QRect(-1280, 0, 1280, 1024) << QPoint(-1280 + 444, 194);
    }
    void movedOntoTheMainWindowsMonitor() {
        QFETCH(QRect, frame);
        QFETCH(QRect, source);
        QFETCH(QRect, target);
        QFETCH(QPoint, placed);
        auto to_rect = [](const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; };
        const Rect moved = MoveOntoMonitor(to_rect(frame), to_rect(source), to_rect(target));
        QCOMPARE(QPoint(moved.left, moved.top), placed);
        QCOMPARE(QSize(moved.width, moved.height), frame.size());
    }
};

int RunTabelTests(int argc, char** argv) {
    TabelTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "tabel_test.moc"
