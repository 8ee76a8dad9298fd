// The main window: the formula, the eta^2 input, the result line, and the
// button that opens the table.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cohensf2::ui {

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
    QFrame* Panel2;
    QLabel* Label2;
    QLineEdit* Edit1;
    QFrame* Panel3;
    QPushButton* Button1;
    QLabel* Label3;
    QPushButton* Button2;

    // "Beregn f^2": the result line of Edit1's text into Label3. An empty
    // text does nothing; a failure leaves Label3 and Edit1 as they were.
    void Button1Click();
    // "Lav tabel": shows Tabel modally.
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The main window, set by the application frame for the whole run.
extern TForm1* Form1;

}  // namespace cohensf2::ui
