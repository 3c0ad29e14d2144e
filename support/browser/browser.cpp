#include "browser.h"

#include "processes.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Reply {
    int status = 0; // 0: no answer
    QByteArray body;
};

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout { 120, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One HTTP/1.1 request on a connection of its own, which the server closes after its answer.
Reply request(int port, const char* method, const QString& path, const QByteArray& body = {})
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    QByteArray text = QByteArray(method) + ' ' + path.toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty()) {
        text += "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    }
    text += "\r\n" + body;
    for (qsizetype sent = 0; sent < text.size();) {
        const ssize_t n = write(fd, text.constData() + sent, std::size_t(text.size() - sent));
        if (n <= 0) {
            ::close(fd);
            return {};
        }
        sent += n;
    }
    // The answer: its head, then as many bytes as its length says (ChromeDriver keeps the
    // connection open), or up to the end where it gives none.
    QByteArray answer;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    char buffer[1 << 16];
    while (length < 0 || answer.size() < headEnd + 4 + length) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
        if (headEnd < 0 && (headEnd = answer.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : answer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
    }
    ::close(fd);
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return {};
    return { statusLine[1].toInt(), answer.mid(headEnd + 4) };
}

// A port nobody listens on now, for a server about to start.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// WebDriver's names of the keys that are not characters.
QString keyValue(const QString& name)
{
    static const std::pair<const char*, char16_t> special[] = {
        { "Tab", u'\uE004' },
        { "Enter", u'\uE007' },
        { "Shift", u'\uE008' },
        { "Control", u'\uE009' },
        { "Alt", u'\uE00A' },
        { "Escape", u'\uE00C' },
        { "PageUp", u'\uE00E' },
        { "PageDown", u'\uE00F' },
        { "End", u'\uE010' },
        { "Home", u'\uE011' },
        { "ArrowLeft", u'\uE012' },
        { "ArrowUp", u'\uE013' },
        { "ArrowRight", u'\uE014' },
        { "ArrowDown", u'\uE015' },
    };
    for (const auto& [key, value] : special) {
        if (name == QLatin1String(key))
            return QString(QChar(value));
    }
    return name;
}

QJsonObject pointerAt(QPoint p)
{
    return { { "type", "pointerMove" }, { "x", p.x() }, { "y", p.y() }, { "origin", "viewport" },
        { "duration", 0 } };
}

QJsonObject mouse(const QJsonArray& actions)
{
    return { { "type", "pointer" }, { "id", "mouse" },
        { "parameters", QJsonObject { { "pointerType", "mouse" } } }, { "actions", actions } };
}

} // namespace

QString chromium()
{
    const QString named = qEnvironmentVariable("TOLVAR_CHROMIUM");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : named;
}

PageServer::PageServer(const QString& folder)
    : port(freePort())
{
    // Its log goes nowhere.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid = spawn({ QStringLiteral("/usr/bin/python3"), QStringLiteral(TOLVAR_WEB_SERVER), folder,
                    QString::number(port) },
        {}, quiet, quiet);
    ::close(quiet);
}

bool PageServer::answers(double seconds) const
{
    return pid > 0 && within(seconds, [&] {
        return request(port, "HEAD", QStringLiteral("/")).status == 200;
    });
}

void PageServer::stop()
{
    ::stop(pid);
    pid = -1;
}

Browser::Browser(const QString& folder, const QStringList& arguments, Shown shown)
    : server(folder)
{
    const QString browser = chromium();
    if (browser.isEmpty()) {
        failed = QStringLiteral("there is no chromium on the PATH (Debian: chromium)");
        return;
    }
    if (!QFileInfo::exists(folder + QStringLiteral("/index.html"))) {
        failed = QStringLiteral("%1 holds no page").arg(folder);
        return;
    }
    // The driver's log goes nowhere.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    driverPort = freePort();
    // On a display, Chromium puts its pages on the accessibility bus when told so.
    const QStringList driverEnvironment = shown == Shown::onDisplay
        ? QStringList { QStringLiteral("ACCESSIBILITY_ENABLED=1") }
        : QStringList();
    driver = spawn({ QStringLiteral("chromedriver"), QStringLiteral("--port=%1").arg(driverPort) },
        driverEnvironment, quiet, quiet);
    ::close(quiet);
    const bool up = server.answers(20) && within(20, [&] {
        return request(driverPort, "GET", QStringLiteral("/status")).status == 200;
    });
    if (!up) {
        failed = QStringLiteral("the page's server or ChromeDriver did not answer within 20 s");
        return;
    }

    // In a profile of its own; nothing reaches out to the network or updates itself.
    // The browser's window as on a 1280 x 1024 screen: its page shows the program's window whole.
    QJsonArray args { "--window-size=1280,900", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-default-apps",
        "--user-data-dir=" + profile.path() };
    if (shown == Shown::headless) {
        args.append("--headless=new");
    } else {
        // On the bus where the session says assistive technology is on; no notice of the
        // missing sandbox to take the focus from the page.
        args.append("--force-renderer-accessibility");
        args.append("--test-type");
        args.append("--window-position=0,0");
    }
    if (geteuid() == 0)
        args.append("--no-sandbox"); // Chromium will not start as root with its sandbox
    // WebGL in software where there is no GPU, as here, asked for rather than fallen back to.
    args.append("--enable-unsafe-swiftshader");
    for (const QString& a : arguments)
        args.append(a);
    const QJsonObject capabilities { { "browserName", "chrome" },
        { "goog:chromeOptions", QJsonObject { { "binary", browser }, { "args", args } } },
        { "goog:loggingPrefs", QJsonObject { { "browser", "ALL" } } } };
    const QJsonValue created = command("POST", QStringLiteral("/session"),
        { { "capabilities", QJsonObject { { "alwaysMatch", capabilities } } } });
    session = created[QLatin1String("sessionId")].toString();
    if (session.isEmpty())
        failed = QStringLiteral("no browser session: ") + failed;
}

Browser::~Browser()
{
    if (!session.isEmpty())
        command("DELETE", QString());
    stop(driver);
}

QJsonValue Browser::command(const char* method, const QString& path, const QJsonObject& body)
{
    // Paths from the root are the driver's own; others are the session's.
    const QString where = path.startsWith('/') ? path
        : path.isEmpty()                       ? QStringLiteral("/session/") + session
                                               : QStringLiteral("/session/") + session + '/' + path;
    const QByteArray json = std::strcmp(method, "POST") == 0
        ? QJsonDocument(body).toJson(QJsonDocument::Compact)
        : QByteArray();
    failed.clear(); // what failed is what the last request did
    const Reply reply = request(driverPort, method, where, json);
    QJsonValue value = QJsonDocument::fromJson(reply.body)[QLatin1String("value")];
    if (reply.status != 200) {
        failed = QStringLiteral("%1 %2: %3 %4")
                     .arg(QLatin1String(method), where, QString::number(reply.status),
                         value[QLatin1String("message")].toString().section('\n', 0, 0));
        return {};
    }
    return value;
}

bool Browser::open(const QString& at)
{
    failed.clear();
    // A file of the folder, or a whole address.
    const QString address = QUrl(url()).resolved(QUrl(at)).toString();
    command("POST", QStringLiteral("url"), { { "url", address } });
    return ok();
}

QStringList Browser::tabs()
{
    QStringList handles;
    for (const auto& h : command("GET", QStringLiteral("window/handles")).toArray())
        handles << h.toString();
    return handles;
}

QString Browser::newTab()
{
    return command(
        "POST", QStringLiteral("window/new"), { { "type", "tab" } })[QLatin1String("handle")]
        .toString();
}

void Browser::switchTo(const QString& tab)
{
    command("POST", QStringLiteral("window"), { { "handle", tab } });
}

void Browser::closeTab() { command("DELETE", QStringLiteral("window")); }

void Browser::beforeEachLoad(const QString& script)
{
    devtools(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"), { { "source", script } });
}

void Browser::countWakeups()
{
    beforeEachLoad(QStringLiteral(R"(
        window.tolvarWakeups = 0;
        for (const name of ["setTimeout", "setInterval", "requestAnimationFrame"]) {
            const schedule = window[name];
            window[name] = function (callback, ...rest) {
                if (typeof callback !== "function")
                    return schedule.call(window, callback, ...rest);
                return schedule.call(window, function (...args) {
                    ++window.tolvarWakeups;
                    return callback.apply(this, args);
                }, ...rest);
            };
        })"));
}

long long Browser::wakeups() { return script("return window.tolvarWakeups").toInteger(); }

QJsonValue Browser::devtools(const QString& method, const QJsonObject& params)
{
    return command(
        "POST", QStringLiteral("goog/cdp/execute"), { { "cmd", method }, { "params", params } });
}

QJsonValue Browser::script(const QString& script, const QJsonArray& args)
{
    return command(
        "POST", QStringLiteral("execute/sync"), { { "script", script }, { "args", args } });
}

QImage Browser::screenshot()
{
    const QByteArray png = QByteArray::fromBase64(
        command("GET", QStringLiteral("screenshot")).toString().toLatin1());
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

void Browser::perform(const QJsonArray& actions)
{
    command("POST", QStringLiteral("actions"), { { "actions", actions } });
}

void Browser::click(QPoint at, int times)
{
    QJsonArray actions { pointerAt(at) };
    for (int i = 0; i < times; ++i) {
        actions.append(QJsonObject { { "type", "pointerDown" }, { "button", 0 } });
        actions.append(QJsonObject { { "type", "pointerUp" }, { "button", 0 } });
    }
    perform({ mouse(actions) });
}

void Browser::tap(QPoint at)
{
    perform({ QJsonObject { { "type", "pointer" }, { "id", "finger" },
        { "parameters", QJsonObject { { "pointerType", "touch" } } },
        { "actions",
            QJsonArray { pointerAt(at), QJsonObject { { "type", "pointerDown" }, { "button", 0 } },
                QJsonObject { { "type", "pointerUp" }, { "button", 0 } } } } } });
}

void Browser::drag(QPoint from, QPoint to)
{
    perform({ mouse({ pointerAt(from), QJsonObject { { "type", "pointerDown" }, { "button", 0 } },
        pointerAt(to), QJsonObject { { "type", "pointerUp" }, { "button", 0 } } }) });
}

void Browser::pressAndMove(QPoint from, QPoint to)
{
    perform({ mouse({ pointerAt(from), QJsonObject { { "type", "pointerDown" }, { "button", 0 } },
        pointerAt(to) }) });
}

void Browser::moveAndRelease(QPoint to)
{
    perform({ mouse({ pointerAt(to), QJsonObject { { "type", "pointerUp" }, { "button", 0 } } }) });
}

void Browser::keys(const QStringList& keys)
{
    QJsonArray actions;
    for (const QString& key : keys) {
        const QStringList held = key.split('+');
        for (const QString& k : held)
            actions.append(QJsonObject { { "type", "keyDown" }, { "value", keyValue(k) } });
        for (auto k = held.crbegin(); k != held.crend(); ++k)
            actions.append(QJsonObject { { "type", "keyUp" }, { "value", keyValue(*k) } });
    }
    perform({ QJsonObject { { "type", "key" }, { "id", "keyboard" }, { "actions", actions } } });
}

QStringList Browser::console()
{
    QStringList said;
    const QJsonArray entries
        = command("POST", QStringLiteral("se/log"), { { "type", "browser" } }).toArray();
    for (const auto& entry : entries) {
        const QString message = entry[QLatin1String("message")].toString();
        // Without a GPU the browser composites the page in software and reads each WebGL frame
        // back for it, and its GL in software says so: its own note, not the page's.
        if (message.contains(QLatin1String("GL Driver Message (OpenGL, Performance")))
            continue;
        said << entry[QLatin1String("level")].toString() + QStringLiteral(": ") + message;
    }
    return said;
}

std::vector<pid_t> Browser::processes() const
{
    // Every process whose parent is ChromeDriver or one of these, found in /proc.
    std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* e = readdir(proc)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid > 0)
                all.emplace_back(pid, pid_t(processStat(pid, 4)));
        }
        closedir(proc);
    }
    std::vector<pid_t> found { driver };
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : all) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin()); // ChromeDriver itself is not the browser
    return found;
}
