/*
 * Starts Chromium with a pair of pipes and exchanges DevTools messages with it, one command at a
 * time. The constructor launches the browser and proves it alive with a first command; every later
 * command goes through call(), which writes the request and then reads until the answer with its
 * id arrives. Bytes read beyond that answer stay in `pending` for the next call, and `failed`
 * holds the outcome of the latest one.
 */
#include "browserpipe.h"

#include "browser.h"
#include "processes.h"

#include <QJsonDocument>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

BrowserPipe::BrowserPipe(const QStringList& environment)
{
    const QString browser = chromium();
    if (browser.isEmpty()) {
        failed = QStringLiteral("there is no chromium on the PATH (Debian: chromium)");
        return;
    }
    // The browser reads commands from its descriptor 3 and writes answers to 4.
    int commands[2];
    int answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        failed = QStringLiteral("no pipe for the browser");
        return;
    }
    const QStringList argv = QStringList { browser, QStringLiteral("--remote-debugging-pipe") }
        + chromiumArguments(profile.path())
        + QStringList { QStringLiteral("--test-type"), QStringLiteral("--window-position=0,0"),
              QStringLiteral("about:blank") };
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Once the browser has its ends, the copies here must be closed: while this process held
    // answers[1] open, read() would not report end of file after the browser exits.
    pid = spawn(argv, environment, quiet, quiet, { commands[0], answers[1] });
    ::close(quiet);
    ::close(commands[0]);
    ::close(answers[1]);
    toBrowser = commands[1];
    fromBrowser = answers[0];
    call(QStringLiteral("Browser.getVersion"));
    if (!ok())
        failed = QStringLiteral("the browser did not start: ") + failed;
}

BrowserPipe::~BrowserPipe()
{
    stop(pid);
    // Both descriptors are still -1 when the constructor returned early.
    if (toBrowser >= 0)
        ::close(toBrowser);
    if (fromBrowser >= 0)
        ::close(fromBrowser);
}

QJsonObject BrowserPipe::call(
    const QString& method, const QJsonObject& params, const QString& session)
{
    // Each message is a JSON object ended by a NUL byte, both ways.
    QJsonObject message { { "id", ++lastId }, { "method", method }, { "params", params } };
    if (!session.isEmpty())
        message.insert(QStringLiteral("sessionId"), session);
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
    // A pipe may take only part of a long message, so the rest is sent from where the last write
    // stopped.
    for (qsizetype sent = 0; sent < text.size();) {
        const ssize_t n
            = write(toBrowser, text.constData() + sent, std::size_t(text.size() - sent));
        if (n <= 0) {
            failed = method + QStringLiteral(": the browser's pipe is closed");
            return {};
        }
        sent += n;
    }
    // Events come between the answers; the answer is the message with the command's id.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        for (qsizetype nul; (nul = pending.indexOf('\0')) >= 0;) {
            const QJsonObject answer = QJsonDocument::fromJson(pending.left(nul)).object();
            pending.remove(0, nul + 1);
            // Events carry no id and read as 0, which never matches because ids start at 1; a late
            // answer to a command that timed out is dropped here too.
            if (answer[QLatin1String("id")].toInt() != lastId)
                continue;
            if (answer.contains(QLatin1String("error"))) {
                failed = method + QStringLiteral(": ")
                    + answer[QLatin1String("error")][QLatin1String("message")].toString();
                return {};
            }
            // An earlier failure is cleared, so ok() speaks for this command alone.
            failed.clear();
            return answer[QLatin1String("result")].toObject();
        }
        pollfd pfd { fromBrowser, POLLIN, 0 };
        // Waking every 100 ms lets the loop check its 60-second deadline while the browser is
        // silent.
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char buffer[1 << 16];
        const ssize_t n = read(fromBrowser, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read may end mid-message: after "A", NUL, "B", the loop above takes A and keeps B
        // until its own NUL comes.
        pending.append(buffer, n);
    }
    failed = method + QStringLiteral(": no answer from the browser");
    return {};
}

QJsonValue BrowserPipe::evaluate(const QString& session, const QString& expression)
{
    // A promise is awaited before its value returns; if the call fails, the value is undefined.
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
        { { "expression", expression }, { "returnByValue", true }, { "awaitPromise", true } },
        session);
    return result[QLatin1String("result")][QLatin1String("value")];
}
