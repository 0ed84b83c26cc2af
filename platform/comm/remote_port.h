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

#include "platform/base/byte_ring.h"
#include "platform/comm/comm.h"
#include "platform/comm/port_object.h"
#include "platform/comm/remote_connect.h"
#include "platform/comm/rfc2217.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
    // The input queue, as a tty's: it starts at 64 KiB and grows while a
    // flood outruns the reader, up to CommInQueueLimit.
    static constexpr size_t QueueStart = 64 * 1024;

    // Connects to "rfc2217://host:port" and agrees on the options: the
    // port, or the failure (a name that is no such address, a host not
    // found, refusing or silent, a server that hangs up at once), with the
    // cause in words.
    static CommErrorInfo open(const QByteArray& name, std::shared_ptr<RemotePort>& port);
    ~RemotePort() override;
    void close() override;

    // Whether the server takes serial control; false for a plain link.
    bool control();

    void setupQueue(DWORD inQueue) override;
    // A plain link fails with ERROR_NOT_SUPPORTED, its text naming the
    // server ("lab:7001 offers no serial control; connected as a plain
    // link"), and passes bytes as they are all the same.
    CommErrorInfo setState(const DCB& dcb) override;
    void setTimeouts(const COMMTIMEOUTS& timeouts) override;
    CommErrorInfo escape(DWORD func) override;
    void purge(DWORD flags) override;
    void clearError(DWORD* errors, COMSTAT* stat) override;
    CommErrorInfo modemStatus(DWORD& status) override;
    void setMask(DWORD mask) override;
    DWORD waitEvent(DWORD* mask, OVERLAPPED* overlapped,
                    const std::shared_ptr<Event>& event) override;
    void cancelWait(const Event* event) override;
    bool waitOutstanding() override;
    bool gone() override;
    CommErrorInfo read(void* buffer, DWORD count, DWORD& done) override;
    CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) override;
    CommErrorInfo queueWrite(const void* buffer, DWORD count, DWORD& queued) override;
    CommSendLoss takeSendLoss() override;

private:
    enum class Link { Deciding, Telnet, Plain };

    RemotePort(int fd, const RemoteAddress& address);
    RemotePort(const RemotePort&) = delete;
    // opened: it was a port in use, whose server may hold it a moment more.
    void close(bool opened);

    // remote_port_io.cpp: the thread, the connection, the events.
    CommErrorInfo startIo();
    void stopIo();
    void ioLoop();
    void pumpInput(bool hungUp);
    // Bytes from the connection; purged: a purge came while they were read.
    void takeIn(const char* bytes, size_t count, bool purged); // holds mutex_
    void pumpOutput();                                         // holds mutex_
    bool nextOutput();                                         // holds mutex_
    void hangUp(const QString& cause);
    void goneNow(const QString& cause); // holds mutex_
    void checkOutputDrained();
    void afterWrite();              // holds mutex_
    void watchOutput(bool blocked); // holds mutex_
    int sendWaitMs();               // holds mutex_
    DWORD stallMs() const;          // holds mutex_
    void dropSend(DWORD& lost);     // holds mutex_
    void wakeIo();
    void raise(DWORD events);                 // holds mutex_
    void endWait(DWORD events, DWORD status); // holds mutex_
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
    int epoll_ = -1;
    int wakeFd_ = -1;
    std::thread io_;

    std::mutex mutex_;                // everything below
    std::condition_variable changed_; // the link decided, answers come, bytes sent, gone
    bool closed_ = false;
    bool stopping_ = false;
    bool gone_ = false;
    QString goneCause_;

    Link link_ = Link::Deciding;
    rfc2217::Client client_;
    QByteArray control_;        // Telnet commands and answers still to send
    QByteArray raw_;            // what came while deciding, as it came
    QByteArray decoded_;        // the same, as Telnet data
    bool silentServer_ = false; // it answered no line setting: waited for no more

    TByteRing queue_; // the input queue
    bool paused_ = false;
    uint64_t purges_ = 0;

    DWORD mask_ = 0;
    DWORD pendingEvents_ = 0;
    struct Wait {
        DWORD* mask = nullptr;
        OVERLAPPED* overlapped = nullptr;
        std::shared_ptr<Event> event;
    } wait_;

    DWORD errors_ = 0;
    bool countParity_ = false;
    bool outputFlow_ = false;

    COMMTIMEOUTS timeouts_{};
    uint64_t aborts_ = 0;        // PURGE_TXABORT: a write that waits ends
    bool outputPending_ = false; // sent, not yet taken by the server
    int drainPollMs_ = 1;

    // The send queue, as a tty's: what the thread still has to send, in
    // pieces as handed over; then the bytes on their way to the socket.
    struct Pending {
        QByteArray bytes;
        qsizetype sent = 0;
    };
    std::deque<Pending> sendQueue_;
    DWORD sendQueued_ = 0;
    std::chrono::steady_clock::time_point sendSince_;
    CommSendLoss sendLoss_;
    QByteArray out_;        // for the socket: a command, or one coded piece of data
    qsizetype outSent_ = 0; // of out_
    DWORD outData_ = 0;     // the data bytes out_ carries
    bool outputWatched_ = false;
};

} // namespace comm
