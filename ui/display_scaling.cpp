/*
 * Takes the user's Qt scale settings out of the environment, keeps them in two function-local
 * statics, and folds them into the resolution and font size worked out for a widget.
 * PrepareDisplayScaling fills the statics; before it has run they hold 1.0 and an empty list, so
 * the sizes come out unscaled. UserScaleOf combines both for the widget's screen, and LogicalDpi
 * and UserScaledFont multiply by its result. RoomOnScreen uses neither static.
 */
#include "ui/display_scaling.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <cstdio>

namespace cohensf2::ui {

namespace {
// QT_SCALE_FACTOR, and QT_SCREEN_SCALE_FACTORS as the user wrote it.
double& UserScale() {
    static double scale = 1.0;
    return scale;
}
QString& ScreenScales() {
    static QString scales;
    return scales;
}

double ScaleFrom(const char* variable) {
    bool ok = false;
    const double value = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && value > 0 ? value : 1.0;
}
}  // namespace

std::optional<double> ScreenScaleFactor(const QString& factors, const QString& screen_name, qsizetype screen_index) {
    double found = 1.0;
    qsizetype position = 0;
    // Split by hand: a regular expression here would bring its engine into
    // every start-up.
    QString separated = factors;
    // With one separator left, a single split handles both forms. Empty parts are skipped and take
    // no position: in "1.5;;2" the 2 belongs to screen 1.
    separated.replace(QLatin1Char(','), QLatin1Char(';'));
    for (const QString& entry : separated.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        bool ok = false;
        // Without a "=", equals is -1 and mid(0) parses the whole entry.
        const double value = entry.mid(equals + 1).toDouble(&ok);
        // One bad entry voids the whole list, even when it is meant for another screen. The
        // negated comparison also rejects NaN.
        if (!ok || !(value > 0) || !std::isfinite(value)) return std::nullopt;
        // The loop runs on after a match, so the last matching entry wins. Named entries count as
        // positions too: in "DP-1=2;1.5" the bare 1.5 is for screen 1.
        if (equals >= 0 ? entry.left(equals) == screen_name : position == screen_index) found = value;
        ++position;
    }
    return found;
}

void PrepareDisplayScaling() {
    UserScale() = ScaleFrom("QT_SCALE_FACTOR");
    ScreenScales() = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    // A check of the syntax alone: each entry is parsed whatever the screen, so the empty name and
    // index 0 do not matter.
    if (!ScreenScaleFactor(ScreenScales(), QString(), 0)) {
        std::fprintf(stderr, "cohensf2: QT_SCREEN_SCALE_FACTORS=\"%s\" is not a list of positive numbers, "
                     "each perhaps named (\"1.5;2\" or \"DP-1=1.5;HDMI-1=2\"); it is ignored\n",
                     qUtf8Printable(ScreenScales()));
        ScreenScales().clear();
    }
    // Must follow the reads above, which would otherwise find nothing.
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"}) {
        qunsetenv(variable);
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

double UserScaleOf(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    const double per_screen =
        screen != nullptr
            ? ScreenScaleFactor(ScreenScales(), screen->name(), QGuiApplication::screens().indexOf(screen)).value_or(1.0)
            : 1.0;
    return UserScale() * per_screen;
}

int LogicalDpi(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, a general scale of 1.5 and a screen factor of 2 give 288.
    return static_cast<int>(std::lround(dpi * UserScaleOf(widget)));
}

QFont UserScaledFont(const QWidget* widget) {
    QFont font = QApplication::font();
    const double scale = UserScaleOf(widget);
    // A font sized in points reports a pixel size of -1, so the unit in use is the one scaled.
    if (font.pixelSize() > 0) {
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
    } else {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

QRect RoomOnScreen(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return {};
    const QStyle* style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border;
    // With a border of 4 and a title of 28, a free 1920x1080 screen leaves 1912x1024 at (4, 28).
    return screen->availableGeometry().adjusted(border, title, -border, -title);
}

}  // namespace cohensf2::ui
