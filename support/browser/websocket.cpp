/*
 * Speaks the client's side of the protocol over one blocking socket. open() connects, sends the
 * HTTP upgrade and checks the answer; after that send() writes single masked frames and receive()
 * joins incoming frames into messages. Both the handshake and receive() read through take(), which
 * keeps in `ahead` what recv gives beyond the bytes asked for, so frames that arrive along with
 * the handshake's answer are kept. A read that ends or fails closes the socket, and a negative fd
 * is what marks the connection as closed.
 */
#include "websocket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Monotonic, so that setting the system's clock cannot stretch or cut short a deadline.
double now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// send may accept only part of the data, so it goes on from `sent`. MSG_NOSIGNAL turns a
// connection the peer has closed into an error here instead of a SIGPIPE that would end the
// program.
bool writeAll(int fd, const QByteArray& data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        const ssize_t n
            = ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

bool WebSocket::open(int port, const QString& path)
{
    close();
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    QByteArray nonce(16, '\0');
    for (char& c : nonce)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray key = nonce.toBase64();
    const QByteArray request = "GET " + path.toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!writeAll(fd, request)) {
        close();
        return false;
    }
    // The answer's head; what follows it is the first frames.
    const double deadline = now() + 20;
    QByteArray head;
    // Byte by byte, to stop exactly after the blank line; take() serves most of these from
    // `ahead`, not by a system call each.
    while (!head.endsWith("\r\n\r\n")) {
        const QByteArray byte = take(1, deadline);
        if (byte.isEmpty()) {
            close();
            return false;
        }
        head += byte;
    }
    // The server shows that it understood the upgrade by hashing the key sent with the protocol's
    // fixed string; a plain HTTP answer cannot hold this value.
    const QByteArray accept = QCryptographicHash::hash(
        key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                  .toBase64();
    if (!head.startsWith("HTTP/1.1 101") || !head.contains(accept)) {
        close();
        return false;
    }
    return true;
}

void WebSocket::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    // Left here, bytes of the old connection would be read as the start of the next one's answer.
    ahead.clear();
}

bool WebSocket::frame(unsigned opcode, const QByteArray& payload)
{
    QByteArray out;
    out += char(0x80 | opcode); // the whole message in one frame
    const quint64 n = quint64(payload.size());
    // The second byte carries the mask bit and a length below 126, or 126 or 127 to say that 2 or
    // 8 length bytes follow, highest first. A payload of 300 bytes gives 0x80 | 126, then 0x01 and
    // 0x2c.
    if (n < 126) {
        out += char(0x80 | n);
    } else if (n < 65536) {
        out += char(0x80 | 126);
        out += char(n >> 8);
        out += char(n & 0xff);
    } else {
        out += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((n >> shift) & 0xff);
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char masks[4] = { char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask) };
    out.append(masks, 4);
    const qsizetype start = out.size();
    out += payload;
    for (qsizetype i = 0; i < payload.size(); ++i)
        out[start + i] = char(out[start + i] ^ masks[i % 4]);
    return writeAll(fd, out);
}

bool WebSocket::send(const QByteArray& text) { return fd >= 0 && frame(0x1, text); }

QByteArray WebSocket::take(qsizetype n, double deadline)
{
    while (ahead.size() < n && fd >= 0) {
        pollfd p { fd, POLLIN, 0 };
        const int wait = int((deadline - now()) * 1000);
        if (wait <= 0 || poll(&p, 1, wait) <= 0)
            break;
        char buffer[1 << 16];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            close();
            break;
        }
        ahead.append(buffer, got);
    }
    // What has come so far stays in `ahead` for a later call, unless close() has emptied it.
    if (ahead.size() < n)
        return {};
    QByteArray taken = ahead.left(n);
    ahead.remove(0, n);
    return taken;
}

QByteArray WebSocket::receive(double seconds)
{
    const double deadline = now() + seconds;
    QByteArray message;
    // Frames, until the last of a message; a frame half read when the time runs out is lost with
    // the connection, which is closed.
    for (;;) {
        const QByteArray head = take(2, deadline);
        if (head.size() < 2)
            return {};
        const unsigned opcode = unsigned(head[0]) & 0x0f;
        const bool last = (unsigned(head[0]) & 0x80) != 0;
        quint64 length = unsigned(head[1]) & 0x7f;
        // The longer lengths are big-endian: the bytes 0x01 0x2c make (1 << 8) | 44 = 300. Once a
        // frame's head is in, its remaining parts get more time than the caller gave: with
        // receive(5), the payload may take until 65 seconds after the call.
        if (length >= 126) {
            const QByteArray extended = take(length == 126 ? 2 : 8, deadline + 20);
            length = 0;
            for (const char c : extended)
                length = (length << 8) | quint8(c);
        }
        const QByteArray payload = take(qsizetype(length), deadline + 60);
        // The stream now stands in the middle of a frame, and the next bytes would be taken for a
        // frame's head, so the connection cannot go on.
        if (qsizetype(length) != payload.size()) {
            close();
            return {};
        }
        if (opcode == 0x8) { // closed by the server
            close();
            return {};
        }
        // Control frames may come between the fragments of a message, so `message` is kept while
        // the ping's own payload goes back as the pong.
        if (opcode == 0x9) { // a ping
            frame(0xA, payload);
            continue;
        }
        if (opcode == 0xA)
            continue;
        message += payload;
        if (last)
            return message;
    }
}
