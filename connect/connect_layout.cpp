// TConnect: the dialog's controls, placed as designed (pixels at 96 dpi).

#include "connect/ConnectForm.h"
#include "platform/widgets/design_font.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

QLabel* label(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QComboBox* list(QWidget* parent, int y, const QStringList& items, bool editable = false) {
    auto* c = new QComboBox(parent);
    c->setGeometry(88, y, 145, 21);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QLineEdit* edit(QWidget* parent, int x, int y, int width, const char* text = "") {
    auto* e = new QLineEdit(QString::fromLatin1(text), parent);
    e->setGeometry(x, y, width, 21);
    return e;
}

} // namespace

void TConnect::buildControls() {
    setWindowTitle(QStringLiteral("Varnolt - Connection Settings"));
    setFont(DesignFont("MS Sans Serif", 11));
    setFixedSize(372, 315);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8, 354, 257);
    // A page brought up, by a click on its tab or from the keyboard
    // (Ctrl+Tab, the arrows on the tabs), is the page shown and the one
    // Connect uses, also after a stored page number showed none. A click on
    // the tab already current changes no index, so it counts on its own.
    connect(PageControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) SetPageIndex(index);
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0) SetPageIndex(index);
    });

    auto* rs232 = new QWidget;
    GroupBox1 = new QGroupBox(QStringLiteral("Port Settings"), rs232);
    GroupBox1->setGeometry(8, 4, 329, 217);
    label(GroupBox1, "Port", 16, 28);
    PortEdit = edit(GroupBox1, 88, 24, 49, "1");
    // Beside the number, in the room the design leaves there.
    DeviceCombo = new QComboBox(GroupBox1);
    DeviceCombo->setGeometry(144, 24, 176, 21);
    label(GroupBox1, "Baud", 16, 60);
    // The design's rates, then the high ones that USB adapters and boot
    // loaders use; any other rate can be typed.
    BaudCombo = list(GroupBox1, 56,
                     {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "56700",
                      "115200", "230400", "460800", "921600", "1000000", "2000000", "3000000"},
                     true);
    label(GroupBox1, "Parity", 16, 92);
    ParityCombo = list(GroupBox1, 88, {"None", "Odd", "Even", "Mark", "Space"});
    label(GroupBox1, "Data Bits", 16, 124);
    DataBitsCombo = list(GroupBox1, 120, {"7", "8"});
    label(GroupBox1, "Stop Bits", 16, 156);
    StopBitsCombo = list(GroupBox1, 152, {"1", "2"});
    label(GroupBox1, "Flow Control", 16, 188);
    FlowCombo = list(GroupBox1, 184, {"None", "RTS-CTS", "DTR-DSR", "XON-XOFF"});
    PageControl1->addTab(rs232, QStringLiteral("RS232"));

    auto* tcp = new QWidget;
    ClientRadio = new QRadioButton(QStringLiteral("Connect to server"), tcp);
    ClientRadio->setGeometry(16, 16, std::max(113, ClientRadio->sizeHint().width()), 17);
    ClientRadio->setChecked(true);
    label(tcp, "Address", 34, 40);
    ClientAddressEdit = edit(tcp, 88, 38, 145);
    label(tcp, "Port", 34, 72);
    ClientPortEdit = edit(tcp, 88, 70, 57);
    ServerRadio = new QRadioButton(QStringLiteral("Be a server"), tcp);
    ServerRadio->setGeometry(16, 104, std::max(113, ServerRadio->sizeHint().width()), 17);
    const QLabel* listenLabel = label(tcp, "Listen for connections on port", 34, 128);
    // Beside its label, also where the label's font runs wider than designed.
    ServerPortEdit = edit(tcp, std::max(184, listenLabel->geometry().right() + 6), 126, 49, "0");
    Label10 = label(tcp, "Remember to check Firewall settings!", 16, 168);
    PageControl1->addTab(tcp, QStringLiteral("TCP/IP"));

    auto button = [this](const char* caption, int x) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setGeometry(x, 280, 75, 25);
        return b;
    };
    Button3 = button("Defaults", 112);
    Button2 = button("Connect", 200);
    Button1 = button("&Cancel", 288);
    Button2->setDefault(true);
    Button1->setAutoDefault(false);
    Button3->setAutoDefault(false);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, PageControl1);
    setTabOrder(PortEdit, DeviceCombo);
    setTabOrder(DeviceCombo, BaudCombo);
    setTabOrder(BaudCombo, DataBitsCombo);
    setTabOrder(DataBitsCombo, StopBitsCombo);
    setTabOrder(StopBitsCombo, ParityCombo);
    setTabOrder(ParityCombo, FlowCombo);
    setTabOrder(ServerRadio, ServerPortEdit);
    setTabOrder(ServerPortEdit, ClientRadio);
    setTabOrder(ClientRadio, ClientAddressEdit);
    setTabOrder(ClientAddressEdit, ClientPortEdit);
}

int TConnect::PageIndex() const {
    return noPage_ ? -1 : PageControl1->currentIndex();
}

void TConnect::SetPageIndex(int index) {
    noPage_ = index != 0 && index != 1;
    if (!noPage_) PageControl1->setCurrentIndex(index);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->widget(i)->setVisible(!noPage_ && i == index);
}

void TConnect::SetClientChosen(bool client) {
    // Not the client is the server: the two exclude each other, and Connect
    // takes the server's branch whenever the client is not chosen.
    (client ? ClientRadio : ServerRadio)->setChecked(true);
}
