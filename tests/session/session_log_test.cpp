// The developer log "varnolt.session": silent unless switched on; when on,
// it records opens, closes, link events and failures with their causes.

#include "session/session_log.h"
#include "tests/session/session_fixture.h"
#include "tests/support/log_capture.h"

#include <QTcpServer>

namespace {

TEST_F(SessionTest, TheLogIsOffByDefault) {
    EXPECT_FALSE(lcSession().isDebugEnabled());
}

TEST_F(SessionTest, TheLogRecordsOpensClosesEventsAndFailuresWithTheirCauses) {
    LogCapture log(QStringLiteral("varnolt.session"));
    session.Open(serverRequest("0"));
    TConnectionRequest bad;
    bad.page = 0;
    bad.portText = "abc";
    session.Open(bad);
    // The holder binds a port on all addresses and keeps it to the end of the test, so the
    // session's listen on the same port has to fail.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    session.Open(serverRequest(QByteArray::number(holder.serverPort())));
    session.Close();

    const QString all = log.lines().join('\n');
    // Two server opens were asked for; the one on the held port may add neither a second line here
    // nor a second listening event.
    EXPECT_EQ(log.linesWith({"opened TCP server on port"}).size(), 1) << all.toStdString();
    EXPECT_EQ(log.linesWith({"link event: listening"}).size(), 1) << all.toStdString();
    EXPECT_EQ(log.linesWith({"open RS232 failed", "'abc' is not a valid integer value"}).size(), 1)
        << all.toStdString();
    const QStringList listen = log.linesWith({"cannot listen on port"});
    ASSERT_EQ(listen.size(), 1) << all.toStdString();
    EXPECT_TRUE(listen[0].contains(session.ControlSocket()->ErrorCause().text))
        << all.toStdString();
    // Any string contains the empty one, so without this check an empty cause would let the
    // comparison above pass.
    EXPECT_FALSE(session.ControlSocket()->ErrorCause().text.isEmpty());
    // One line is expected although two server opens came before.
    EXPECT_EQ(log.linesWith({"close: TCP server"}).size(), 1) << all.toStdString();
}

} // namespace
