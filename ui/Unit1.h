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
    enum class Controls { kCreateNow, kCreateLater };

    // Builds the window, sized and placed by the stored layout, and its
    // components. With kCreateLater the components wait for
    // CreateControls(): the application frame sends the bare window to the
    // display first and builds them while it is being mapped.
    explicit TForm1(QWidget* owner = nullptr, Controls controls = Controls::kCreateNow);

    // Builds the components from the stored layout, once.
    void CreateControls();

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button2 = nullptr;

    // "Beregn f^2": the result line of Edit1's text into Label3. An empty
    // text does nothing; a failure leaves Label3 and Edit1 as they were.
    void Button1Click();
    // "Lav tabel": shows Tabel modally.
    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int measured_text_height_ = 0;
};

// The main window, set by the application frame for the whole run.
extern TForm1* Form1;

}  // namespace cohensf2::ui
