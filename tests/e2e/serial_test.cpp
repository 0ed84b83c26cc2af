// The program on a serial port: COM1 mapped in the settings file to one end
// of a pty pair, the test at the other end as the device.

#include "tests/e2e/end_to_end.h"
#include "tests/e2e/socat_pty_pair.h"

using Serial = EndToEnd;

TEST_F(Serial, ConnectsToTheMappedPortSendsReceivesAndDisconnects) {
    SocatPtyPair line(folder.aside(QString()));
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    const QStringList ports{"[Ports]", "COM1=" + line.programSide()};
    ASSERT_TRUE(folder.write("varnolt.ini", CrLfLines(ports)));

    start();
    ASSERT_TRUE(varnolt->started());
    // The dialog's defaults: COM1 at 9600 baud, no parity, 8 data bits, 1 stop bit.
    ASSERT_TRUE(varnolt->connectShown());
    ASSERT_TRUE(varnolt->waitCaption("Varnolt - [COM1 9600,N,8,1]"))
        << varnolt->caption().toStdString();

    ASSERT_TRUE(varnolt->setSendText("xyz") && varnolt->pressEnter());
    ASSERT_TRUE(line.waitReceived("xyz"));
    ASSERT_TRUE(varnolt->setSendText("$01$FF#000") && varnolt->clickSendSpecial());
    ASSERT_TRUE(line.waitReceived(QByteArray("xyz\x01\xFF\x00", 6)));
    // The device answers what it got, so the order in the view is settled.
    ASSERT_TRUE(line.send("abc\r"));
    captureContaining("REMOTE >abc");

    ASSERT_TRUE(varnolt->disconnect());
    ASSERT_TRUE(varnolt->waitCaption("Varnolt")) << varnolt->caption().toStdString();
    const QByteArray capture = captureContaining("Disonnect");
    EXPECT_TRUE(LinesMatch(capture, {
                                        "[{T}] COMMAND>Connect COM1 9600,N,8,1",
                                        "[{T}] LOCAL  >xyz",
                                        "[{T}] LOCAL^ >$01$FF#000",
                                        "[{T}] REMOTE >abc",
                                        "[{T}] COMMAND>Disonnect {DATE}",
                                        " ",
                                    }));

    ASSERT_EQ(varnolt->exit(), 0);
    // The port mapping stays; the dialog's settings and the keys follow it.
    EXPECT_EQ(folder.read("varnolt.ini"), CrLfLines(ports + Settings()));
    EXPECT_EQ(folder.read("History.txt"), "xyz\r\n$01$FF#000\r\n");
}
