#pragma once
// A serial port on another machine, behind a serial port server that speaks
// Telnet with COM-PORT-OPTION (RFC 2217; ser2net, console servers), as an
// open comm port. Its thread reads the connection into the input queue and
// sends the send queue as the connection takes it, with the Telnet coding
// the server agreed to. Line settings, DTR, RTS and break go to the server
// as its commands; the settings' answers say what the port took; the
// server's modem lines and line errors come as a local port's do. A server
// that takes no serial control (a plain TCP port) is a plain link: its
// bytes pass as they are. A connection that ends is a device gone.

#include "platform/comm/comm.h"
#include "platform/comm/port_object.h"
#include "platform/comm/remote_connect.h"
#include "platform/comm/rfc2217.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace comm {

class RemotePort final : public PortObject {
public:
    // How long the open waits for the server's Telnet answer; one that
    // gives none by then is taken for a plain TCP port.
    static constexpr std::chrono::milliseconds NegotiateWait{1500};
    // How long an open waits after the Telnet answer for a server that
    // hangs up at once (its port in use).
    static constexpr std::chrono::milliseconds SettleWait{200};
    // How long a line setting waits for the server's answers.
    static constexpr std::chrono::milliseconds AnswerWait{1000};
    // How long an open asks again while the server still holds the port
    // for a connection of ours just closed.
    static constexpr std::chrono::milliseconds ReleaseWait{1500};

    // Connects to "rfc2217://host:port" and agrees on the options: the
    // port, or the failure (a name that is no such address, a host not
    // found, refusing or silent, a server that hangs up at once), with the
    // cause in words.
    static CommErrorInfo open(const QByteArray& name, std::shared_ptr<RemotePort>& port);
    ~RemotePort() override;
    void close() override;

    // Whether the server takes serial control; false for a plain link.
    bool control();

    // A plain link fails with ERROR_NOT_SUPPORTED, its text naming the
    // server ("lab:7001 offers no serial control; connected as a plain
    // link"), and passes bytes as they are all the same.
    CommErrorInfo setState(const DCB& dcb) override;
    CommErrorInfo escape(DWORD func) override;
    CommErrorInfo modemStatus(DWORD& status) override;
    // Queues the bytes and waits until the connection has taken them, up to
    // the write time-out.
    CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) override;

private:
    enum class Link { Deciding, Telnet, Plain };

    RemotePort(int fd, const RemoteAddress& address);
    RemotePort(const RemotePort&) = delete;
    // opened: it was a port in use, whose server may hold it a moment more.
    void close(bool opened);

    // remote_port_io.cpp: the connection seen from the port's thread.
    ssize_t readDevice(char* into, size_t room) override;
    void readFailed(ssize_t result, int error) override;
    void takeIn(const char* bytes, size_t count, bool purged) override; // holds mutex_
    size_t heldAside() override;                                        // holds mutex_
    void pumpOutput() override;                                         // holds mutex_
    bool nextOutput();                                                  // holds mutex_
    DWORD outputHeld() override;
    DWORD dataInFlight() override;          // holds mutex_
    bool pieceInFlight() override;          // holds mutex_
    bool outputHeldBack() override;         // holds mutex_
    bool purgeDevice(DWORD flags) override; // holds mutex_
    void changed() override;                // holds mutex_
    void hangUp(const QString& cause);
    void goneNow(const QString& cause); // holds mutex_
    // Waits for the options: a decided link, or the failure.
    CommErrorInfo negotiate();
    // Waits (releasing lock) until done or the time is up, the link gone or
    // the port closed.
    template <class Done>
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds time, Done done);
    CommErrorInfo plainLink() const;
    // Bytes the socket holds that the server has not taken yet.
    static DWORD socketQueued(int fd);

    const int fd_;
    const RemoteAddress address_;
    const QString where_; // host:port, for messages and the log

    // Under mutex_:
    std::condition_variable changed_; // the link decided, answers come, bytes sent, gone
    Link link_ = Link::Deciding;
    rfc2217::Client client_;
    QByteArray control_;        // Telnet commands and answers still to send
    QByteArray raw_;            // what came while deciding, as it came
    QByteArray decoded_;        // the same, as Telnet data
    bool silentServer_ = false; // it answered no line setting: waited for no more
    uint64_t aborts_ = 0;       // PURGE_TXABORT: a write that waits ends

    // After the send queue, the bytes on their way to the socket.
    QByteArray out_;        // for the socket: a command, or one coded piece of data
    qsizetype outSent_ = 0; // of out_
    DWORD outData_ = 0;     // the data bytes out_ carries
};

} // namespace comm
