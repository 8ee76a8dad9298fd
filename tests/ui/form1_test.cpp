// The main window through its real widgets: layout, keyboard, computing.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "logic/conversion.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/form_layout.h"
#include "ui/layout.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

using testing::SeenBox;
using testing::WatchForErrorBox;

class Form1Test : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testing::Windows> windows_;
    TForm1* form_ = nullptr;
    TTabel* tabel_ = nullptr;

    QWidget* Focus() const { return QApplication::focusWidget(); }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
    }
    // Types `text` into Edit1 and presses Enter there, as a user would.
    SeenBox EnterText(const QString& text) {
        form_->Edit1->setFocus();
        form_->Edit1->selectAll();
        QTest::keyClicks(form_->Edit1, text);
        return WatchForErrorBox([&] { QTest::keyClick(form_->Edit1, Qt::Key_Return); });
    }

private Q_SLOTS:
    void init() {
        qputenv("LC_ALL", "da_DK.UTF-8");
        RefreshLocaleDecimalSeparator();
        windows_ = std::make_unique<testing::Windows>();
        form_ = windows_->form.get();
        tabel_ = windows_->tabel.get();
        QVERIFY(form_->isActiveWindow());
    }
    void cleanup() {
        windows_.reset();
        qunsetenv("LC_ALL");
        RefreshLocaleDecimalSeparator();
    }

    void textsNamesAndWindowSettings() {
        QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Cohen's  f^2"));
        QCOMPARE(form_->Label1->text(), QStringLiteral("Cohen's  f^2 = eta_squared / ( 1 - eta_squared )"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Indtast  eta_squared  "));
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 =  "));
        QCOMPARE(form_->Button1->text(), QStringLiteral("Beregn f^2"));
        QCOMPARE(form_->Button2->text(), QStringLiteral("Lav tabel"));
        QVERIFY(form_->Edit1->text().isEmpty());
        const char* names[] = {"Panel1", "Label1", "Panel2", "Label2", "Edit1", "Panel3", "Button1", "Label3", "Button2"};
        for (const char* name : names) QVERIFY2(form_->findChild<QWidget*>(name) != nullptr, name);
        QCOMPARE(form_->pos(), QPoint(245, 245));
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint) && !(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(form_->Button1->isDefault());
        for (QLabel* label : {form_->Label1, form_->Label2, form_->Label3}) QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void scalingRoutine_data() {
        QTest::addColumn<int>("measured");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("client");
        QTest::newRow("as designed") << 24 << 24 << 177 << 446;
        QTest::newRow("96 dpi, Liberation Sans") << 16 << 16 << 118 << 297;
        QTest::newRow("halves go away from zero") << 20 << 20 << 148 << 372;
        QTest::newRow("larger") << 30 << 30 << 221 << 558;
    }
    void scalingRoutine() {
        QFETCH(int, measured);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, client);
        const ComponentLayout label2 = kForm1Layout.components[3];
        QCOMPARE(label2.name, std::string_view("Label2"));
        const Rect r = ScaledRect(label2, measured, 24);
        QCOMPARE(r.left, left);
        QCOMPARE(r.width, width);
        QCOMPARE(ScaledLength(446, measured, 24), client);
        QCOMPARE(MulDiv(-18, 96, 120), -14);
        QCOMPARE(MulDiv(5, 1, 2), 3);
        QCOMPARE(MulDiv(-5, 1, 2), -3);
        QCOMPARE(ScaledFontHeight(kForm1Layout, 120), 18);
        QCOMPARE(ScaledFontHeight(kForm1Layout, 96), 14);
        QCOMPARE(ScaledFontHeight(kForm1Layout, 144), 22);
    }

    // The window as built: every control where the scaled table puts it.
    void geometryFollowsTheScaledLayout() {
        const int dpi = LogicalDpi(form_);
        QCOMPARE(form_->font().pixelSize(), ScaledFontHeight(kForm1Layout, dpi));
        const int measured = TextHeightOf(form_->font());
        const int stored = kForm1Layout.text_height;
        QCOMPARE(form_->size(), QSize(ScaledLength(446, measured, stored), ScaledLength(291, measured, stored)));
        int band_top = 0;
        for (const ComponentLayout& c : kForm1Layout.components) {
            auto* w = form_->findChild<QWidget*>(QString::fromUtf8(c.name.data(), qsizetype(c.name.size())));
            const Rect r = ScaledRect(c, measured, stored);
            if (c.align == Align::kTop) {
                QCOMPARE(w->geometry(), QRect(0, band_top, form_->width(), r.height));
                band_top += r.height;
            } else if (c.align == Align::kClient) {
                QCOMPARE(w->geometry(), QRect(0, band_top, form_->width(), form_->height() - band_top));
            } else {
                QCOMPARE(w->pos(), QPoint(r.left, r.top));
                if (c.name == "Edit1") {
                    QCOMPARE(w->size(), QSize(r.width, w->sizeHint().height()));
                } else if (c.name.rfind("Button", 0) == 0) {
                    QCOMPARE(w->size(), QSize(r.width, r.height));
                }
            }
        }
        QCOMPARE(form_->Label1->font().pixelSize(), ScaledLength(18, measured, stored));
    }

    // No text clipped, and none running into its neighbour.
    void everyTextIsLegible() {
        auto text_width = [](QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(text); };
        for (QLabel* label : {form_->Label1, form_->Label2, form_->Label3}) {
            QVERIFY(label->width() >= text_width(label, label->text()));
            QVERIFY(label->height() >= QFontMetrics(label->font()).height());
            QVERIFY(label->geometry().right() < label->parentWidget()->width());
        }
        const QString label2_ink = form_->Label2->text().trimmed();
        QVERIFY2(form_->Label2->x() + text_width(form_->Label2, label2_ink) < form_->Edit1->x(),
                 "Label2 runs into Edit1");
        for (QPushButton* button : {form_->Button1, form_->Button2}) {
            QVERIFY(text_width(button, button->text()) + 8 <= button->width());
        }
        QVERIFY(form_->Button1->geometry().right() < form_->Label3->x());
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
        Press(Qt::Key_Right);
        QCOMPARE(Focus(), form_->Button1);
        Press(Qt::Key_Down);
        QCOMPARE(Focus(), form_->Button2);
        Press(Qt::Key_Left);
        QCOMPARE(Focus(), form_->Button1);
        Press(Qt::Key_Up);
        QCOMPARE(Focus(), form_->Button2);
        QVERIFY(form_->Button2->isDefault() || form_->Button2->autoDefault());
        Press(Qt::Key_Escape);
        QVERIFY(form_->isVisible());
    }

    void enterAndClickCompute_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("typical") << "0,25" << " f^2 = 0.333";
        QTest::newRow("tie to even") << "0,36" << " f^2 = 0.562";
        QTest::newRow("negative zero") << "-0" << " f^2 =-0.000";
        QTest::newRow("largest") << "0,9999999999999999" << " f^2 =9007199254740991.000";
        QTest::newRow("one or more") << "1" << QString::fromUtf8(kNotBelowOneLine.data(), qsizetype(kNotBelowOneLine.size()));
    }
    void enterAndClickCompute() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QVERIFY(!EnterText(text).shown);
        QCOMPARE(form_->Label3->text(), label);
        form_->Label3->setText(QStringLiteral(" f^2 =  "));
        QVERIFY(!WatchForErrorBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); }).shown);
        QCOMPARE(form_->Label3->text(), label);
        form_->Label3->setText(QStringLiteral(" f^2 =  "));
        form_->Button1->setFocus();
        QVERIFY(!WatchForErrorBox([&] { QTest::keyClick(form_->Button1, Qt::Key_Space); }).shown);
        QCOMPARE(form_->Label3->text(), label);
    }

    void emptyTextDoesNothing() {
        form_->Label3->setText(QStringLiteral(" f^2 = 0.333"));
        const SeenBox box = EnterText(QString());
        QVERIFY(!box.shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    void failuresShowTheBoxAndKeepLabelAndText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "abc" << "'abc' is not a valid floating point value.";
        QTest::newRow("spaces") << "   " << "'   ' is not a valid floating point value.";
        QTest::newRow("point in Danish") << "0.25" << "'0.25' is not a valid floating point value.";
        QTest::newRow("rich text typed") << "<b>x</b>" << "'<b>x</b>' is not a valid floating point value.";
        QTest::newRow("overflow") << "1e400" << "Floating point overflow.";
    }
    void failuresShowTheBoxAndKeepLabelAndText() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QVERIFY(!EnterText(QStringLiteral("0,5")).shown);
        const SeenBox box = EnterText(text);
        QVERIFY(box.shown);
        QCOMPARE(box.text, message);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.title, Application::Instance()->Title());
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 1.000"));
        QCOMPARE(form_->Edit1->text(), text);
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(Focus(), form_->Edit1);
    }

    void conversionWorksAfterAnOverflow() {
        QVERIFY(EnterText(QStringLiteral("1e400")).shown);
        QVERIFY(!EnterText(QStringLiteral("0,25")).shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    void megabytePasteIsAnsweredAndKeepsTheWindowUsable() {
        form_->Edit1->setText(QString(1 << 20, QLatin1Char('7')));
        QCOMPARE(form_->Edit1->text().size(), 1 << 20);
        const SeenBox box = WatchForErrorBox([&] { QTest::keyClick(form_->Edit1, Qt::Key_Return); });
        QVERIFY(box.shown);
        QVERIFY(box.text.endsWith(QStringLiteral("' is not a valid floating point value.")));
        QVERIFY(!EnterText(QStringLiteral("0,25")).shown);
        QCOMPARE(form_->Label3->text(), QStringLiteral(" f^2 = 0.333"));
    }

    void enterOnLavTabelOpensTheTable() {
        bool opened = false;
        testing::WhenIdle([&] {
            opened = tabel_->isVisible() && QApplication::activeModalWidget() == tabel_;
            tabel_->close();
        }, 20);
        form_->Button2->setFocus();
        Press(Qt::Key_Return);
        QVERIFY(opened);
        QVERIFY(!tabel_->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(Focus(), form_->Button2);
    }
};

int RunForm1Tests(int argc, char** argv) {
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "form1_test.moc"
