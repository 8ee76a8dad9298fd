#include "ui/Utabel.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "logic/table.h"
#include "logic/table_file.h"
#include "ui/application.h"
#include "ui/dialog_keys.h"
#include "ui/form_layout.h"

namespace cohensf2::ui {

TTabel* Tabel = nullptr;

namespace {
Rect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

TTabel::TTabel(QWidget* owner, Controls controls) : QDialog(owner), SaveDialog1(std::make_unique<TSaveDialog>()) {
    setObjectName(QStringLiteral("Tabel"));
    setWindowTitle(QStringLiteral("Tabel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    measured_text_height_ = ApplyWindowFont(this, kTabelLayout, LogicalDpi(this));

    // The outer size is stored, and never scaled. Until the window manager
    // tells the frame's size, the client area takes it all.
    resize(kTabelOuterWidth, kTabelOuterHeight);
    move(444, 194);
    if (controls == Controls::kCreateNow) CreateControls();
}

void TTabel::CreateControls() {
    if (RichEdit1 != nullptr) return;
    // The window scrolls only when its client area is lower than the band.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroller_);
    client_ = new QWidget;
    scroller_->setWidget(client_);

    Panel1 = new QFrame(client_);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Button1 = new QPushButton(QStringLiteral("Gem tabellen"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    RichEdit1 = new QPlainTextEdit(client_);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RichEdit1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setAccessibleName(QStringLiteral("Tabel over Cohens f²"));
    RichEdit1->setAccessibleDescription(QStringLiteral("f² for eta² fra 0,00 til 0,99; kan redigeres og gemmes"));

    PlaceComponents(this, kTabelLayout, measured_text_height_);
    for (const ComponentLayout& c : kTabelLayout.components) {
        if (c.name == "Panel1") {
            client_->setMinimumHeight(ScaledRect(c, measured_text_height_, kTabelLayout.text_height).height);
        }
    }
    client_->installEventFilter(this);
    ArrangeAligned(client_, kTabelLayout, measured_text_height_);

    setTabOrder(Button1, RichEdit1);
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { Application::Instance()->Guard([this] { Button1Click(); }); });
}

TTabel::~TTabel() = default;

int TTabel::ShowModal() {
    CreateControls();
    PlaceOnOwnersMonitor();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // Once per showing, from the showing itself: re-activation after a
    // dialog, an error box or a switch of programs never rebuilds.
    Application::Instance()->Guard([this] { FormActivate(); });
    const int result = exec();
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) owner->activateWindow();
    return result;
}

void TTabel::FormActivate() {
    QString text;
    for (const std::string& line : TableLines()) {
        text += QString::fromStdString(line);
        text += QLatin1Char('\n');
    }
    RichEdit1->setPlainText(text);
}

std::string TTabel::TextForSaving() const {
    // Paragraph and line separators are the editor's line breaks.
    QString text = RichEdit1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return WithCrLfLineBreaks(text.toStdString());
}

void TTabel::Button1Click() {
    if (!SaveDialog1->Execute(this)) return;
    SaveTableFile(QFile::encodeName(SaveDialog1->FileName).toStdString(), TextForSaving());
}

void TTabel::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
}

bool TTabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        ArrangeAligned(client_, kTabelLayout, measured_text_height_);
    }
    return QDialog::eventFilter(watched, event);
}

void TTabel::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    FixOuterSize();
}

void TTabel::FixOuterSize() {
    // Once the frame is known, the client area is what remains of 834 x 432.
    if (outer_size_fixed_ || !isVisible()) return;
    const QSize frame_extra = frameGeometry().size() - geometry().size();
    if (frame_extra.isEmpty()) return;
    outer_size_fixed_ = true;
    resize(kTabelOuterWidth - frame_extra.width(), kTabelOuterHeight - frame_extra.height());
}

void TTabel::PlaceOnOwnersMonitor() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) return;
    QScreen* target = owner->screen();
    QScreen* source = QGuiApplication::screenAt(frameGeometry().center());
    if (target == nullptr || source == nullptr || source == target) return;
    const Rect moved = MoveOntoMonitor(ToRect(frameGeometry()), ToRect(source->geometry()), ToRect(target->geometry()));
    move(moved.left, moved.top);
}

}  // namespace cohensf2::ui
