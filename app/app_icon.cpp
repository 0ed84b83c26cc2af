#include "app/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

QIcon VarnoltIcon() {
    // Drawn once per size from the picture, so the program needs no image
    // plug-in to show it.
    QSvgRenderer picture(QStringLiteral(":/varnolt/varnolt.svg"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
