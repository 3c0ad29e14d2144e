// The Wayland wire protocol as this client speaks it: each message is the object's id, then a word
// with the message's size in bytes (high 16 bits) and its opcode (low 16 bits), then its
// arguments, all in the host's byte order.
#include "waylandclient.h"

#include <QByteArray>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool waylandAnswers(const QString& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    bool answered = false;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::array<std::uint32_t, 3> sync { 1, (12u << 16) | 0u, 2 }; // object, size|op, id
        if (write(fd, sync.data(), sizeof sync) == ssize_t(sizeof sync)) {
            QByteArray received;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!answered && std::chrono::steady_clock::now() < end) {
                pollfd pfd { fd, POLLIN, 0 };
                if (poll(&pfd, 1, 100) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received.append(buffer, n);
                // Whole events only; the answer is done (opcode 0) on the callback (id 2).
                qsizetype at = 0;
                while (received.size() - at >= 8) {
                    const auto word = [&](qsizetype i) {
                        std::uint32_t w;
                        std::memcpy(&w, received.constData() + at + i * 4, 4);
                        return w;
                    };
                    const std::uint32_t size = word(1) >> 16;
                    if (size < 8 || received.size() - at < qsizetype(size))
                        break;
                    answered = answered || (word(0) == 2 && (word(1) & 0xffff) == 0);
                    at += size;
                }
                received.remove(0, at);
            }
        }
    }
    ::close(fd);
    return answered;
}
