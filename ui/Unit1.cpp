/*
 * Turns the stored description into the main window and connects its two buttons: one computes the
 * result line from the edit box, the other opens the table window. Until SetTableWindow has been
 * called, the second button does nothing.
 */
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
#include "ui/spoken_result.h"
#include "ui/Utabel.h"

namespace cohensf2::ui {

TForm1::TForm1(QWidget* owner) : QDialog(owner), Form1Controls<Built>{} {
    setSizeGripEnabled(false);
    // PrepareWindow is an argument here, so it finishes before BuildControls starts creating
    // controls.
    BuildControls(this, kForm1Description, kForm1Controls, *this, PrepareWindow(this, kForm1Description));

    // Label2 belongs to the edit box; screen readers hear each result.
    Label2->setBuddy(Edit1);
    OfferAsResultLine(Label3);
    connect(Button1, &QPushButton::clicked, this,
            [this] { Application::Instance()->Activate(Button1, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { Application::Instance()->Activate(Button2, [this] { Button2Click(); }); });
}

void TForm1::Button1Click() {
    const QString text = Edit1->text();
    if (text.isEmpty()) return;
    Label3->setText(QString::fromStdString(ComputeResultLine(text.toStdString())));
    // The label does not grow with its text; a result wider than its built size would be cut off.
    Label3->adjustSize();
    AnnounceResult(Label3);
}

void TForm1::Button2Click() {
    if (table_ != nullptr) table_->ShowModal();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // QDialog would close the window on Escape, so it only gets keys that neither helper took.
    if (!SwallowEscape(event) && !SwallowModifiedEnter(event)) QDialog::keyPressEvent(event);
}

}  // namespace cohensf2::ui
