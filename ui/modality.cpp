#include "ui/modality.h"

#include <QApplication>
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <utility>

namespace cohensf2::ui {

bool IsBlockedByModalWindow(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || widget == nullptr) return false;
    for (const QWidget* window = widget->window(); window != nullptr;) {
        if (window == modal) return false;
        const QWidget* owner = window->parentWidget();
        window = owner != nullptr ? owner->window() : nullptr;
    }
    return true;
}

namespace {

// A modal window minimized on its own would leave its blocked owners
// looking hung: the whole program goes down with it, and comes back up as
// a whole, the modal window on top.
class ModalWindowInReach final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        QWidget* modal = QApplication::activeModalWidget();
        if (window == nullptr || modal == nullptr || !window->isVisible()) return false;
        if (window == modal && window->isMinimized()) {
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (other != window && other->isVisible() && !other->isMinimized()) other->showMinimized();
            }
        } else if (window != modal && !window->isMinimized() && modal->isMinimized()) {
            for (QWidget* other : QApplication::topLevelWidgets()) {
                if (other->isVisible() && other->isMinimized()) other->showNormal();
            }
            modal->raise();
            modal->activateWindow();
        }
        return false;
    }
};

}  // namespace

void KeepModalWindowInReach(QWidget* window) {
    static ModalWindowInReach modal_window_in_reach;
    window->installEventFilter(&modal_window_in_reach);
}

namespace {
// A screen reader may still edit a text area of a window that a modal
// window blocks (its presses are held by the application frame): such an
// edit is undone, so that the blocked window stays as the user left it.
// The text and the number of undo steps are noted when the window becomes
// blocked; after any change while it stays blocked, the steps added since
// are undone and dropped, so that the user's own undo and redo find only
// the user's edits. Where the edit joined the user's last step (an
// insertion right after the user's last typing), the text is put back
// instead, as one more step.
class EditsHeldWhileBlocked final : public QObject {
public:
    EditsHeldWhileBlocked(QWidget* window, std::vector<QPlainTextEdit*> areas)
        : QObject(window), areas_(std::move(areas)) {
        window->installEventFilter(this);
        for (QPlainTextEdit* area : areas_) {
            connect(area->document(), &QTextDocument::contentsChanged, this, [this] { PutBackLater(); });
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) {
            noted_.clear();
            for (QPlainTextEdit* area : areas_) {
                noted_.push_back({area->toPlainText(), area->document()->availableUndoSteps()});
            }
            blocked_ = true;
        } else if (event->type() == QEvent::WindowUnblocked) {
            blocked_ = false;
        }
        return false;
    }

private:
    struct Noted {
        QString text;
        int undo_steps;
    };

    void PutBackLater() {
        if (!blocked_ || putting_back_) return;
        // Not from inside the change itself.
        QTimer::singleShot(0, this, [this] { PutBack(); });
    }

    void PutBack() {
        putting_back_ = true;
        for (std::size_t i = 0; i < areas_.size() && i < noted_.size(); ++i) {
            QPlainTextEdit* area = areas_[i];
            if (area->toPlainText() == noted_[i].text) continue;
            QTextDocument* document = area->document();
            while (document->availableUndoSteps() > noted_[i].undo_steps && area->toPlainText() != noted_[i].text) {
                document->undo();
            }
            document->clearUndoRedoStacks(QTextDocument::RedoStack);
            if (area->toPlainText() == noted_[i].text) continue;
            QTextCursor all(document);
            all.select(QTextCursor::Document);
            all.insertText(noted_[i].text);
            noted_[i].undo_steps = document->availableUndoSteps();
        }
        putting_back_ = false;
    }

    std::vector<QPlainTextEdit*> areas_;
    std::vector<Noted> noted_;
    bool blocked_ = false;
    bool putting_back_ = false;
};
}  // namespace

void HoldEditsWhileBlocked(QWidget* window, std::vector<QPlainTextEdit*> areas) {
    new EditsHeldWhileBlocked(window, std::move(areas));
}

}  // namespace cohensf2::ui
