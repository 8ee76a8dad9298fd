// Draws the desktop icons from the program's own icon picture (MAINICON):
// a scalable SVG, one square per pixel, and PNGs at the hicolor sizes,
// painted from the same squares.
// Usage: icon_export OUTPUT-DIR   -> cohensf2.svg, cohensf2-<size>.png
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

#include "ui/resources/MAINICON.xpm"

namespace {

struct Run {
    int x, y, length;
    QRgb colour;
};

// Horizontal runs of one opaque colour.
QList<Run> Runs(const QImage& image) {
    QList<Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            const QRgb c = image.pixel(x, y);
            int end = x + 1;
            while (end < image.width() && image.pixel(end, y) == c) ++end;
            if (qAlpha(c) != 0) runs.append({x, y, end - x, c});
            x = end;
        }
    }
    return runs;
}

bool WriteSvg(const QImage& image, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\"" << image.height()
        << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height() << "\" shape-rendering=\"crispEdges\">\n"
        << "  <title>cohensf2</title>\n";
    for (const Run& r : Runs(image)) {
        out << "  <rect x=\"" << r.x << "\" y=\"" << r.y << "\" width=\"" << r.length << "\" height=\"1\" fill=\""
            << QColor(r.colour).name() << "\"/>\n";
    }
    out << "</svg>\n";
    return out.status() == QTextStream::Ok && file.flush();
}

bool WritePng(const QImage& image, int size, const QString& path) {
    QImage png(size, size, QImage::Format_ARGB32_Premultiplied);
    png.fill(Qt::transparent);
    QPainter painter(&png);
    painter.scale(double(size) / image.width(), double(size) / image.height());
    painter.setPen(Qt::NoPen);
    for (const Run& r : Runs(image)) painter.fillRect(QRectF(r.x, r.y, r.length, 1), QColor(r.colour));
    painter.end();
    return png.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_export OUTPUT-DIR\n");
        return 2;
    }
    const QImage image(MAINICON);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (image.isNull() || !dir.mkpath(QStringLiteral("."))) return 1;
    bool ok = WriteSvg(image, dir.filePath(QStringLiteral("cohensf2.svg")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        ok = WritePng(image, size, dir.filePath(QStringLiteral("cohensf2-%1.png").arg(size))) && ok;
    }
    return ok ? 0 : 1;
}
