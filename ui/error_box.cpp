#include "ui/error_box.h"

#include <QLayout>
#include <QMessageBox>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "ui/dialog_keys.h"
#include "ui/display_scaling.h"

namespace cohensf2::ui {

namespace {
// A cut text keeps three quarters of what an uncut one may show as its
// beginning (where the message says what failed) and a sixth as its end
// (its closing words): with the "…" line, never more than an uncut text.
constexpr qsizetype kHeadCharacters = 900;
constexpr qsizetype kTailCharacters = 200;
const QString kEllipsis = QStringLiteral("\n…\n");

// Start of the n-th line from the end, or 0.
qsizetype StartOfLastLines(const QString& text, qsizetype n) {
    qsizetype pos = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        pos = text.lastIndexOf(QLatin1Char('\n'), pos - 1);
        if (pos <= 0) return 0;
    }
    return pos + 1;
}

// The nearest boundary between whole characters (grapheme clusters: a
// surrogate pair, a letter with its accents, an emoji sequence) at or
// before `pos` (`forward`: at or after). Looked for near `pos` only, so a
// megabyte costs no more than a line.
qsizetype CharacterBoundary(const QString& text, qsizetype pos, bool forward) {
    // Above the longest character a text holds in practice (an emoji
    // sequence of a family with skin tones is about 20 UTF-16 units).
    constexpr qsizetype kNear = 64;
    if (pos <= 0 || pos >= text.size()) return std::clamp<qsizetype>(pos, 0, text.size());
    const qsizetype from = std::max<qsizetype>(0, pos - kNear);
    const QString near = text.mid(from, 2 * kNear);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, near);
    finder.setPosition(pos - from);
    if (!finder.isAtBoundary()) {
        if (forward) {
            finder.toNextBoundary();
        } else {
            finder.toPreviousBoundary();
        }
    }
    return finder.position() < 0 ? pos : from + finder.position();
}

// End of the n-th line from the start.
qsizetype EndOfFirstLines(const QString& text, qsizetype n) {
    qsizetype pos = -1;
    for (qsizetype i = 0; i < n; ++i) {
        pos = text.indexOf(QLatin1Char('\n'), pos + 1);
        if (pos < 0) return text.size();
    }
    return pos;
}
}  // namespace

QString WithLineFeeds(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const char16_t separator : {u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'}) {
        out.replace(QChar(separator), QLatin1Char('\n'));
    }
    return out;
}

QString ErrorBoxText(const QString& message, qsizetype max_lines) {
    const QString text = WithLineFeeds(message);
    if (text.size() <= kMaxErrorBoxCharacters && text.count(QLatin1Char('\n')) < max_lines) return text;
    const qsizetype head_lines = std::max<qsizetype>(1, max_lines * 2 / 3);
    const qsizetype tail_lines = std::max<qsizetype>(1, max_lines / 6);
    const qsizetype head = CharacterBoundary(text, std::min(kHeadCharacters, EndOfFirstLines(text, head_lines)), false);
    const qsizetype tail =
        CharacterBoundary(text, std::max(text.size() - kTailCharacters, StartOfLastLines(text, tail_lines)), true);
    return text.left(head) + kEllipsis + text.mid(std::max(tail, head));
}

QString WithBreakableRuns(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun + 1);
    qsizetype run = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = finder.toNextBoundary();
        const qsizetype stop = end < 0 ? text.size() : end;
        out += QStringView(text).mid(start, stop - start);
        run = text.at(start).isSpace() ? 0 : run + 1;
        if (run == kLongestRun) {
            out += QChar(0x200B);
            run = 0;
        }
        start = stop;
    }
    return out;
}

namespace {

// QMessageBox sizes itself when shown. Keep the whole box, frame included,
// on the screen of the window it belongs to.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(const QString& caption, const QString& text, QWidget* owner)
        : QMessageBox(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, owner), text_(text) {
        const QWidget* scaled = owner != nullptr ? owner : this;
        setFont(UserScaledFont(scaled));
        setTextFormat(Qt::PlainText);
        setText(WithBreakableRuns(ErrorBoxText(text_)));
        ScaleIconAndSpacing(UserScaleOf(scaled));
        // Orca 48 and later speak an alert's description, and its labels
        // only where it has none; with Qt 6.11 they find no label at all.
        setAccessibleDescription(ErrorBoxText(text_));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget();
        const QWidget* placed = owner != nullptr ? owner : this;
        if (placed->screen() == nullptr) return;
        const QRect available = RoomOnScreen(placed);
        const QSize frame = frameGeometry().size() - size();
        const int max_width = available.width() - frame.width();
        const int max_height = available.height() - frame.height();
        // On a small or magnified screen even the shortened text can be too
        // tall: fewer lines, until the box and its button fit.
        for (qsizetype lines = kMaxErrorBoxLines / 2; height() > max_height && lines >= 1; lines /= 2) {
            setText(WithBreakableRuns(ErrorBoxText(text_, lines)));
        }
        if (width() > max_width || height() > max_height) {
            const int w = std::min(width(), max_width);
            const int h = layout() != nullptr && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w)
                                                                                : height();
            setFixedSize(w, std::min(h, max_height));
        }
        QRect outer = frameGeometry();
        if (owner != nullptr) outer.moveCenter(owner->frameGeometry().center());
        outer.moveLeft(std::clamp(outer.left(), available.left(), available.right() + 1 - outer.width()));
        outer.moveTop(std::clamp(outer.top(), available.top(), available.bottom() + 1 - outer.height()));
        move(outer.topLeft());
    }

private:
    // The style's icon, margins and spacing are for the desktop's size;
    // they grow with the text, as the windows' controls do.
    void ScaleIconAndSpacing(double scale) {
        if (scale == 1.0) return;
        const auto scaled = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
        if (auto* icon = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
            const int side = scaled(icon->pixmap().width());
            icon->setPixmap(style()
                                ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                                .pixmap(side, side)
                                .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        if (QLayout* grid = layout()) {
            const QMargins m = grid->contentsMargins();
            grid->setContentsMargins(scaled(m.left()), scaled(m.top()), scaled(m.right()), scaled(m.bottom()));
            grid->setSpacing(scaled(grid->spacing()));
        }
    }

    QString text_;
};
}  // namespace

void RunErrorBox(QWidget* owner, const QString& caption, const QString& text) {
    ErrorBox box(caption, text, owner);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    new ButtonKeys({qobject_cast<QPushButton*>(box.button(QMessageBox::Ok))}, &box);
    box.exec();
}

}  // namespace cohensf2::ui
