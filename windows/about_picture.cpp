/*
 * Paints the picture from back to front into a transparent pixmap: panel, connector, bit trace,
 * cable end. Pen and brush stay set from one shape to the next, so each step sets what it needs
 * first.
 */
#include "windows/about_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap AboutPicture() {
    QPixmap picture(192, 365);
    // A new pixmap's content is undefined until it is filled.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    // A tall panel in steel blue.
    QLinearGradient steel(0, 0, 0, 365);
    steel.setColorAt(0, QColor(48, 86, 128));
    steel.setColorAt(1, QColor(16, 32, 56));
    p.setBrush(steel);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 160, 345), 14, 14);

    // A nine-pin connector shell with its pins.
    QPainterPath shell;
    shell.moveTo(30, 60);
    shell.lineTo(138, 60);
    shell.lineTo(126, 120);
    shell.lineTo(42, 120);
    shell.closeSubpath();
    p.setBrush(QColor(200, 204, 210));
    p.setPen(QPen(QColor(90, 96, 104), 3));
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(212, 175, 55));
    // Five pins at x 48 to 120, then four at 57 to 111, each midway between two above.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(48 + i * 18, 78), 5, 5);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(57 + i * 18, 102), 5, 5);

    // A trace of bits running down from it: start bit, data, stop bit.
    const int bits[] = {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    QPainterPath trace;
    double y = 140;
    // Starting at the first bit's level makes the first sideways stroke zero long.
    double x = bits[0] ? 110 : 58;
    trace.moveTo(x, y);
    // Sixteen bits of 12 pixels take y from 140 to 332, just above the cable end at 336.
    for (int bit : bits) {
        const double nx = bit ? 110 : 58;
        trace.lineTo(nx, y);
        y += 12;
        trace.lineTo(nx, y);
    }
    // Otherwise the pins' brush would fill the open path.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 230, 140), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(trace);

    // A cable end.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 64));
    p.drawRoundedRect(QRectF(70, 336, 28, 24), 4, 4);
    return picture;
}
