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
    enum class Controls { kCreateNow, kCreateAtFirstShowing };

    // `owner` is the main window: the table window stays on top of it and
    // has no taskbar entry of its own. The window is sized and placed at
    // once; with kCreateAtFirstShowing its components are built when it is
    // first shown, which keeps them out of the program's start-up.
    explicit TTabel(QWidget* owner = nullptr, Controls controls = Controls::kCreateNow);
    ~TTabel() override;

    // Builds the components from the stored layout, once.
    void CreateControls();

    QFrame* Panel1 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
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

    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;
    int measured_text_height_ = 0;
    bool outer_size_fixed_ = false;
};

// The table window, set by the application frame for the whole run.
extern TTabel* Tabel;

}  // namespace cohensf2::ui
