// The table window: the f^2 table in an editable text area, and saving it.
#pragma once

#include <QDialog>
#include <memory>

#include "ui/save_dialog.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace cohensf2::ui {

class TTabel : public QDialog {
    Q_OBJECT
public:
    // `owner` is the main window: the table window stays on top of it and
    // has no taskbar entry of its own.
    explicit TTabel(QWidget* owner = nullptr);
    ~TTabel() override;

    QFrame* Panel1;
    QPlainTextEdit* RichEdit1;
    QPushButton* Button1;
    std::unique_ptr<TSaveDialog> SaveDialog1;

    // Shows the window modally for the whole program and returns when it
    // is closed. FormActivate runs exactly once per showing, right after
    // the window becomes visible.
    int ShowModal();

    // Empties RichEdit1 and appends the fourteen table lines.
    void FormActivate();
    // "Gem tabellen": asks for a path and saves RichEdit1's text to it.
    void Button1Click();

    // RichEdit1's text as it is saved: CR LF line breaks, UTF-8.
    std::string TextForSaving() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void PlaceOnOwnersMonitor();
    void FixOuterSize();

    QScrollArea* scroller_;
    QWidget* client_;
    int measured_text_height_ = 0;
    bool outer_size_fixed_ = false;
};

// The table window, set by the application frame for the whole run.
extern TTabel* Tabel;

}  // namespace cohensf2::ui
