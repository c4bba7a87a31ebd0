// Draws lumo's images: the radar logo, the desktop icon at each theme size, and the fallback
// "search" and "document create" icons.
#include <cmath>
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The sizes of the hicolor icon theme that desktops ask for.
constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

QImage newCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    return image;
}

// The logo in its own 370 × 370 square.
void paintLogoTile(QPainter& p) {
    const QRectF tile(0, 0, 370, 370);
    QLinearGradient green(tile.topLeft(), tile.bottomRight());
    green.setColorAt(0, QColor(0x3c, 0xc4, 0x6e));
    green.setColorAt(1, QColor(0x1e, 0x8f, 0x4e));
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawRoundedRect(tile, 78, 78);

    const QPointF centre = tile.center();
    const QColor white(255, 255, 255);
    const double outer = 120;

    // Sweep: a fading wedge behind the hand.
    QConicalGradient wedge(centre, 45);
    wedge.setColorAt(0.0, QColor(255, 255, 255, 150));
    wedge.setColorAt(0.18, QColor(255, 255, 255, 0));
    wedge.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(wedge);
    p.drawEllipse(centre, outer, outer);

    p.setBrush(Qt::NoBrush);
    for (const double radius : {outer, outer * 2 / 3, outer / 3}) {
        p.setPen(QPen(white, radius == outer ? 9 : 7));
        p.drawEllipse(centre, radius, radius);
    }

    p.setPen(QPen(white, 6, Qt::SolidLine, Qt::RoundCap));
    for (int tick = 0; tick < 12; ++tick) {
        const double angle = tick * kPi / 6;
        const QPointF direction(std::cos(angle), std::sin(angle));
        p.drawLine(centre + direction * (outer - 16), centre + direction * (outer + 8));
    }

    p.setPen(QPen(white, 10, Qt::SolidLine, Qt::RoundCap));
    const double handAngle = -kPi / 4;
    p.drawLine(centre, centre + QPointF(std::cos(handAngle), std::sin(handAngle)) * outer);

    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawEllipse(centre, 13, 13);
    for (int dot = 0; dot < 36; ++dot) {
        const double angle = dot * kPi / 18;
        p.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * (outer + 34), 5, 5);
    }
    p.drawEllipse(centre + QPointF(52, 30), 11, 11);  // a blip
}

void paintLogo(QPainter& p, const QRectF& tile) {
    p.save();
    p.translate(tile.topLeft());
    p.scale(tile.width() / 370, tile.height() / 370);
    paintLogoTile(p);
    p.restore();
}

QImage drawLogo() {
    QImage image = newCanvas(400, 370);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintLogo(p, QRectF(15, 0, 370, 370));
    return image;
}

// The desktop's icon: the same tile, square, at each size of the icon theme.
QImage drawAppIcon(int size) {
    QImage image = newCanvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double margin = size / 32.0;
    paintLogo(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return image;
}

QImage drawSearch() {
    QImage image = newCanvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(26, 26), 16, 16);
    p.drawLine(QPointF(38, 38), QPointF(56, 56));
    return image;
}

QImage drawDocumentCreate() {
    QImage image = newCanvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x44, 0x44, 0x44);
    QPainterPath page;
    page.moveTo(10, 6);
    page.lineTo(34, 6);
    page.lineTo(46, 18);
    page.lineTo(46, 30);
    page.moveTo(30, 58);
    page.lineTo(10, 58);
    page.lineTo(10, 6);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(page);
    p.drawLine(QPointF(18, 24), QPointF(34, 24));
    p.drawLine(QPointF(18, 34), QPointF(30, 34));
    // Pencil across the lower right corner.
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(56, 30), QPointF(36, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({QPointF(33, 47), QPointF(39, 53), QPointF(30, 57)}));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Raster painting needs no application object, and so no display.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = drawLogo().save(out.filePath("logo.png")) && drawSearch().save(out.filePath("search.png")) &&
              drawDocumentCreate().save(out.filePath("document-create.png"));
    for (const int size : kAppIconSizes) {
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        ok = ok && out.mkpath(dir) && drawAppIcon(size).save(out.filePath(dir + "/app.lumo.lumo.png"));
    }
    if (!ok) {
        std::fprintf(stderr, "drawicons: cannot write to %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    return 0;
}
