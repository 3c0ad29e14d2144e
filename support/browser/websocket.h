// A WebSocket client (RFC 6455) over a TCP connection to 127.0.0.1, enough for a browser's own
// WebDriver BiDi endpoint: text messages out, masked as a client must send them; whole messages
// in, however the server fragments them, pings answered.
#pragma once

#include <QByteArray>
#include <QString>

class WebSocket {
public:
    WebSocket() = default;
    ~WebSocket() { close(); }
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Connects to ws://127.0.0.1:port/path; whether the server took the handshake.
    bool open(int port, const QString& path);
    bool isOpen() const { return fd >= 0; }
    void close();

    bool send(const QByteArray& text);
    // The next whole message, waiting up to `seconds`; empty when none came or the connection
    // closed (then isOpen() is false).
    QByteArray receive(double seconds);

private:
    // Exactly `n` bytes, from what was read ahead and then the connection, by `deadline`
    // (CLOCK_MONOTONIC seconds); fewer where the connection ended or the time ran out.
    QByteArray take(qsizetype n, double deadline);
    bool frame(unsigned opcode, const QByteArray& payload);

    int fd = -1;
    QByteArray ahead; // read past what was taken
};
