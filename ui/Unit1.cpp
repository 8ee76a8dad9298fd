#include "ui/Unit1.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "logic/conversion.h"
#include "ui/application.h"
#include "ui/dialog_keys.h"
#include "ui/form_builder.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

TForm1::TForm1(QWidget* owner) : QDialog(owner) {
    setSizeGripEnabled(false);
    const BuiltForm built = BuildComponents(this, kForm1Description, PrepareWindow(this, kForm1Description));
    Panel1 = built.Get<QFrame>("Panel1");
    Label1 = built.Get<QLabel>("Label1");
    Panel2 = built.Get<QFrame>("Panel2");
    Label2 = built.Get<QLabel>("Label2");
    Edit1 = built.Get<QLineEdit>("Edit1");
    Panel3 = built.Get<QFrame>("Panel3");
    Button1 = built.Get<QPushButton>("Button1");
    Label3 = built.Get<QLabel>("Label3");
    Button2 = built.Get<QPushButton>("Button2");

    // Screen readers name the edit box by its label.
    Label2->setBuddy(Edit1);
    Edit1->setAccessibleName(Label2->text().simplified());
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
    if (table_ != nullptr) table_->ShowModal();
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
