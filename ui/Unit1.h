// The main window: the formula, the eta^2 input, the result line, and the
// button that opens the table. Its look is kForm1Description and
// kForm1Controls (Unit1_layout.h); its controls are the members of
// Form1Controls (Panel1, Label1, …, Edit1, Button1, Label3, Button2).
#pragma once

#include <QDialog>

#include "ui/Unit1_layout.h"

namespace cohensf2::ui {

class TTabel;

class TForm1 : public QDialog, public Form1Controls<Built> {
    Q_OBJECT
public:
    // Builds the window and its components from the stored description,
    // sized, scaled and placed.
    explicit TForm1(QWidget* owner = nullptr);

    // The window "Lav tabel" shows, passed in by the application frame.
    void SetTableWindow(TTabel* table) { table_ = table; }

    // "Beregn f^2": the result line of Edit1's text into Label3. An empty
    // text does nothing; a failure leaves Label3 and Edit1 as they were.
    void Button1Click();
    // "Lav tabel": shows the table window modally.
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TTabel* table_ = nullptr;
};

}  // namespace cohensf2::ui
