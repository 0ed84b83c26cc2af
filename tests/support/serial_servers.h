#pragma once
// Serial port servers on 127.0.0.1 for a remote port to talk to: ser2net
// (RFC 2217) on a pty pair, pyserial's RFC 2217 example server on a loop://
// port, and a scripted Telnet server for what real ones never send. Each
// runs on its own temp files and a free port; the programs run under a
// time-out and are stopped with the fixture.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// A TCP port of 127.0.0.1 that nothing listens on now.
uint16_t FreeTcpPort();
// True once something listens on the port of 127.0.0.1 (as the system's
// table says: nothing connects to find out).
bool WaitListening(uint16_t port, int timeoutMs = 10000);

// A program serving one serial port, run and stopped by the test.
class SerialServerProcess {
public:
    SerialServerProcess();
    ~SerialServerProcess();
    SerialServerProcess(const SerialServerProcess&) = delete;
    SerialServerProcess& operator=(const SerialServerProcess&) = delete;

    uint16_t port() const { return port_; }
    // "rfc2217://127.0.0.1:<port>"
    QByteArray url() const;
    // Starts it (again, after stop, on the same port) and waits until it
    // listens; false when it did not, with what it said in output().
    bool start();
    // Kills it at once, as a server that dies or a machine that goes away.
    void stop();
    bool running() const { return pid_ > 0; }
    // What it printed, standard output and error together.
    QByteArray output() const;

protected:
    virtual QStringList command() const = 0;
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    uint16_t port_;
    int pid_ = 0;
};

// ser2net on the slave side of a pty (a PtyPair's), at 115200 8N1, with
// the telnet(rfc2217) accepter.
class Ser2net : public SerialServerProcess {
public:
    explicit Ser2net(const QByteArray& device);

protected:
    QStringList command() const override;

private:
    QByteArray device_;
};

// pyserial's example server (Debian's python3-serial) on loop://: DTR comes
// back as DSR, RTS as CTS, data as data; it logs each break it is given.
class PyserialServer : public SerialServerProcess {
protected:
    QStringList command() const override;
};

// A server of the test's own on a thread of its own: it accepts one client,
// sends it the greeting at once, keeps what the client sends, and sends
// whatever the test gives it, as it is.
class ScriptedServer {
public:
    explicit ScriptedServer(const QByteArray& greeting);
    ~ScriptedServer();

    uint16_t port() const { return port_; }
    QByteArray url() const;
    void send(const QByteArray& bytes);
    QByteArray received() const;
    // Waits until the client has sent at least count bytes in all.
    bool waitReceived(qsizetype count, int timeoutMs = 10000) const;
    // Ends the connection (the client sees it closed).
    void hangUp();

private:
    void run();

    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_ = -1;
    QByteArray greeting_;
    mutable std::mutex mutex_;
    QByteArray toSend_;
    QByteArray received_;
    bool hangUp_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
