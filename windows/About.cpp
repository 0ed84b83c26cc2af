/*
 * Builds the About window from child widgets at fixed pixel positions, with no layout. The
 * constructor creates everything, and the Ok button leads to Button1Click, which closes the
 * window. The order of creation is also the stacking order, so moving a label's creation can
 * change what covers what.
 */
#include "windows/About.h"
#include "platform/widgets/design_font.h"

#include "platform/base/dialogs.h"
#include "windows/about_picture.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The parent owns the label and deletes it, so callers only keep the pointer.
QLabel* label(QWidget* parent, const QString& text, QRect geometry, const QFont& font) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(font);
    return l;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Varnolt - About"));
    setFont(DesignFont("MS Sans Serif", 11));
    resize(629, 417);
    // Without a position of its own, Qt would choose one when the dialog is shown.
    move(262, 234);

    const QFont name = DesignFont("Terminal", 43);
    const QFont body = DesignFont("Arial", 16, true);

    // Created in this order, so the black name covers the light one and
    // leaves a light edge below and to the right of it.
    Label6 = label(this, QStringLiteral("Varnolt"), {204, 28, 390, 40}, name);
    // palette() gives a copy's worth of colours to change; the label takes them only through
    // setPalette.
    QPalette light = Label6->palette();
    light.setColor(QPalette::WindowText, palette().color(QPalette::Base));
    Label6->setPalette(light);
    Image1 = new QLabel(this);
    // The frame is smaller than the 192 x 365 picture. With a label's default alignment, left and
    // vertically centred, 23 columns are cut at the right and 6 rows each at top and bottom.
    Image1->setGeometry(16, 16, 169, 353);
    Image1->setPixmap(AboutPicture());
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Label1 = label(this, QStringLiteral("Varnolt"), {200, 24, 390, 40}, name);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);

    Label2 = label(this, QStringLiteral("A sensible RS232/TCPIP terminal for engineers."),
                   {208, 88, 359, 19}, body);
    Label7 = label(this, QStringLiteral("Version 1.000 - "), {208, 120, 116, 19}, body);
    Label8 = label(this, QStringLiteral("22nd February 2007"), {328, 120, 151, 19}, body);
    Label3 = label(this, QStringLiteral("Version 1.009 - "), {208, 144, 116, 19}, body);
    Label5 = label(this, QStringLiteral("13th March 2007"), {328, 144, 124, 19}, body);
    Label4 = label(this, QStringLiteral("Written and made by the Varnolt team"),
                   {328, 168, 246, 19}, body);

    // Has no font set here, so it takes the dialog's.
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setGeometry(520, 344, 75, 25);
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm2::Button1Click));
}

void TForm2::Button1Click() {
    // Closing a dialog rejects it, so ShowModal returns QDialog::Rejected after Ok as well.
    close();
}
