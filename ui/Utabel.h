// The table window: the f^2 table in an editable text area, and saving it.
// Its look is kTabelDescription and kTabelControls (Utabel_layout.h); its
// controls are the members of TabelControls (Panel1, Button1, RichEdit1).
#pragma once

#include <QDialog>
#include <memory>

#include "ui/Utabel_layout.h"
#include "ui/save_dialog.h"

namespace cohensf2::ui {

class TTabel : public QDialog, public TabelControls<Built> {
    Q_OBJECT
public:
    // `owner` is the main window: the table window is its transient, stays
    // above it and has no taskbar entry of its own. The window is sized and
    // placed at once; its components are built when it is first shown,
    // which keeps them out of the program's start-up.
    explicit TTabel(QWidget* owner = nullptr);
    ~TTabel() override;

    std::unique_ptr<TSaveDialog> SaveDialog1;

    // Shows the window modally for the whole program and returns when it
    // is closed; returns at once when it is already showing. FormActivate runs exactly once per showing, right after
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

private:
    void CreateControls();
    void PlaceOnOwnersMonitor();
};

}  // namespace cohensf2::ui
