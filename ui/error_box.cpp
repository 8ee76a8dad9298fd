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
// QMessageBox sizes itself when shown; on a screen of 1024 pixels or less
// its label alone may take the full width. Keep the whole box on screen.
class ErrorBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* where = screen();
        if (where == nullptr) return;
        const QRect available = where->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const int max_width = available.width() - frame.width();
        const int max_height = available.height() - frame.height();
        if (width() <= max_width && height() <= max_height) return;
        const int w = std::min(width(), max_width);
        int h = layout() != nullptr && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : height();
        setFixedSize(w, std::min(h, max_height));
    }
};
}  // namespace

void RunErrorBox(const QString& caption, const QString& text) {
    ErrorBox box(QMessageBox::Critical, caption, ErrorBoxText(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace cohensf2::ui
