// The like-for-like yardstick: a bare Qt 6 program that shows one window
// with the kinds of widgets the main window shows (three raised panels,
// three labels, an edit box, two buttons), and keeps a second, hidden
// window, as the program keeps its table window. No fonts chosen, no
// scaling, no handlers: only what Qt itself costs for such a window.
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog window;
    window.setWindowTitle(QStringLiteral("Like"));
    auto* bands = new QVBoxLayout(&window);
    auto panel = [&] {
        auto* p = new QFrame(&window);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        bands->addWidget(p);
        return p;
    };
    QFrame* top = panel();
    new QLabel(QStringLiteral("Cohen's  f^2 = eta_squared / ( 1 - eta_squared )"), top);
    QFrame* middle = panel();
    (new QLabel(QStringLiteral("Indtast  eta_squared  "), middle))->move(16, 16);
    (new QLineEdit(middle))->move(160, 16);
    QFrame* bottom = panel();
    (new QPushButton(QStringLiteral("Beregn f^2"), bottom))->move(16, 16);
    (new QLabel(QStringLiteral(" f^2 =  "), bottom))->move(140, 18);
    (new QPushButton(QStringLiteral("Lav tabel"), bottom))->move(16, 50);
    window.resize(390, 255);
    QDialog hidden(&window);
    window.show();
    return app.exec();
}
