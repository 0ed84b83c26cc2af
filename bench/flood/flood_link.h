#pragma once
// The far end of the link the program under test reads: the master side of
// a pty pair whose slave the program opens as its serial port, the same pty
// served by ser2net that the program reaches as a serial port on another
// machine (rfc2217://), or a TCP server on 127.0.0.1 that the program
// connects to as a client.

#include <QByteArrayView>
#include <QString>
#include <memory>

class Ser2net;

#include <memory>

class PtyPair;

class FloodLink {
public:
    enum class Kind { Pty, Tcp, Ser2net };
    // A raw pty pair (with ser2net on its slave), or a listening server.
    explicit FloodLink(Kind kind);
    ~FloodLink();
    FloodLink(const FloodLink&) = delete;
    FloodLink& operator=(const FloodLink&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString slavePath() const { return slavePath_; } // Pty, Ser2net
    quint16 port() const { return port_; }           // Tcp, Ser2net: where to connect
    // Ser2net: "rfc2217://127.0.0.1:<port>".
    QByteArray url() const;
    // Ser2net: true once a client is connected to ser2net.
    bool connected() const;

    // Tcp: waits for the program to connect; false after timeoutMs.
    bool accept(int timeoutMs);
    // Writes all of data as fast as the program takes it, whatever it sends
    // back read and dropped; false when the deadline (Now()) passes first.
    bool writeAll(QByteArrayView data, double deadline);
    // Bytes written that the program has not read yet.
    long pending() const;
    // Waits until nothing has been pending for 20 ms; the moment that began,
    // or -1 at the deadline.
    double waitDrained(double deadline);

private:
    void dropReturned();

    Kind kind_;
    QString error_;
    std::unique_ptr<PtyPair> pty_; // its slave is kept open for its queue count
    int fd_ = -1;                  // where the flood is written: pty master, accepted socket
    int other_ = -1;               // pty slave, listener
    QString slavePath_;
    quint16 port_ = 0;
    quint16 clientPort_ = 0;
    std::unique_ptr<::Ser2net> ser2net_;
};
