#include "ui/Utabel.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "logic/table.h"
#include "logic/table_file.h"
#include "ui/application.h"
#include "ui/dialog_keys.h"
#include "ui/form_builder.h"
#include "ui/text_area.h"

namespace cohensf2::ui {

namespace {
Rect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

TTabel::TTabel(QWidget* owner)
    : QDialog(owner), TabelControls<Built>{}, SaveDialog1(std::make_unique<TSaveDialog>()) {
    // Sized and placed now; its font is measured when its controls are
    // built, at the first showing, so a start that never shows it skips that.
    (void)PrepareWindow(this, kTabelDescription);
    SaveDialog1->Filter = StoredText(kTabelSaveFilter);
    SaveDialog1->DefaultExt = StoredText(kTabelSaveDefaultExt);
}

void TTabel::CreateControls() {
    if (RichEdit1 != nullptr) return;
    BuildControls(this, kTabelDescription, kTabelControls, *this, TextHeightOf(font()));
    // Capped to a small screen, the window is narrower than its table: the
    // program chose that width, so the table's columns stay lined up.
    if (NarrowedByItsScreen(this, kTabelDescription)) KeepLinesWhole(RichEdit1);
    connect(Button1, &QPushButton::clicked, this,
            [this] { Application::Instance()->Activate(Button1, [this] { Button1Click(); }); });
}

TTabel::~TTabel() = default;

int TTabel::ShowModal() {
    // Already showing: its loop is running further down this stack, and a
    // second one would rebuild the table over the user's edits.
    if (isVisible()) return QDialog::Rejected;
    CreateControls();
    PlaceOnOwnersMonitor();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // Once per showing, from the showing itself: re-activation after a
    // dialog, an error box or a switch of programs never rebuilds.
    Application::Instance()->Guard([this] { FormActivate(); });
    const int result = exec();
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) owner->activateWindow();
    return result;
}

void TTabel::FormActivate() {
    // The table's text as it is saved; the editor's line break is LF.
    RichEdit1->setPlainText(QString::fromStdString(TableText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

std::string TTabel::TextForSaving() const {
    // Paragraph and line separators are the editor's line breaks.
    QString text = RichEdit1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return WithCrLfLineBreaks(text.toStdString());
}

void TTabel::Button1Click() {
    if (!SaveDialog1->Execute(this)) return;
    SaveTableFile(QFile::encodeName(SaveDialog1->FileName).toStdString(), TextForSaving());
}

void TTabel::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEscape(event) && !SwallowModifiedEnter(event)) QDialog::keyPressEvent(event);
}

void TTabel::PlaceOnOwnersMonitor() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) return;
    QScreen* target = owner->screen();
    QScreen* source = QGuiApplication::screenAt(frameGeometry().center());
    if (target == nullptr || source == nullptr || source == target) return;
    const Rect moved = MoveOntoMonitor(ToRect(frameGeometry()), ToRect(source->geometry()), ToRect(target->geometry()));
    move(moved.left, moved.top);
}

}  // namespace cohensf2::ui
