#include "ui/error_box.h"

#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace cohensf2::ui {

namespace {
constexpr qsizetype kHeadCharacters = 900;
constexpr qsizetype kTailCharacters = 200;
constexpr qsizetype kHeadLines = 16;
constexpr qsizetype kTailLines = 4;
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

QString ErrorBoxText(const QString& text) {
    if (text.size() <= kMaxErrorBoxCharacters && text.count(QLatin1Char('\n')) < kMaxErrorBoxLines) return text;
    const qsizetype head = std::min(kHeadCharacters, EndOfFirstLines(text, kHeadLines));
    const qsizetype tail = std::max(text.size() - kTailCharacters, StartOfLastLines(text, kTailLines));
    return text.left(head) + kEllipsis + text.mid(std::max(tail, head));
}

namespace {

// A run of this many characters without a blank gets a break opportunity
// (a zero-width space) after it, so that a long file name wraps instead of
// running out of the box.
constexpr qsizetype kLongestRun = 48;

QString WithBreakableRuns(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun + 1);
    qsizetype run = 0;
    for (const QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run == kLongestRun) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

// QMessageBox sizes itself when shown. Keep the whole box, frame included,
// on the screen of the window it belongs to.
class ErrorBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget();
        const QScreen* where = owner != nullptr ? owner->screen() : screen();
        if (where == nullptr) return;
        const QRect available = where->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const int max_width = available.width() - frame.width();
        const int max_height = available.height() - frame.height();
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
};
}  // namespace

void RunErrorBox(QWidget* owner, const QString& caption, const QString& text) {
    ErrorBox box(QMessageBox::Critical, caption, WithBreakableRuns(ErrorBoxText(text)), QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace cohensf2::ui
