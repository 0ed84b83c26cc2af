#pragma once
// TLinkSession: the link in use and the connection state the windows show.
// It owns the serial component and the TCP/IP link for the whole run, opens
// one of them from a connection request, takes what arrived for each receive
// tick, transmits and counts. It is the user data of the link's callbacks;
// link reports come out as signals, synchronously, from inside the call that
// caused them (ConnectTo and Listen report before Open has set the mode).
// Everything runs on the GUI thread.

#include "net/Socket.h"
#include "platform/base/byte_ring.h"
#include "session/connection_mode.h"
#include "session/connection_request.h"
#include "session/link_tap.h"
#include "session/send_loss.h"
#include "session/status_facts.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

class QTimer;
class TSerial32;

enum class TOpenResult {
    Opened,        // the link is open (serial) or set up (TCP); the mode is set
    NoPage,        // no page shown: the links were closed, nothing more
    BadParameters, // a serial setting failed (a text no number, a rate below 1, the port)
    PortNotOpened, // the serial port did not open; Serial()->Port() names it
    NoSuchPort,    // a port number outside 1 to 9 (COM1 to COM9): nothing was set
};

class TLinkSession : public QObject {
    Q_OBJECT

public:
    static constexpr int32_t RxRingSize = 1000000;

    explicit TLinkSession(QObject* parent = nullptr);
    ~TLinkSession() override; // closes the link

    // The window's name, as a serial port it holds names it to another
    // window of the program that asks for the port.
    void SetOwnerName(std::function<QString()> Name) { FOwnerName = std::move(Name); }

    TConnectionMode ConnectionMode() const { return FConnectionMode; }
    TSerial32* Serial() const { return FSerial; }
    TControlSocket* ControlSocket() const { return FControlSocket.get(); }
    // From the request at the last serial connect attempt; the typed rate,
    // whether or not the port took it.
    int32_t BaudRate() const { return FBaudRate; }
    // From the request at the last TCP client connect, as typed.
    const QByteArray& TCPAddress() const { return FTCPAddress; }
    const QByteArray& TCPPort() const { return FTCPPort; }
    // Since the last ResetCounters; they wrap past the largest value.
    int32_t RxCount() const { return FRxCount; }
    int32_t TxCount() const { return FTxCount; }
    int32_t ErrorCount() const { return FErrorCount; }
    // TCP bytes not yet taken; at most RxRingSize - 1 wait.
    const TByteRing& RxRing() const { return FRxRing; }

    // The Connect button: mode cmNone, both links closed (the link may report
    // leDisconnected meanwhile), then the request's link opened and the mode
    // set. A TCP port text that is no number throws EConvertError with
    // nothing opened; a server that cannot listen still counts as opened.
    TOpenResult Open(const TConnectionRequest& Request);
    // Disconnect: both links closed (a TCP link may report leDisconnected
    // with the mode still set), then mode cmNone.
    void Close();

    // What waits on the link in use, at most Limit bytes, added to RxCount:
    // from the serial driver's queue (a byte that does not come reads as 0)
    // or the ring. What is left waits there, holding the sender back as
    // before. Empty without a link. The link reads on after the tick, never
    // inside it.
    QByteArray TakeReceived(int32_t Limit = RxRingSize);
    // Sends over the link in use and adds the length to TxCount, sent or
    // not. TCP: in one piece; false when the TCP/IP link had no peer
    // connected to take it: nothing was sent. Serial: handed to the port's
    // send queue, which sends it as the device takes it. When the queue is
    // full this waits for room, serving events (SendWaits says so), until
    // the port took it all, or lost it to a device that took nothing for its
    // time-out (SendLost says so), or closed. A send made while another
    // waits goes after it, unless more than SendHeldLimit bytes would then
    // wait behind that one: then it is refused (SendLost, the queue full).
    bool TransmitText(const QByteArray& Text);
    static constexpr qsizetype SendHeldLimit = 64 * 1024; // as much as the port's queue
    // Before a close: what the serial port still has to send is sent first,
    // for at most the port's time-out (TSerial32::SendTimeoutMs), serving
    // events; what it could not send is said (SendLost) and discarded. Open
    // and Close do this themselves; Disconnect calls it first to have the
    // line said before its own.
    void FinishSending();
    // After a successful connect: counters to 0, the ring emptied.
    void ResetCounters();

    // A tap that takes (Takes) or watches what the link receives, until it
    // is set back to none; at most one. A taking tap gets at once what
    // waits for the tick, then every byte as it arrives: TCP bytes from the
    // link's receive callback, serial bytes at the port's receive event
    // (and at the tick, should an event not come). A watching tap sees them
    // as they arrive too, and the tick still takes them for the view.
    // Received bytes count in RxCount either way. Close, a connect, a lost serial device and
    // the TCP link's disconnect report call its LinkGone.
    void SetTap(TLinkTap* Tap, bool Takes);
    TLinkTap* Tap() const { return FTap; }

    // What the serial port did not take at the last connect or return, and
    // what it holds instead: "COM3 refused 7 data bits; in effect 19200
    // baud, 8 data bits, no parity, 1 stop bit"; for a remote port whose
    // server takes no settings, "lab:7001 offers no serial control;
    // connected as a plain link". Empty when it took all.
    const QString& LineRefused() const { return FLineRefused; }

    // DTR and RTS of the serial port where its flow control leaves them to
    // the user: set at once and remembered for the port (line_choice.h);
    // each connect to a port starts with what was remembered for it.
    void SetDtr(bool Raised);
    void SetRts(bool Raised);

    // A serial device that goes away while connected (unplugged) is noticed
    // within a second: what it sent before is kept for the next receive
    // tick, the port is closed, the mode is cmNone and SerialLost says so.
    // While reconnecting is on (the default), the same port is tried again
    // every WatchMs with the same settings, and SerialReturned says when it
    // is open again. Connect and Disconnect end the waiting.
    static constexpr int WatchMs = 250;
    bool Reconnect() const { return FReconnect; }
    void SetReconnect(bool Value);
    // The port that went away and is waited for (or was, with reconnecting
    // off); 0 when none.
    int LostPort() const { return FLostPort; }
    // Counts the serial port's status reads that found line errors since the
    // last count, once each: a receive event and every look of the receive
    // tick count them, so none is lost to a later read that found none.
    void CountLineError();

    TStatusInput StatusInput() const;
    // Fields: the dialog's fields as they stand now, not as last connected.
    TConnectionTextInput ConnectionTextInput(const TConnectionRequest& Fields) const;

signals:
    // A TCP/IP link event, before the status refresh it asks for.
    void LinkReport(TLinkEvent Event);
    // Open's server could not listen on Port (the dialog closes all the
    // same); Cause is the system's reason.
    void ListenFailed(int32_t Port, const QString& Cause);
    // The server turned a client away: it holds Kept clients, the most it
    // keeps (TControlSocket::ClientLimit). Once for a run of clients turned
    // away; again only after a client has been accepted since.
    void ClientsRefused(int32_t Kept);
    // A serial receive event (the component's OnRxData).
    void SerialRxData(QObject* Sender);
    // The device of the serial port went away; Device is its path. The port
    // is closed by now.
    void SerialLost(int Port, const QString& Device);
    // The lost port is open again, with its settings; the mode is cmRS232.
    void SerialReturned();
    // Serial bytes that were not sent, and why; each loss once.
    void SendLost(const TSendLoss& Loss);
    // A serial send waits for room in the port's queue, serving events.
    void SendWaits();

private:
    friend void SocketDataReceived(void* UserData, const char* Data, int32_t Count);
    friend void SocketStatusChanged(void* UserData, TLinkEvent Event);

    TOpenResult openSerial(const TConnectionRequest& Request);
    // Opens the serial port with the settings it holds; notes a refusal.
    void activateSerial();
    // What waits in the serial port, not counted.
    QByteArray takeSerial(int32_t Limit = RxRingSize);
    void watchSerial();
    void forgetLostPort();
    // Keeps the port's DTR and RTS choice in the settings file.
    void rememberLines();
    void openTcp(const TConnectionRequest& Request);

    // serial_send.cpp
    void sendSerial(const QByteArray& Text);
    void holdSend(const QByteArray& Text);
    // Hands what is held to the port, as much as its queue has room for.
    void feedSerial();
    // Serves events until the port took what is held (and sent all when
    // UntilSent), the deadline passed, or the port lost or closed.
    void waitForPort(QDeadlineTimer Deadline, bool UntilSent);
    // Says what the port lost since the last look; what is held is lost
    // with it (with the device too when DeviceLost).
    void reportSendLoss(bool DeviceLost = false);
    // What is held, forgotten: its byte count.
    uint32_t dropHeld();
    int64_t rxRoom() const;
    // Hands what waits to a taking tap.
    void feedTap();
    void tapGone();

    TConnectionMode FConnectionMode = cmNone;
    std::function<QString()> FOwnerName;
    TSerial32* FSerial = nullptr; // owned as a child
    std::unique_ptr<TControlSocket> FControlSocket;
    int32_t FBaudRate = 0;
    QByteArray FTCPAddress;
    QByteArray FTCPPort;
    int32_t FRxCount = 0;
    int32_t FTxCount = 0;
    int32_t FErrorCount = 0;
    TByteRing FRxRing{RxRingSize};
    bool FResumePosted = false; // the link reads on after this tick
    QString FLineRefused;
    QTimer* FWatch = nullptr; // while a serial port is open or waited for
    bool FReconnect = true;
    int FLostPort = 0;
    QByteArray FSerialLeft; // sent by a lost device before it went
    // Serial sends the port's queue has not taken yet, in order: the one
    // that waits for room, then those made while it waits (FSendBehind
    // bytes of them).
    std::deque<QByteArray> FSendHeld;
    qsizetype FSendHeldSent = 0; // of the first
    qsizetype FSendHeldBytes = 0;
    qsizetype FSendBehind = 0;
    bool FSendWaiting = false; // a send or a close waits for the port
    bool FFinishing = false;   // a close sends what waits
    QByteArray FSerialWatched; // seen by a watching tap, not yet by the tick
    TLinkTap* FTap = nullptr;
    bool FTapTakes = false;
};

// The TCP/IP link's callbacks; UserData is the session.
void SocketDataReceived(void* UserData, const char* Data, int32_t Count);
void SocketStatusChanged(void* UserData, TLinkEvent Event);
