// The main window through its real widgets: layout, keyboard, computing.
#include <QAccessible>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "logic/conversion.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/form_builder.h"
#include "ui/Unit1_layout.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

using testing::Eventually;
using testing::SeenBox;
using testing::WatchForErrorBox;

// A window of one label, for the builder's failure.
template <template <typename> class Slot>
struct OneLabel {
    // The slot's template decides what the member is: with Described it holds the control's
    // description, with Built a pointer to the widget made from it.
    Slot<Label> Label9;
    // `auto&` lets one function serve the const descriptions and the built set that gets filled
    // in. The tuple holds references, so writing to it writes to the members.
    static constexpr auto Members(auto& self) { return std::tie(self.Label9); }
};

// A window of fourteen controls: the builder takes windows of any size.
template <template <typename> class Slot>
struct FourteenControls {
    Slot<Panel> Panel1;
    Slot<Label> Label1;
    Slot<Edit> Edit1;
    Slot<Label> Label2;
    Slot<Edit> Edit2;
    Slot<Label> Label3;
    Slot<Edit> Edit3;
    Slot<Panel> Panel2;
    Slot<Button> Button1;
    Slot<Button> Button2;
    Slot<Button> Button3;
    Slot<Label> Label4;
    Slot<Label> Label5;
    Slot<TextArea> Memo1;
    // The controls stand in the order they are declared, each panel ahead of the controls that
    // name it as parent, since a child whose parent has not been made is refused. The test that
    // builds this window expects 14 entries.
    static constexpr auto Members(auto& self) {
        return std::tie(self.Panel1, self.Label1, self.Edit1, self.Label2, self.Edit2, self.Label3, self.Edit3,
                        self.Panel2, self.Button1, self.Button2, self.Button3, self.Label4, self.Label5, self.Memo1);
    }
};
// The parents point into this very object, which a constant may do because it has static storage.
// Initializers must keep the order of the declarations. In the 300 high form that uses it, the top
// panel takes 120 and the bottom one 60, which leaves 120 for Memo1, before scaling.
constexpr FourteenControls<Described> kFourteen{
    .Panel1 = {.name = "Panel1", .height = 120, .align = Align::kTop},
    .Label1 = {.name = "Label1", .parent = &kFourteen.Panel1, .left = 8, .top = 8, .text = "Et"},
    .Edit1 = {.name = "Edit1", .parent = &kFourteen.Panel1, .left = 120, .top = 8, .width = 100},
    .Label2 = {.name = "Label2", .parent = &kFourteen.Panel1, .left = 8, .top = 44, .text = "To"},
    .Edit2 = {.name = "Edit2", .parent = &kFourteen.Panel1, .left = 120, .top = 44, .width = 100},
    .Label3 = {.name = "Label3", .parent = &kFourteen.Panel1, .left = 8, .top = 80, .text = "Tre"},
    .Edit3 = {.name = "Edit3", .parent = &kFourteen.Panel1, .left = 120, .top = 80, .width = 100},
    .Panel2 = {.name = "Panel2", .height = 60, .align = Align::kBottom},
    .Button1 = {.name = "Button1", .parent = &kFourteen.Panel2, .left = 8, .top = 8, .width = 80, .height = 25,
                .text = "A", .is_default = true},
    .Button2 = {.name = "Button2", .parent = &kFourteen.Panel2, .left = 96, .top = 8, .width = 80, .height = 25,
                .text = "B"},
    .Button3 = {.name = "Button3", .parent = &kFourteen.Panel2, .left = 184, .top = 8, .width = 80, .height = 25,
                .text = "C"},
    .Label4 = {.name = "Label4", .parent = &kFourteen.Panel2, .left = 280, .top = 8, .text = "Fire"},
    .Label5 = {.name = "Label5", .parent = &kFourteen.Panel2, .left = 280, .top = 32, .text = "Fem"},
    .Memo1 = {.name = "Memo1", .align = Align::kClient, .text = "seks"},
};

// Qt Test calls initTestCase() once, then init() and cleanup() around every test function and
// every row of its data. Each case therefore starts with new windows, an empty Edit1 and a blank
// result, and can rely on nothing an earlier one did.
class Form1Test : public QObject {
    Q_OBJECT
private:
    // Owns both windows. The two pointers below are borrowed from it and dangle once it is reset,
    // so code that replaces the windows must fetch them again before use.
    std::unique_ptr<testing::ShownWindows> windows_;
    TForm1* form_ = nullptr;
    TTabel* tabel_ = nullptr;

    QWidget* Focus() const { return QApplication::focusWidget(); }
    // The key goes to whatever has the focus at that moment, so a row of presses follows the focus
    // as each one moves it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
    }
    // Types `text` into Edit1 and presses Enter there, as a user would.
    SeenBox EnterText(const QString& text) {
        // Typing over the selection replaces the old text. An empty `text` types nothing and
        // leaves the old one there, so a test of empty input must start with an empty box.
        form_->Edit1->setFocus();
        form_->Edit1->selectAll();
        QTest::keyClicks(form_->Edit1, text);
        // The key press is handed over as a function, so that the watch can be in place before a
        // box opens.
        return WatchForErrorBox([&] { QTest::keyClick(form_->Edit1, Qt::Key_Return); });
    }

private Q_SLOTS:
    void initTestCase() {
        // Every case types as a Danish user does.
        if (DecimalSeparatorOfLocale("da_DK.UTF-8") != ',') {
            // A failure in initTestCase() keeps Qt Test from running any of the cases, so a
            // missing locale gives this one message and not a row of puzzling ones.
            QFAIL("the da_DK.UTF-8 locale is missing: install locales-all, or generate it with locale-gen");
        }
    }
    // The order matters: the variable is set, then the separator is refreshed from it, and then
    // the windows are made, so that they start out with the decimal comma.
    void init() {
        qputenv("LC_ALL", "da_DK.UTF-8");
        RefreshLocaleDecimalSeparator();
        windows_ = std::make_unique<testing::ShownWindows>();
        form_ = windows_->form;
        tabel_ = windows_->tabel;
        // Without an active window QApplication::focusWidget() is null and the keyboard cases
        // would mean nothing. A failure here skips the case.
        QVERIFY(form_->isActiveWindow());
    }
    void cleanup() {
        // The windows go first, so none is alive while the separator changes back.
        windows_.reset();
        qunsetenv("LC_ALL");
        RefreshLocaleDecimalSeparator();
    }

    void textsNamesAndWindowSettings() {
        QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Cohen's  f^2"));
        QCOMPARE(form_->Label1->text(), QStringLiteral("Cohen's  f^2 = eta_squared / ( 1 - eta_squared )"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Indtast  eta_squared  "));
        // This blank result, with its two trailing spaces, is what later cases compare with to
        // show that nothing was computed.
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 =  "));
        QCOMPARE(form_->Button1->text(), QStringLiteral("Beregn f^2"));
        QCOMPARE(form_->Button2->text(), QStringLiteral("Lav tabel"));
        QVERIFY(form_->Edit1->text().isEmpty());
        const char* names[] = {"Panel1", "Label1", "Panel2", "Label2", "Edit1", "Panel3", "Button1", "Label3", "Button2"};
        for (const char* name : names) QVERIFY2(form_->findChild<QWidget*>(name) != nullptr, name);
        QCOMPARE(form_->pos(), QPoint(245, 245));
        // Equal limits leave the user no size to drag the window to.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint) && !(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(form_->Button1->isDefault());
        // By default a QLabel guesses whether its text is markup; plain text shows every character
        // as it stands.
        for (QLabel* label : {form_->Label1, form_->Label2, form_->Label3}) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void scalingRoutine_data() {
        QTest::addColumn<int>("measured");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("client");
        QTest::newRow("as designed") << 24 << 24 << 177 << 446;
        // The factor is the measured text height over the design's 24. Here it is 16/24: 177
        // becomes 118 exactly, and 446 becomes 297.33, so 297.
        QTest::newRow("96 dpi, Liberation Sans") << 16 << 16 << 118 << 297;
        // 177 * 20 / 24 is 147.5 and gives 148, where cutting off would give 147. 446 gives
        // 371.67, so 372.
        QTest::newRow("halves go away from zero") << 20 << 20 << 148 << 372;
        // 177 * 30 / 24 is 221.25 and goes down to 221, while 446 gives 557.5 and goes up to 558.
        QTest::newRow("larger") << 30 << 30 << 221 << 558;
    }
    void scalingRoutine() {
        QFETCH(int, measured);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, client);
        const Rect r = ScaledRect(Rect{24, 24, 177, 24}, measured, 24);
        QCOMPARE(r.left, left);
        QCOMPARE(r.width, width);
        QCOMPARE(ScaledLength(446, measured, 24), client);
        // -14.4 goes to the nearest whole number. The next two are exact halves, 2.5 and -2.5,
        // which go away from zero on both sides.
        QCOMPARE(MulDiv(-18, 96, 120), -14);
        QCOMPARE(MulDiv(5, 1, 2), 3);
        QCOMPARE(MulDiv(-5, 1, 2), -3);
        QCOMPARE(ScaledFontHeight(kForm1Description, 120), 18);
        // 18 * 96 / 120 is 14.4, so 14; at 144 dpi it is 21.6, so 22.
        QCOMPARE(ScaledFontHeight(kForm1Description, 96), 14);
        QCOMPARE(ScaledFontHeight(kForm1Description, 144), 22);
    }

    // The window as built: every control where the designed layout, worked
    // through the rule, puts it. The numbers are the design's, written out
    // here, so that a wrong stored description fails.
    void geometryFollowsTheScaledLayout() {
        // Two rules are at work. The form's font follows the screen's resolution, while positions
        // and sizes follow the height that this font's text turns out to have, measured on the
        // next line.
        QCOMPARE(form_->font().pixelSize(), MulDiv(18, testing::ScaledDpi(form_, 1.0), 120));
        const int measured = TextHeightOf(form_->font());
        auto s = [&](int length) { return ScaledLength(length, measured, 24); };
        QCOMPARE(form_->size(), QSize(s(446), s(291)));
        QCOMPARE(form_->pos(), QPoint(245, 245));
        QCOMPARE(form_->Panel1->geometry(), QRect(0, 0, s(446), s(105)));
        // The height is the difference of two scaled edges, so each panel begins exactly where the
        // one above ends, whatever the rounding.
        QCOMPARE(form_->Panel2->geometry(), QRect(0, s(105), s(446), s(177) - s(105)));
        QCOMPARE(form_->Panel3->geometry(), QRect(0, s(177), s(446), s(291) - s(177)));
        // Only the labels' positions are compared here; whether they are large enough for their
        // texts is for everyTextIsLegible().
        QCOMPARE(form_->Label1->pos(), QPoint(s(24), s(40)));
        QCOMPARE(form_->Label2->pos(), QPoint(s(24), s(24)));
        // Scaling the edges is not the same as scaling the width. With a measured height of 17 the
        // edges 345 and 224 become 244 and 159, a width of 85, but 121 scaled by itself gives 86.
        // The height is the widget's own wish, not the design's.
        QCOMPARE(form_->Edit1->geometry(), QRect(s(224), s(24), s(345) - s(224), form_->Edit1->sizeHint().height()));
        QCOMPARE(form_->Label3->pos(), QPoint(s(192), s(26)));
        QCOMPARE(form_->Button1->geometry(), QRect(s(24), s(24), s(161) - s(24), s(57) - s(24)));
        QCOMPARE(form_->Button2->geometry(), QRect(s(24), s(72), s(161) - s(24), s(105) - s(72)));
        // This label's font scales as a length does, not by resolution: a measured height of 16
        // makes it 12 pixels, where the form's own font is 14 at 96 dpi.
        QCOMPARE(form_->Label1->font().pixelSize(), s(18));
    }

    // A parent that is not a panel made before its child (here, one of no
    // window at all) fails loudly; a misspelt control or one of the wrong
    // class no longer compiles.
    void parentsThatDoNotResolveFail() {
        static constexpr Panel kElsewhere{.name = "Panel9"};
        const FormDescription form{"Broken", "", 0, 0, 10, 10, false, false, {Typeface::kSansSerif, 13}, 120, 16};
        const OneLabel<Described> orphan{.Label9 = {.name = "Label9", .parent = &kElsewhere, .width = 10, .height = 10}};
        QWidget window;
        OneLabel<Built> built{};
        // The parent has a name and a type that fit, but its address belongs to none of the
        // controls built here, and that alone must make the builder throw.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, BuildControls(&window, form, orphan, built, 16));
        // The counterpart: the same form and window without the foreign parent must work, so the
        // throw above came from the parent. A control that names no parent lands on the window
        // itself.
        const OneLabel<Described> good{.Label9 = {.name = "Label9", .width = 10, .height = 10, .text = "x"}};
        BuildControls(&window, form, good, built, 16);
        QVERIFY(built.Label9 != nullptr);
        QCOMPARE(built.Label9->objectName(), QStringLiteral("Label9"));
        QCOMPARE(built.Label9->parentWidget(), &window);
    }

    // The window holds exactly the controls its description declares, of
    // their classes, in their parents, in their tab order, none overlapping
    // another or leaving its panel, at every resolution we test.
    void everyControlAsDescribed_data() { testing::AddTestedScales(); }
    void everyControlAsDescribed() {
        QFETCH(double, scale);
        // The windows from init() were built at the default scale. They must go, and the new scale
        // must be set, before the next pair is built, since the layout is worked out during
        // construction. The scale holds until this function returns.
        windows_.reset();
        const testing::ScopedUserScale user_scale(scale);
        windows_ = std::make_unique<testing::ShownWindows>();
        form_ = windows_->form;
        QCOMPARE(form_->font().pixelSize(), MulDiv(18, testing::ScaledDpi(form_, scale), 120));
        const QList<testing::ControlEntry> described = testing::DescribedControls<Form1Controls>(kForm1Controls);
        // Faults are gathered as texts and joined below, so that one failure reports all that is
        // wrong at that scale.
        const QStringList faults = testing::ControlFaults(form_, described);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The builder has no limit of its own on a window's controls.
    void aWindowOfFourteenControlsIsBuiltAndShown() {
        const FormDescription form{"Many", "Mange", 10, 10, 400, 300, false, false, {Typeface::kSansSerif, 13}, 120, 16};
        QDialog window;
        FourteenControls<Built> built{};
        // PrepareWindow is an argument, so it has finished before the first control is built. Its
        // result is the measured text height, for which the test of unresolved parents passes a
        // fixed 16.
        BuildControls(&window, form, kFourteen, built, PrepareWindow(&window, form));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<testing::ControlEntry> described = testing::DescribedControls<FourteenControls>(kFourteen);
        // Guards the check below: a control missing from the list would not be looked for, and so
        // would cause no fault.
        QCOMPARE(described.size(), 14);
        const QStringList faults = testing::ControlFaults(&window, described);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(built.Memo1->toPlainText(), QStringLiteral("seks"));
        QCOMPARE(built.Label5->parentWidget(), built.Panel2);
        QVERIFY(built.Button1->isDefault());
        QVERIFY(built.Memo1->isVisible());
    }

    // No text clipped, and none running into its neighbour.
    void everyTextIsLegible() {
        auto text_width = [](QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(text); };
        for (QLabel* label : {form_->Label1, form_->Label2, form_->Label3}) {
            QVERIFY(label->width() >= text_width(label, label->text()));
            QVERIFY(label->height() >= QFontMetrics(label->font()).height());
            // QRect::right() is the last column inside the rectangle, left + width - 1, so "less
            // than the width" still lets a label touch its panel's edge.
            QVERIFY(label->geometry().right() < label->parentWidget()->width());
        }
        // The text ends in two spaces, which may reach under Edit1 unseen. Only the visible part
        // has to end before it.
        const QString label2_ink = form_->Label2->text().trimmed();
        QVERIFY2(form_->Label2->x() + text_width(form_->Label2, label2_ink) < form_->Edit1->x(),
                 "Label2 runs into Edit1");
        for (QPushButton* button : {form_->Button1, form_->Button2}) {
            // The 8 pixels are for the button's frame, both sides together.
            QVERIFY(text_width(button, button->text()) + 8 <= button->width());
        }
        QVERIFY(form_->Button1->geometry().right() < form_->Label3->x());
        // QFontInfo names the font really in use, where QFont would repeat the one asked for.
        QVERIFY(QFontInfo(form_->font()).family() != QStringLiteral("MS Sans Serif"));
    }

    void keyboardFocusCycles() {
        QCOMPARE(Focus(), form_->Edit1);
        Press(Qt::Key_Tab);
        QCOMPARE(Focus(), form_->Button1);
        Press(Qt::Key_Tab);
        QCOMPARE(Focus(), form_->Button2);
        Press(Qt::Key_Tab);
        QCOMPARE(Focus(), form_->Edit1);
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focus(), form_->Button2);
        // With two buttons every arrow key leads to the other one, so the four presses below go
        // back and forth. Edit1 is not part of that round.
        Press(Qt::Key_Right);
        QCOMPARE(Focus(), form_->Button1);
        Press(Qt::Key_Down);
        QCOMPARE(Focus(), form_->Button2);
        Press(Qt::Key_Left);
        QCOMPARE(Focus(), form_->Button1);
        Press(Qt::Key_Up);
        QCOMPARE(Focus(), form_->Button2);
        QVERIFY(form_->Button2->isDefault() || form_->Button2->autoDefault());
        // A plain QDialog closes on Escape; the main window must stay.
        Press(Qt::Key_Escape);
        QVERIFY(form_->isVisible());
    }

    void enterAndClickCompute_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("typical") << "0,25" << " f^2 = 0.333";
        // 0.36 / 0.64 is 0.5625, halfway between 0.562 and 0.563, and the even last digit wins.
        QTest::newRow("tie to even") << "0,36" << " f^2 = 0.562";
        // The sign of zero survives the division and stands where a positive result has a space.
        QTest::newRow("negative zero") << "-0" << " f^2 =-0.000";
        // The text reads as the largest double below 1, which is 1 - 2^-53. Divided by the
        // remaining 2^-53 it gives 2^53 - 1, the number shown.
        QTest::newRow("largest") << "0,9999999999999999" << " f^2 =9007199254740991.000";
        // A value of 1 or more is answered with a hint in the label, not with an error box.
        QTest::newRow("one or more") << "1" << QString::fromUtf8(kNotBelowOneLine.data(), qsizetype(kNotBelowOneLine.size()));
    }
    void enterAndClickCompute() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QVERIFY(!EnterText(text).shown);
        QCOMPARE(form_->Label3->text(), label);
        // The label is blanked before each new way of computing, so the result of the one before
        // cannot pass for its own.
        form_->Label3->setText(QStringLiteral(" f^2 =  "));
        QVERIFY(!WatchForErrorBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); }).shown);
        QCOMPARE(form_->Label3->text(), label);
        form_->Label3->setText(QStringLiteral(" f^2 =  "));
        form_->Button1->setFocus();
        QVERIFY(!WatchForErrorBox([&] { QTest::keyClick(form_->Button1, Qt::Key_Space); }).shown);
        QCOMPARE(form_->Label3->text(), label);
    }

    // A screen reader builds what it says of the box from the text's
    // attribute runs: one run covers the whole text, from every offset.
    // Each character's rectangle lies in the box, one after the other, and
    // is found again from its middle.
    void screenReaderReadsTheEditBoxWhole() {
        form_->Edit1->setFocus();
        form_->Edit1->clear();
        QTest::keyClicks(form_->Edit1, QStringLiteral("0,25"));
        form_->Edit1->selectAll();
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(form_->Edit1)->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), 4);
        QCOMPARE(text->text(0, 4), QStringLiteral("0,25"));
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 4));
        const QRect box(form_->Edit1->mapToGlobal(QPoint(0, 0)), form_->Edit1->size());
        int right = box.left();
        // Offset 4 is the place after the last character. The attribute run must cover it too, but
        // there is no character there to measure, hence the break.
        for (int offset = 0; offset <= 4; ++offset) {
            text->attributes(offset, &start, &end);
            QCOMPARE(std::pair(start, end), std::pair(0, 4));
            if (offset == 4) break;
            const QRect character = text->characterRect(offset);
            const auto where = [](const QRect& r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            QVERIFY2(box.contains(character), qPrintable(where(character) + QStringLiteral(" in ") + where(box)));
            // right() is the last column of the character before, so neighbours may share one
            // column but not overlap further. The first character is held against the box's left
            // edge.
            QVERIFY(character.left() >= right);
            right = character.right();
            // The middle of a character is as near to the cursor place before it as to the one
            // after, so either answer is right.
            QVERIFY(text->offsetAtPoint(character.center()) == offset ||
                    text->offsetAtPoint(character.center()) == offset + 1);
        }
    }

    void emptyTextDoesNothing() {
        // A result is put there first, so that clearing or recomputing it would show.
        form_->Label3->setText(QStringLiteral(" f^2 = 0.333"));
        const SeenBox box = EnterText(QString());
        QVERIFY(!box.shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    void failuresShowTheBoxAndKeepLabelAndText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "abc" << "'abc' is not a valid floating point value.";
        // Spaces are not an empty text: they are refused, and quoted in full.
        QTest::newRow("spaces") << "   " << "'   ' is not a valid floating point value.";
        QTest::newRow("point in Danish") << "0.25" << "'0.25' is not a valid floating point value.";
        // Together with the format check below, this shows that markup in the message is displayed
        // and not interpreted.
        QTest::newRow("rich text typed") << "<b>x</b>" << "'<b>x</b>' is not a valid floating point value.";
        QTest::newRow("overflow") << "1e400" << "Floating point overflow.";
    }
    void failuresShowTheBoxAndKeepLabelAndText() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Leaves a known result, 0.5 / 0.5 = 1.000, which the failure after it must not touch.
        QVERIFY(!EnterText(QStringLiteral("0,5")).shown);
        const SeenBox box = EnterText(text);
        QVERIFY(box.shown);
        QCOMPARE(box.text, message);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.title, Application::Instance()->Title());
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 1.000"));
        QCOMPARE(form_->Edit1->text(), text);
        // The window system hands activation back in its own time, so this waits for it. The
        // comparison that follows names both widgets if it fails.
        QVERIFY(Eventually([&] { return QApplication::activeWindow() == form_; }));
        QCOMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(Focus(), form_->Edit1);
    }

    void conversionWorksAfterAnOverflow() {
        // Overflow has its own path and message, so this makes sure that it leaves nothing behind
        // to spoil the next conversion.
        QVERIFY(EnterText(QStringLiteral("1e400")).shown);
        QVERIFY(!EnterText(QStringLiteral("0,25")).shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    void megabytePasteIsAnsweredAndKeepsTheWindowUsable() {
        // Set directly, since a million key presses would take too long. A QLineEdit holds 32767
        // characters by default, so the size check shows that the whole text, 1048576 digits, was
        // kept.
        form_->Edit1->setText(QString(1 << 20, QLatin1Char('7')));
        QCOMPARE(form_->Edit1->text().size(), 1 << 20);
        const SeenBox box = WatchForErrorBox([&] { QTest::keyClick(form_->Edit1, Qt::Key_Return); });
        QVERIFY(box.shown);
        QVERIFY(box.text.endsWith(QStringLiteral("' is not a valid floating point value.")));
        QVERIFY(!EnterText(QStringLiteral("0,25")).shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    // Enter clicks a focused button only while none of Shift, Ctrl and Alt
    // is held.
    // In the edit box both Enter keys compute, and neither does with
    // Shift, Ctrl or Alt held (the keypad's used to).
    void bothEnterKeysAlikeInTheEditBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("computes");
        // Keys and modifiers travel as int, the type of their columns, and are turned back in the
        // test. Two keys with four modifiers make eight rows, of which the two "alone" ones
        // compute.
        const std::pair<const char*, int> keys[] = {{"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
        const std::pair<const char*, int> mods[] = {{"alone", Qt::NoModifier}, {"Shift", Qt::ShiftModifier},
                                                    {"Ctrl", Qt::ControlModifier}, {"Alt", Qt::AltModifier}};
        for (const auto& [key_name, key] : keys) {
            for (const auto& [mod_name, mod] : mods) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(key_name), QLatin1String(mod_name))))
                    << key << mod << (mod == Qt::NoModifier);
            }
        }
    }
    void bothEnterKeysAlikeInTheEditBox() {
        QFETCH(int, key);
        QFETCH(int, held);
        QFETCH(bool, computes);
        form_->Edit1->setFocus();
        form_->Edit1->setText(QStringLiteral("0,25"));
        Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers::fromInt(static_cast<unsigned>(held));
        // A real keypad Enter carries this flag, so it must not count as a held modifier.
        if (key == Qt::Key_Enter) modifiers |= Qt::KeypadModifier;
        QTest::keyClick(form_->Edit1, static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(form_->Label3->text(), computes ? QStringLiteral(" f^2 = 0.333") : QStringLiteral(" f^2 =  "));
    }

    void modifiedEnterOnAButtonDoesNothing() {
        // A valid text, so that a press that does compute changes the label.
        form_->Edit1->setText(QStringLiteral("0,25"));
        bool opened = false;
        QTimer closer;
        closer.setInterval(10);
        // The table is modal: if a press did open it, that press would not return until it closed.
        // The timer still fires inside the table's own event loop, notes the fact and closes it,
        // so a fault fails the test and does not hang it.
        connect(&closer, &QTimer::timeout, [&] {
            if (!tabel_->isVisible()) return;
            opened = true;
            tabel_->close();
        });
        closer.start();
        for (const Qt::KeyboardModifier held : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            for (QPushButton* button : {form_->Button1, form_->Button2}) {
                button->setFocus();
                Press(Qt::Key_Return, held);
                Press(Qt::Key_Enter, held | Qt::KeypadModifier);
            }
        }
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 =  "));
        QVERIFY(!opened);
    }

    void enterOnLavTabelOpensTheTable() {
        bool opened = false;
        // Arranged before the press, because Press() comes back only after the table has closed.
        // The look at the open table, and its closing, must therefore happen from within.
        testing::WhenIdle([&] {
            opened = tabel_->isVisible() && QApplication::activeModalWidget() == tabel_;
            tabel_->close();
        }, 20);
        form_->Button2->setFocus();
        Press(Qt::Key_Return);
        QVERIFY(opened);
        QVERIFY(!tabel_->isVisible());
        QVERIFY(Eventually([&] { return QApplication::activeWindow() == form_; }));
        QCOMPARE(QApplication::activeWindow(), form_);
        // The focus returns to the button that opened the table, so the keyboard user goes on from
        // there.
        QCOMPARE(Focus(), form_->Button2);
    }
};

// Needs an existing QApplication, since the cases create widgets. Returns 0 only if no case
// failed.
int RunForm1Tests(int argc, char** argv) {
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "form1_test.moc"
