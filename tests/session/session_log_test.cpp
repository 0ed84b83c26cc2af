// The developer log "varnolt.session": silent unless switched on; when on,
// it records opens, closes, link events and failures with their causes.

#include "session/session_log.h"
#include "tests/session/session_fixture.h"

#include <QStringList>

namespace {

QStringList* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (captured && QByteArray(context.category) == "varnolt.session") captured->append(message);
}

class SessionLog : public SessionTest {
protected:
    SessionLog() {
        captured = &lines;
        previous = qInstallMessageHandler(capture);
    }
    ~SessionLog() override {
        qInstallMessageHandler(previous);
        captured = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

TEST_F(SessionLog, IsOffByDefault) {
    EXPECT_FALSE(lcSession().isInfoEnabled());
    EXPECT_FALSE(lcSession().isDebugEnabled());
    session.Open(serverRequest("0"));
    session.Close();
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(SessionLog, RecordsOpenCloseEventsAndFailuresWhenSwitchedOn) {
    QLoggingCategory::setFilterRules(QStringLiteral("varnolt.session=true"));
    session.Open(serverRequest("0"));
    TConnectionRequest bad;
    bad.page = 0;
    bad.portText = "abc";
    session.Open(bad);
    session.Close();
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains("opened TCP server on port")) << all.toStdString();
    EXPECT_TRUE(all.contains("link event: listening")) << all.toStdString();
    EXPECT_TRUE(all.contains("open RS232 failed: \"'abc' is not a valid integer value\""))
        << all.toStdString();
    EXPECT_TRUE(all.contains("close:")) << all.toStdString();
}

} // namespace
