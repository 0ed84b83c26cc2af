// Varnolt start-up: the application object, then the windows, then the loop.

#include "platform/widgets/application.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(865, 640);
    window.show();
    return app.exec();
}
