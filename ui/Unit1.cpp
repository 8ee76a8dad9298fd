#include "ui/Unit1.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "logic/conversion.h"
#include "ui/application.h"
#include "ui/dialog_keys.h"
#include "ui/form_layout.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

TForm1* Form1 = nullptr;

namespace {

QFrame* MakePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

TForm1::TForm1(QWidget* owner, Controls controls) : QDialog(owner) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Cohen's  f^2"));
    // A dialog frame: title and close button only, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    measured_text_height_ = ApplyWindowFont(this, kForm1Layout, LogicalDpi(this));
    setFixedSize(ScaledLength(kForm1Layout.client_width, measured_text_height_, kForm1Layout.text_height),
                 ScaledLength(kForm1Layout.client_height, measured_text_height_, kForm1Layout.text_height));
    move(245, 245);
    if (controls == Controls::kCreateNow) CreateControls();
}

void TForm1::CreateControls() {
    if (Panel1 != nullptr) return;
    const int measured = measured_text_height_;
    Panel1 = MakePanel(this, "Panel1");
    Label1 = MakeLabel(Panel1, "Label1", "Cohen's  f^2 = eta_squared / ( 1 - eta_squared )");
    Panel2 = MakePanel(this, "Panel2");
    Label2 = MakeLabel(Panel2, "Label2", "Indtast  eta_squared  ");
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(std::numeric_limits<int>::max());  // no limit of our own
    Panel3 = MakePanel(this, "Panel3");
    Button1 = MakeButton(Panel3, "Button1", "Beregn f^2");
    Label3 = MakeLabel(Panel3, "Label3", " f^2 =  ");
    Button2 = MakeButton(Panel3, "Button2", "Lav tabel");
    Button1->setDefault(true);
    // Screen readers name the edit box by its label.
    Label2->setBuddy(Edit1);
    Edit1->setAccessibleName(Label2->text().simplified());

    PlaceComponents(this, kForm1Layout, measured);
    ArrangeAligned(this, kForm1Layout, measured);
    // Labels size themselves to their text; the edit box's height follows its font.
    for (QLabel* label : {Label1, Label2, Label3}) label->adjustSize();
    Edit1->resize(Edit1->width(), Edit1->sizeHint().height());
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel2, Panel3}) w->show();

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    Edit1->setFocus();
    Button1->installEventFilter(this);
    Button2->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, [this] { Application::Instance()->Guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Application::Instance()->Guard([this] { Button2Click(); }); });
}

void TForm1::Button1Click() {
    const QString text = Edit1->text();
    if (text.isEmpty()) return;
    Label3->setText(QString::fromStdString(ComputeResultLine(text.toStdString())));
    Label3->adjustSize();
}

void TForm1::Button2Click() {
    if (Tabel != nullptr) Tabel->ShowModal();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys move between the two buttons, wrapping.
    if (event->type() == QEvent::KeyPress && (watched == Button1 || watched == Button2)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
            case Qt::Key_Right:
            case Qt::Key_Down:
                (watched == Button1 ? Button2 : Button1)->setFocus(Qt::TabFocusReason);
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace cohensf2::ui
