/*
 * Checks how one screen's factor is picked out of a list text by ScreenScaleFactor, given the
 * screen's name and its position. Qt Test fills the table from the _data slot, then runs the slot
 * of the same name once for each row. An expected 0 stands for a refusal, which the function
 * reports as an empty optional.
 */
#include <QObject>
#include <QTest>
#include <optional>

#include "ui/display_scaling.h"

namespace cohensf2::ui {

class DisplayScalingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QT_SCREEN_SCALE_FACTORS in both of Qt's forms; before, any list read as 1.
    void screenScaleFactorsAreReadPerScreen_data() {
        QTest::addColumn<QString>("factors");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("expected");  // 0: refused
        QTest::newRow("one number") << "1.5" << "DP-1" << 0 << 1.5;
        QTest::newRow("by position, second") << "1.5;2" << "DP-1" << 1 << 2.0;
        // Index 2 lies past a list of two, so the screen falls back to 1 and is not refused.
        QTest::newRow("by position, unlisted") << "1.5;2" << "DP-1" << 2 << 1.0;
        QTest::newRow("by name") << "DP-1=1.5;HDMI-1=2" << "HDMI-1" << 0 << 2.0;
        QTest::newRow("by name, unlisted") << "DP-1=1.5" << "eDP-1" << 0 << 1.0;
        QTest::newRow("comma separated") << "1,2" << "x" << 1 << 2.0;
        // The name decides here although index 3 is past the list, and the empty piece after the
        // separator is no error.
        QTest::newRow("trailing separator") << "DP-1=1.25;" << "DP-1" << 3 << 1.25;
        QTest::newRow("empty") << "" << "x" << 0 << 1.0;
        QTest::newRow("a word") << "big" << "x" << 0 << 0.0;
        // The bad entry is for another screen than "x", yet the whole list is refused; the next
        // row does the same by position.
        QTest::newRow("zero") << "DP-1=0" << "x" << 0 << 0.0;
        QTest::newRow("negative") << "1;-2" << "x" << 0 << 0.0;
    }
    void screenScaleFactorsAreReadPerScreen() {
        QFETCH(QString, factors);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(double, expected);
        const std::optional<double> got = ScreenScaleFactor(factors, name, index);
        if (expected == 0.0) {
            QVERIFY(!got.has_value());
        } else {
            QVERIFY(got.has_value());
            QCOMPARE(*got, expected);
        }
    }
};

int RunDisplayScalingTests(int argc, char** argv) {
    DisplayScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace cohensf2::ui

#include "display_scaling_test.moc"
