// The application frame: title, error display, guard, start, end.
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBoundaryFinder>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include "logic/conversion.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/form_builder.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"
#include "ui/resources/MAINICON.xpm"

namespace cohensf2::ui {

using testing::SeenBox;
using testing::WatchForErrorBox;

namespace {
// An object whose event handler fails, to reach the guard in notify().
class Failing : public QObject {
public:
    // Throws for QEvent::User alone and leaves other events to QObject, so the object behaves
    // normally until failureInAnyEventIsShown sends it that one event.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw EConvertError("from an event");
        return QObject::event(e);
    }
};
}  // namespace

// Qt Test runs each private slot as a case, and a slot named X_data fills the table whose rows X
// is run with. The cases share one Application, and a failed QCOMPARE or QVERIFY returns from the
// slot at once. Cases that change the font, LC_ALL, the translations or standard error therefore
// put them back before their first check of the result, or one failure would spill into later
// cases.
class FrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the rule step by step: the folder goes, then everything from the first dot of
    // the name on, then all letters but the first turn to lower case. "/opt/CALC.V2.EXE" becomes
    // "CALC", then "Calc", while "cALC" keeps its small first letter and gives "calc".
    void titleRule_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/cohensf2" << "cohensf2";
        QTest::newRow("upper case, two dots") << "/opt/CALC.V2.EXE" << "Calc";
        QTest::newRow("lower case") << "calc.exe" << "calc";
        QTest::newRow("first letter as it is") << "/x/cALC" << "calc";
        QTest::newRow("dot in the folder") << "/a.b/Prog" << "Prog";
        // The first dot is at the very start here, so nothing is left and the title is empty.
        QTest::newRow("name starts with a dot") << "/x/.hidden" << "";
        QTest::newRow("non-ASCII") << "/x/ÆBLE.EXE" << "Æble";
        // One "A" and 254 "a" make the 255 characters kept of 300. The + binds tighter than <<, so
        // the title is joined before it goes into the row.
        QTest::newRow("cut at 255") << QString(300, QLatin1Char('A')) << QLatin1Char('A') + QString(254, QLatin1Char('a'));
    }
    void titleRule() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void titleFollowsTheExecutable() {
        QCOMPARE(Application::Instance()->Title(), ApplicationTitle(QApplication::applicationFilePath()));
        QCOMPARE(QApplication::applicationName(), Application::Instance()->Title());
        // Qt returns the application name as display name when none is set, so this holds whether
        // or not the display name is set separately.
        QVERIFY(QApplication::applicationDisplayName() == QApplication::applicationName());
        QCOMPARE(QGuiApplication::desktopFileName(), Application::Instance()->Title());
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(QApplication::windowIcon().pixmap(40, 40).size(), QSize(40, 40));
    }

    // The window system is offered the picture and its pixel-for-pixel
    // double; other sizes come from the nearer of the two, never enlarged.
    void iconAtEverySize_data() {
        // "asked" is the edge of the square requested, "side" the edge delivered, and "doubled"
        // says whether the pixels must equal the picture at twice its size. Asking for 200 gives
        // 80, the larger of the two pictures.
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("doubled");
        QTest::newRow("the picture") << 40 << 40 << false;
        QTest::newRow("its double") << 80 << 80 << true;
        QTest::newRow("smaller") << 16 << 16 << false;
        QTest::newRow("between") << 60 << 60 << false;
        QTest::newRow("larger than the double") << 200 << 80 << true;
    }

    void iconAtEverySize() {
        QFETCH(int, asked);
        QFETCH(int, side);
        QFETCH(bool, doubled);
        const QIcon icon = QApplication::windowIcon();
        // The list is compared in order, so the 40-pixel picture has to come before its double.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(40, 40), QSize(80, 80)}));
        QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(side, side));
        const QImage drawn = icon.pixmap(asked, asked).toImage();
        QCOMPARE(drawn.size(), QSize(side, side));
        const QPixmap picture(MAINICON);
        // Exact pixels are compared only where no smooth scaling takes part: at 40, and at 80 or
        // above. For 16 and 60 just the size and the greyed form are checked.
        if (side == 40) QCOMPARE(drawn, picture.toImage());
        if (doubled) {
            // FastTransformation repeats each pixel as a block of two by two without blending,
            // which is what makes an exact comparison possible.
            QCOMPARE(drawn, picture.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage());
        }
        // Greyed out, as the style draws a disabled icon.
        const QImage disabled = icon.pixmap(QSize(asked, asked), QIcon::Disabled).toImage();
        QCOMPARE(disabled.size(), QSize(side, side));
        // The disabled form must differ from the normal one, otherwise a disabled icon would look
        // enabled.
        QVERIFY(disabled != drawn);
    }

    // A full stop is added only when the message doesn't already end a sentence: "." and "!" are
    // left alone, and an empty message stays empty instead of becoming a lone ".". The row with
    // tags ends in ">", so it does get one.
    void errorBoxShowsThePlainMessageWithFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("convert") << "'abc' is not a valid floating point value" << "'abc' is not a valid floating point value.";
        QTest::newRow("ends in a point") << "Cannot create file /tmp/x." << "Cannot create file /tmp/x.";
        QTest::newRow("ends in !") << "Hov!" << "Hov!";
        QTest::newRow("rich text stays literal") << "'<b>x</b>' is <img src=x>" << "'<b>x</b>' is <img src=x>.";
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxShowsThePlainMessageWithFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The call is handed over as a lambda because ShowErrorMessage is held in the box's modal
        // loop until the box is answered. What comes back is a record of the box, which can be
        // checked after it has closed.
        const SeenBox box = WatchForErrorBox([&] { Application::Instance()->ShowErrorMessage(message.toStdString()); });
        QVERIFY(box.shown);
        QCOMPARE(box.title, Application::Instance()->Title());
        QCOMPARE(box.text, shown);
        // Plain text format is what keeps "<b>" and "<img>" on view as typed; Qt's automatic
        // format could take them for markup.
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QVERIFY(box.ok_button);
        QCOMPARE(box.modality, Qt::ApplicationModal);
    }

    // A pasted megabyte: the box keeps the start and the end of the
    // message and stays on the screen.
    void megabyteMessageStaysUsable() {
        // 1 << 20 is 1,048,576 characters, all without a space, so there is no natural place to
        // wrap the line.
        const std::string text(1 << 20, 'x');
        const std::string message = NotAValidFloatMessage(text);
        const SeenBox box = WatchForErrorBox([&] { Application::Instance()->ShowErrorMessage(message); });
        QVERIFY(box.shown);
        // Up to 10 characters above the limit are accepted, so this check doesn't pin the exact
        // length of a shortened text.
        QVERIFY(box.text.size() <= kMaxErrorBoxCharacters + 10);
        QVERIFY(box.text.startsWith(QStringLiteral("'xxxx")));
        // The end of the message carries the reason for the error, so the cut has to fall inside
        // the long value and not at the tail.
        QVERIFY(box.text.endsWith(QStringLiteral("' is not a valid floating point value.")));
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(box.size.width() <= screen.width() && box.size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.size.width()).arg(box.size.height())));
    }

    // ErrorBoxText is called directly, with no box, and only shortens: "short" comes back without
    // the full stop that ShowErrorMessage would show.
    void errorBoxTextElidesLongAndManyLinedTexts() {
        QCOMPARE(ErrorBoxText(QStringLiteral("short")), QStringLiteral("short"));
        QString lines;
        // The numbers 0 to 999 and the closing "end" give 1001 lines. Both ends must survive, so
        // the lines dropped are from the middle.
        for (int i = 0; i < 1000; ++i) lines += QString::number(i) + QLatin1Char('\n');
        lines += QStringLiteral("end");
        const QString shown = ErrorBoxText(lines);
        QVERIFY(shown.count(QLatin1Char('\n')) <= kMaxErrorBoxLines);
        QVERIFY(shown.startsWith(QStringLiteral("0\n1\n")));
        QVERIFY(shown.endsWith(QStringLiteral("999\nend")));
    }

    // The limit is 24 lines: 24 are shown as they are, 25 are shortened.
    void errorBoxLineLimitIsTwentyFourLines_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("whole");
        QTest::newRow("23") << 23 << true;
        QTest::newRow("24") << 24 << true;
        QTest::newRow("25") << 25 << false;
    }
    void errorBoxLineLimitIsTwentyFourLines() {
        QFETCH(int, lines);
        QFETCH(bool, whole);
        QStringList text;
        for (int i = 0; i < lines; ++i) text << QString::number(i);
        // join puts breaks only between the lines, so 24 lines hold 23 breaks. A limit that
        // counted breaks instead of lines would let 25 lines through whole.
        const QString message = text.join(QLatin1Char('\n'));
        QCOMPARE(ErrorBoxText(message) == message, whole);
    }

    // Neither the break points nor the shortening split a character: a
    // surrogate pair, a letter and its accent, an emoji sequence stay whole
    // (before, "'" and 46 "a" then an emoji showed two replacement marks).
    void errorBoxTextKeepsCharactersWhole_data() {
        // Positions here count UTF-16 units: the emoji takes two, the letter with its accent two,
        // and the family five (two, a joiner, two).
        QTest::addColumn<QString>("text");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");                        // U+1F600
        const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");  // woman ZWJ girl
        const QString accent = QStringLiteral("e") + QChar(0x0301);
        const QString a46 = QString(46, QLatin1Char('a'));
        // The quote and 46 letters fill units 0 to 46, so the emoji lies in 47 and 48. A break
        // placed blindly after 48 units would fall between its two halves.
        QTest::newRow("quote, 46 a, emoji") << QStringLiteral("'") + a46 + emoji + QStringLiteral("'");
        QTest::newRow("47 a, accent") << QStringLiteral("a") + a46 + accent + QStringLiteral("b");
        QTest::newRow("47 a, emoji sequence") << QStringLiteral("a") + a46 + family;
        // The leading "a" shifts every pair to start at an odd index, so a cut at any even
        // position above zero would split one. The text has 1,000,001 units, which forces
        // shortening.
        QTest::newRow("a megabyte of emoji, shortened") << QStringLiteral("a") + emoji.repeated(500000);
    }
    void errorBoxTextKeepsCharactersWhole() {
        QFETCH(QString, text);
        // Shortening comes first and the break points are put into its result, so the checks below
        // cover both steps together.
        const QString shown = WithBreakableRuns(ErrorBoxText(text));
        QString without = shown;
        without.remove(QChar(0x200B));
        // Texts this short are not shortened, so taking out the zero-width spaces (U+200B) must
        // give back the input exactly. The long row can't meet this and relies on the boundary
        // checks alone.
        if (text.size() < 1000) QCOMPARE(without, text);
        // Every break point and the cut lie between whole characters of
        // what is shown.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, without);
        // Counts the zero-width spaces passed so far, to turn an index in shown into one in
        // without. With spaces at 10 and 21 in shown, the positions tested are 10 and 20.
        qsizetype removed = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i) != QChar(0x200B)) continue;
            finder.setPosition(i - removed);
            QVERIFY2(finder.isAtBoundary(), qPrintable(QStringLiteral("break inside a character at %1").arg(i)));
            ++removed;
        }
        // This pass finds halves left behind by the shortening, where no zero-width space marks
        // the spot: each high surrogate needs a low one right after it, and each low one a high
        // one right before.
        for (qsizetype i = 0; i < without.size(); ++i) {
            const QChar c = without.at(i);
            QVERIFY(!c.isHighSurrogate() || (i + 1 < without.size() && without.at(i + 1).isLowSurrogate()));
            QVERIFY(!c.isLowSurrogate() || (i > 0 && without.at(i - 1).isHighSurrogate()));
        }
    }

    // Every kind of line break counts, and the box with its button stays
    // on the screen, with fonts for 96 and for 144 dpi; before, only LF
    // counted and 80 U+2028 lines made a box taller than the screen.
    void errorBoxFitsTheScreenWhateverTheLineBreaks_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<double>("magnification");
        const std::pair<const char*, QString> separators[] = {
            {"LF", QStringLiteral("\n")},          {"CR", QStringLiteral("\r")},
            {"CR LF", QStringLiteral("\r\n")},     {"U+2028", QString(QChar(0x2028))},
            {"U+2029", QString(QChar(0x2029))},  {"VT", QStringLiteral("\v")},
            {"FF", QStringLiteral("\f")},
        };
        // Each of the seven separators gets two rows. The factor 1.5 is 144 / 96 and is applied to
        // the font size, not to the screen.
        for (const auto& [name, separator] : separators) {
            QTest::newRow(qPrintable(QStringLiteral("%1, 96 dpi").arg(QLatin1String(name)))) << separator << 1.0;
            QTest::newRow(qPrintable(QStringLiteral("%1, 144 dpi").arg(QLatin1String(name)))) << separator << 1.5;
        }
    }
    void errorBoxFitsTheScreenWhateverTheLineBreaks() {
        QFETCH(QString, separator);
        QFETCH(double, magnification);
        const QFont normal = QApplication::font();
        QFont big = normal;
        // The size is read through QFontInfo because QFont::pixelSize gives -1 for a font set in
        // points. The cast drops the fraction: 13 pixels at 1.5 give 19.
        big.setPixelSize(static_cast<int>(QFontInfo(normal).pixelSize() * magnification));
        QApplication::setFont(big);
        QString message;
        for (int i = 0; i < 80; ++i) message += QStringLiteral("a") + separator;
        const SeenBox box = WatchForErrorBox([&] { Application::Instance()->ShowErrorMessage(message.toStdString()); });
        // The font belongs to the whole application, so it is put back before the first check can
        // leave the slot.
        QApplication::setFont(normal);
        QVERIFY(box.shown);
        QVERIFY(box.ok_button);
        // The CR LF pair must stand first in the pattern. If the single characters were tried
        // first, each pair would count as two breaks.
        static const QRegularExpression any_break(QStringLiteral(R"(\r\n|[\n\r\v\f\x{85}\x{2028}\x{2029}])"));
        QVERIFY(box.text.count(any_break) <= kMaxErrorBoxLines);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(box.ok_rect), qPrintable(QStringLiteral("OK at %1,%2").arg(box.ok_rect.x()).arg(box.ok_rect.y())));
        QVERIFY2(screen.contains(box.frame), qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                                             .arg(box.frame.width()).arg(box.frame.height())
                                                             .arg(box.frame.x()).arg(box.frame.y())
                                                             .arg(screen.width()).arg(screen.height())));
    }

    // Qt lays the box out itself; its text follows the user's Qt scale as
    // the windows do, twice as large at QT_SCALE_FACTOR=2, and the box, its
    // icon and margins included, about twice as large.
    void errorBoxTextFollowsTheUserScale() {
        SeenBox boxes[2];
        for (int i = 0; i < 2; ++i) {
            // The scale object lives for one pass of the loop, so the box is built and measured
            // while it is in force: 1.0 first, then 2.0.
            const testing::ScopedUserScale scale(i + 1.0);
            boxes[i] = WatchForErrorBox(
                [] { Application::Instance()->ShowErrorMessage("'abc' is not a valid floating point value."); });
        }
        const int pixels[2] = {boxes[0].text_pixels, boxes[1].text_pixels};
        QVERIFY(pixels[0] > 0);
        // One pixel of slack allows for rounding: 13 pixels at scale 1 accept 25 to 27 at scale 2.
        QVERIFY2(std::abs(pixels[1] - 2 * pixels[0]) <= 1, qPrintable(QStringLiteral("%1 px, then %2 px").arg(pixels[0]).arg(pixels[1])));
        const QSize at1 = boxes[0].size;
        const QSize at2 = boxes[1].size;
        // Whole-number bounds of 1.7 and 2.3 times: a width of 100 accepts 170 to 230. The range
        // is wider than for the text because a laid-out box doesn't grow in exact proportion.
        const auto about_twice = [](int one, int two) { return two >= one * 17 / 10 && two <= one * 23 / 10; };
        QVERIFY2(about_twice(at1.width(), at2.width()) && about_twice(at1.height(), at2.height()),
                 qPrintable(QStringLiteral("%1x%2, then %3x%4").arg(at1.width()).arg(at1.height()).arg(at2.width()).arg(at2.height())));
    }

    // "kind" picks the throw in the switch of the test. The last row expects a box with no text,
    // since a thrown int carries no message to show.
    void guardShowsFailuresAndCarriesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("Exception") << 0 << true << "Floating point overflow.";
        QTest::newRow("EAbort is silent") << 1 << false << "";
        QTest::newRow("std::exception") << 2 << true << "boom.";
        QTest::newRow("anything else") << 3 << true << "";
    }
    void guardShowsFailuresAndCarriesOn() {
        QFETCH(int, kind);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        bool after = false;
        const SeenBox box = WatchForErrorBox([&] {
            Application::Instance()->Guard([&] {
                // Each branch throws, so none falls through to the next and no break is needed.
                switch (kind) {
                    case 0: throw EOverflow("Floating point overflow");
                    case 1: throw EAbort("never shown");
                    case 2: throw std::runtime_error("boom");
                    default: throw 42;
                }
            });
            // Reached only if Guard returned normally. Were the exception to pass through Guard,
            // this line would be skipped.
            after = true;
        });
        QVERIFY(after);
        QCOMPARE(box.shown, shown);
        if (shown) QCOMPARE(box.text, text);
    }

    void failureInAnyEventIsShown() {
        Failing target;
        const SeenBox box = WatchForErrorBox([&] {
            QEvent event(QEvent::User);
            // sendEvent delivers at once through notify(), so the failure is dealt with before
            // this call returns. It takes no ownership, which is why the event may live on the
            // stack; a posted event would have to be on the heap.
            QCoreApplication::sendEvent(&target, &event);
        });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("from an event."));
    }

    void localeChangeRereadsTheSeparator() {
        // Without the Danish locale on the machine there is no comma to switch to, so the case is
        // skipped instead of failing.
        if (DecimalSeparatorOfLocale("da_DK.UTF-8") != ',') QSKIP("da_DK.UTF-8 is not generated");
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. The restore below needs that difference to choose between unsetting and
        // setting.
        const QByteArray old = qgetenv("LC_ALL");
        qputenv("LC_ALL", "da_DK.UTF-8");
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        const char danish = LocaleDecimalSeparator();
        qputenv("LC_ALL", "C");
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        const char c = LocaleDecimalSeparator();
        if (old.isNull()) qunsetenv("LC_ALL"); else qputenv("LC_ALL", old);
        // Restoring the variable alone doesn't make the separator be read again, so it is
        // refreshed here, before the checks, for the cases that follow.
        RefreshLocaleDecimalSeparator();
        QCOMPARE(danish, ',');
        QCOMPARE(c, '.');
    }

    // The whole run: start, the main window shown in its normal state,
    // close it, exit code 0.
    void runShowsTheMainWindowAndEndsWithZero() {
        // -1 is no window state, so the check fails if the callback below never ran.
        int seen_state = -1;
        bool shown = false;
        bool tabel_hidden = false;
        // Queued before Run, because Run doesn't return until the main window is closed, and the
        // closing happens in this callback.
        testing::WhenIdle([&] {
            TForm1* form1 = nullptr;
            // Run creates the windows itself and hands out no pointer, so the form is looked up by
            // type among the top-level widgets.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (form1 == nullptr) form1 = qobject_cast<TForm1*>(w);
            }
            seen_state = int(form1->windowState());
            shown = form1->isVisible();
            auto* tabel = form1->findChild<TTabel*>(QStringLiteral("Tabel"));
            // The flag turns true only when the child exists and is hidden; a missing one leaves
            // it false and fails the check.
            tabel_hidden = tabel != nullptr && !tabel->isVisible();
            // An error before closing changes nothing about the exit code.
            WatchForErrorBox([] { Application::Instance()->ShowErrorMessage("x"); });
            form1->close();
        }, 50);
        const int code = Application::Instance()->Run();
        QCOMPARE(code, 0);
        QCOMPARE(seen_state, int(Qt::WindowNoState));
        QVERIFY(shown);
        QVERIFY(tabel_hidden);
        // Run must leave no window behind, or a later search for a form among the top-level
        // widgets could find an old one.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Qt's own button texts follow the user's language; before, they were
    // English in a Danish session. The program's texts are not Qt's.
    void qtTextsFollowTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("da_DK") << "da_DK" << "Gem" << "Annuller";
        QTest::newRow("C") << "C" << "Save" << "Cancel";
    }
    void qtTextsFollowTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, save);
        QFETCH(QString, cancel);
        Application* app = Application::Instance();
        app->LoadQtTranslations(QLocale(locale));
        // Qt marks a button's shortcut letter with "&" in the text, and that mark is no part of
        // the word compared.
        const QString seen_save = QCoreApplication::translate("QPlatformTheme", "Save").remove(QLatin1Char('&'));
        const QString seen_cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        const QString seen_ok = QCoreApplication::translate("QPlatformTheme", "OK");
        const SeenBox box = WatchForErrorBox([&] { app->ShowErrorMessage("x"); });
        // The system's translations are loaded again before the checks, with the box already
        // recorded under the row's locale.
        app->LoadQtTranslations(QLocale::system());
        QCOMPARE(seen_save, save);
        QCOMPARE(seen_cancel, cancel);
        QCOMPARE(seen_ok, QStringLiteral("OK"));
        QCOMPARE(box.title, app->Title());
        QCOMPARE(box.text, QStringLiteral("x."));
    }

    // A start that fails says why, in the box and on standard error, and
    // ends with status 1; before, it showed an empty box and ended with 0.
    void failedStartSaysWhyAndEndsWithOne_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Exception") << 0 << QStringLiteral("Resource TForm1 not found.");
        QTest::newRow("standard exception") << 1 << QStringLiteral("no control named Labl3.");
        QTest::newRow("anything else") << 2 << QString();
    }
    void failedStartSaysWhyAndEndsWithOne() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        // Being static, it can be read by the lambda without a capture, so the lambda stays
        // convertible to a plain function pointer. Its initializer runs only once, hence the
        // separate assignment for each row.
        static int g_kind = 0;
        g_kind = kind;
        // The return type is written out because the body only throws, and would otherwise be
        // deduced as void.
        const auto failing = []() -> Windows {
            if (g_kind == 0) throw Exception("Resource TForm1 not found");
            if (g_kind == 1) throw std::logic_error("no control named Labl3");
            throw 42;
        };
        QTemporaryFile err;
        QVERIFY(err.open());
        // Standard error is redirected at the descriptor, so the text is caught however it is
        // written. The copy kept here is the way back, and it is used before the checks so that
        // their reports don't land in the temporary file.
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(err.handle(), STDERR_FILENO);
        int code = -1;
        const SeenBox box = WatchForErrorBox([&] { code = Application::Instance()->Run(failing); });
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        QCOMPARE(code, kStartFailed);
        QVERIFY(box.shown);
        QCOMPARE(box.text, shown);
        // The redirected descriptor shares its file position with this one, so after the write it
        // stands at the end; reading without the rewind would give nothing.
        err.seek(0);
        const QString written = QString::fromUtf8(err.readAll());
        // The line on standard error is the title, ": " and the message without the full stop the
        // box adds, so chopped drops one character. For the empty message it drops none, and the
        // line ends right after ": ".
        QCOMPARE(written, Application::Instance()->Title() + QStringLiteral(": ") + shown.chopped(shown.isEmpty() ? 0 : 1) +
                              QLatin1Char('\n'));
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

// qExec returns non-zero when a case fails; main adds this to the results of the other suites and
// turns the sum into the exit status.
int RunFrameTests(int argc, char** argv) {
    FrameTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "frame_test.moc"
