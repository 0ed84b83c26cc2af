// Recordings of real devices replayed by the far end of a serial line, with
// each line-end choice and colours on and off as the settings file keeps
// them: the saved terminal data holds every received line as it should.

#include "tests/e2e/end_to_end.h"
#include "tests/e2e/socat_pty_pair.h"
#include "tests/support/device_output.h"

#include <QThread>

using DeviceOutputReplay = EndToEnd;

TEST_F(DeviceOutputReplay, EveryRecordingShowsLineByLineWithEachChoice) {
    // All of them one after another, a line end between, then a line in
    // progress that tells when everything has been shown.
    QByteArray bytes;
    for (const QString& name : DeviceOutputNames()) {
        const QByteArray recording = DeviceOutput(name);
        ASSERT_FALSE(recording.isEmpty()) << name.toStdString();
        bytes += recording + "\r\n";
    }
    const QByteArray last = "end of the replay";
    bytes += last;

    const struct {
        const char* lineEnd;
        bool colours;
    } choices[] = {{"CR", false}, {"CR", true},   {"LF", false},
                   {"LF", true},  {"Any", false}, {"Any", true}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(std::string("LineEnd=") + choice.lineEnd +
                     ", AnsiColours=" + (choice.colours ? "1" : "0"));
        SocatPtyPair line(folder.aside(QString()));
        ASSERT_TRUE(line.ok()) << line.error().toStdString();
        ASSERT_TRUE(folder.write("varnolt.ini",
                                 CrLfLines({"[Ports]", "COM1=" + line.programSide(), "[View]",
                                            QStringLiteral("LineEnd=") + choice.lineEnd,
                                            choice.colours ? "AnsiColours=1" : "AnsiColours=0"})));
        start();
        ASSERT_TRUE(varnolt->started());
        ASSERT_TRUE(varnolt->connectShown());
        ASSERT_TRUE(varnolt->waitCaption("Varnolt - [COM1 9600,N,8,1]"));
        // In pieces a few ticks apart: sequences and CR LF pairs get cut.
        for (qsizetype at = 0; at < bytes.size(); at += 701) {
            ASSERT_TRUE(line.send(bytes.mid(at, 701)));
            QThread::msleep(30);
        }
        const QByteArray capture = captureContaining(last);
        const QList<QByteArray> shown = CapturedLines(capture);
        const QList<QByteArray> expected = ExpectedLines(bytes, choice.lineEnd, choice.colours);
        // A line longer than the view holds (256 characters, its 19 of stamp
        // and tag included) is split where the ticks fell.
        bool longer = false;
        for (const QByteArray& text : expected)
            longer = longer || 19 + text.size() >= 256;
        if (longer)
            EXPECT_EQ(shown.join(), expected.join());
        else
            EXPECT_EQ(shown, expected);
        ASSERT_EQ(varnolt->exit(), 0);
    }
}
