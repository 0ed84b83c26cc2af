#pragma once
// The far end of the link the program under test reads: the master side of
// a pty pair whose slave the program opens as its serial port, or a TCP
// server on 127.0.0.1 that the program connects to as a client.

#include <QByteArrayView>
#include <QString>

class FloodLink {
public:
    enum class Kind { Pty, Tcp };
    explicit FloodLink(Kind kind); // a raw pty pair, or a listening server
    ~FloodLink();
    FloodLink(const FloodLink&) = delete;
    FloodLink& operator=(const FloodLink&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString slavePath() const { return slavePath_; } // Pty
    quint16 port() const { return port_; }           // Tcp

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
    int fd_ = -1;    // where the flood is written: pty master, accepted socket
    int other_ = -1; // pty slave (kept open for its queue count), listener
    QString slavePath_;
    quint16 port_ = 0;
    quint16 clientPort_ = 0;
};
