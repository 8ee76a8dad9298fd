// The application frame: title, error display, guard, show state, end.
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <stdexcept>

#include "logic/conversion.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/Unit1.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

using testing::SeenBox;
using testing::WatchForErrorBox;

namespace {
// An object whose event handler fails, to reach the guard in notify().
class Failing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw EConvertError("from an event");
        return QObject::event(e);
    }
};
}  // namespace

class FrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleRule_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/cohensf2" << "cohensf2";
        QTest::newRow("upper case, two dots") << "/opt/CALC.V2.EXE" << "Calc";
        QTest::newRow("lower case") << "calc.exe" << "calc";
        QTest::newRow("first letter as it is") << "/x/cALC" << "calc";
        QTest::newRow("dot in the folder") << "/a.b/Prog" << "Prog";
        QTest::newRow("name starts with a dot") << "/x/.hidden" << "";
        QTest::newRow("non-ASCII") << "/x/ÆBLE.EXE" << "Æble";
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
        QVERIFY(QApplication::applicationDisplayName() == QApplication::applicationName());
        QCOMPARE(QGuiApplication::desktopFileName(), Application::Instance()->Title());
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(QApplication::windowIcon().pixmap(40, 40).size(), QSize(40, 40));
    }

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
        const SeenBox box = WatchForErrorBox([&] { Application::Instance()->ShowErrorMessage(message.toStdString()); });
        QVERIFY(box.shown);
        QCOMPARE(box.title, Application::Instance()->Title());
        QCOMPARE(box.text, shown);
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QVERIFY(box.ok_button);
        QCOMPARE(box.modality, Qt::ApplicationModal);
    }

    // A pasted megabyte: the box keeps the start and the end of the
    // message and stays on the screen.
    void megabyteMessageStaysUsable() {
        const std::string text(1 << 20, 'x');
        const std::string message = NotAValidFloatMessage(text);
        const SeenBox box = WatchForErrorBox([&] { Application::Instance()->ShowErrorMessage(message); });
        QVERIFY(box.shown);
        QVERIFY(box.text.size() <= kMaxErrorBoxCharacters + 10);
        QVERIFY(box.text.startsWith(QStringLiteral("'xxxx")));
        QVERIFY(box.text.endsWith(QStringLiteral("' is not a valid floating point value.")));
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(box.size.width() <= screen.width() && box.size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.size.width()).arg(box.size.height())));
    }

    void errorBoxTextElidesLongAndManyLinedTexts() {
        QCOMPARE(ErrorBoxText(QStringLiteral("short")), QStringLiteral("short"));
        QString lines;
        for (int i = 0; i < 1000; ++i) lines += QString::number(i) + QLatin1Char('\n');
        lines += QStringLiteral("end");
        const QString shown = ErrorBoxText(lines);
        QVERIFY(shown.count(QLatin1Char('\n')) <= kMaxErrorBoxLines);
        QVERIFY(shown.startsWith(QStringLiteral("0\n1\n")));
        QVERIFY(shown.endsWith(QStringLiteral("999\nend")));
    }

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
                switch (kind) {
                    case 0: throw EOverflow("Floating point overflow");
                    case 1: throw EAbort("never shown");
                    case 2: throw std::runtime_error("boom");
                    default: throw 42;
                }
            });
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
            QCoreApplication::sendEvent(&target, &event);
        });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("from an event."));
    }

    void localeChangeRereadsTheSeparator() {
        if (DecimalSeparatorOfLocale("da_DK.UTF-8") != ',') QSKIP("da_DK.UTF-8 is not generated");
        const QByteArray old = qgetenv("LC_ALL");
        qputenv("LC_ALL", "da_DK.UTF-8");
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        const char danish = LocaleDecimalSeparator();
        qputenv("LC_ALL", "C");
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        const char c = LocaleDecimalSeparator();
        if (old.isNull()) qunsetenv("LC_ALL"); else qputenv("LC_ALL", old);
        RefreshLocaleDecimalSeparator();
        QCOMPARE(danish, ',');
        QCOMPARE(c, '.');
    }

    // The whole run: start, show state, close the main window, exit code 0.
    void runShowsTheRequestedStateAndEndsWithZero_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("expected");
        QTest::newRow("normal") << kShowNormal << int(Qt::WindowNoState);
        QTest::newRow("maximized") << kShowMaximized << int(Qt::WindowMaximized);
        QTest::newRow("minimized") << kShowMinimizedNoActivate << int(Qt::WindowMinimized);
        QTest::newRow("other") << 5 << int(Qt::WindowNoState);
    }
    void runShowsTheRequestedStateAndEndsWithZero() {
        QFETCH(int, state);
        QFETCH(int, expected);
        int seen_state = -1;
        bool restored_normal = false;
        bool tabel_hidden = false;
        testing::WhenIdle([&] {
            TForm1* form1 = Application::Instance()->MainForm();
            seen_state = int(form1->windowState());
            auto* tabel = form1->findChild<TTabel*>(QStringLiteral("Tabel"));
            tabel_hidden = tabel != nullptr && !tabel->isVisible();
            if (state == kShowMinimizedNoActivate) {
                form1->setWindowState(form1->windowState() & ~Qt::WindowMinimized);
                form1->show();
                restored_normal = form1->windowState() == Qt::WindowNoState && form1->isVisible();
            }
            // An error before closing changes nothing about the exit code.
            WatchForErrorBox([] { Application::Instance()->ShowErrorMessage("x"); });
            form1->close();
        }, 50);
        const int code = Application::Instance()->Run(state);
        QCOMPARE(code, 0);
        QCOMPARE(seen_state, expected);
        QVERIFY(tabel_hidden);
        if (state == kShowMinimizedNoActivate) QVERIFY(restored_normal);
        QVERIFY(Application::Instance()->MainForm() == nullptr);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

int RunFrameTests(int argc, char** argv) {
    FrameTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "frame_test.moc"
