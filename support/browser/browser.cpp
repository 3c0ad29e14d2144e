/*
 * Drives a real browser for tests: Chromium and WebKitGTK through a WebDriver server over HTTP,
 * Firefox through WebDriver BiDi over one WebSocket. A Browser starts the page's server first,
 * then the engine's driver, then a session, and stops at the first step that fails, leaving the
 * reason in `failed`. The public operations branch on the engine and end in command() or bidi(),
 * which clear `failed`, send one request and wait for its answer, so it speaks of the latest
 * request only. Firefox sends its events on the same socket as its answers; they are gathered in
 * `said` while an answer is awaited, and console() hands them out.
 */
#include "browser.h"

#include "processes.h"
#include "websocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// A connection that cannot be made, a write that fails and an answer without a complete head all
// leave the status at 0, so callers need only compare it with 200.
struct Reply {
    int status = 0; // 0: no answer
    QByteArray body;
};

// The caller owns the descriptor and closes it; -1 means there is none. Close-on-exec keeps it out
// of the browsers and servers started later.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The limit holds for each read, not for the whole answer: a slow answer may take longer in
    // all as long as bytes keep coming within 120 s of one another.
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
    // command() sends an empty object as {}, two bytes, so its POST requests do carry a type and a
    // length; GET, HEAD and DELETE go without either.
    if (!body.isEmpty()) {
        text += "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    }
    text += "\r\n" + body;
    // write() may take only part of the text, so the loop goes on from the first byte not yet
    // sent.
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
    // The 4 is the blank line that ends the head. With headEnd at 120 and a length of 30 the loop
    // ends once 154 bytes are in. While no length is known, only the end of the stream or a failed
    // read ends it.
    while (length < 0 || answer.size() < headEnd + 4 + length) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Both the server's closing and the receive timeout end up here; what was read so far is
        // then judged below.
        if (n <= 0)
            break;
        answer.append(buffer, n);
        // The search runs over all that has been read, so a blank line split between two reads is
        // still found. Lines are cut at the line feed and keep their carriage return, which
        // trimmed() takes off before the number is read; 15 is the length of "content-length:".
        if (headEnd < 0 && (headEnd = answer.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : answer.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
    }
    ::close(fd);
    // "HTTP/1.1 200 OK" splits into three words, of which the second is the status.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return {};
    return { statusLine[1].toInt(), answer.mid(headEnd + 4) };
}

// A port nobody listens on now, for a server about to start.
int freePort()
{
    // Bound to port 0, the socket gets a free port from the kernel, and getsockname() tells which.
    // Closing it gives the port up again, so the number is no reservation and the server should be
    // started right after. The result is 0 where no port could be had.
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
    // Any other name is sent as it is, which is how a plain character such as "a" stands for
    // itself.
    return name;
}

// The coordinates are CSS pixels from the viewport's top-left corner, whatever the pixel ratio. A
// duration of 0 makes the pointer jump there in a single move.
QJsonObject pointerAt(QPoint p)
{
    return { { "type", "pointerMove" }, { "x", p.x() }, { "y", p.y() }, { "origin", "viewport" },
        { "duration", 0 } };
}

// WebDriver keeps the state of an input source under its id for the whole session. The one id
// "mouse" is what lets a button pressed in one perform() be released in a later one.
QJsonObject mouse(const QJsonArray& actions)
{
    return { { "type", "pointer" }, { "id", "mouse" },
        { "parameters", QJsonObject { { "pointerType", "mouse" } } }, { "actions", actions } };
}

} // namespace

// Only starts the server; whether it serves yet is for answers() to find out. The port is chosen
// before the process starts, because it is passed on the command line.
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

// Asks again until the server answers 200 or the time is up. An answer to HEAD may give a length
// though no body follows; request() then reads on until the server closes the connection.
bool PageServer::answers(double seconds) const
{
    return pid > 0 && within(seconds, [&] {
        return request(port, "HEAD", QStringLiteral("/")).status == 200;
    });
}

void PageServer::stop()
{
    ::stop(pid);
    // From here on answers() is false at once, without asking a port that may by now belong to
    // another process.
    pid = -1;
}

// An unset variable and a name that no installed engine's entry has both lead to Chromium.
Engine testedEngine()
{
    const QString named = qEnvironmentVariable("TOLVAR_BROWSER");
    for (const EngineInstall& e : engines()) {
        if (named == QLatin1String(e.name))
            return e.engine;
    }
    return Engine::chromium;
}

QString engineName(Engine engine) { return QLatin1String(engineInstall(engine).label); }

// The short form takes the engine from the environment, a scale of 0, which leaves the browser's
// own, WebGL on and no alias. The extra arguments reach Chromium only; the other engines do not
// read them.
Browser::Browser(const QString& folder, const QStringList& arguments, Shown shown)
    : Browser(folder, Options { testedEngine(), shown, 0, true, {}, arguments })
{
}

// The object exists even when the start went wrong, so a test has to look at the failure before it
// uses the browser. The server is started in the initialiser list, ahead of the checks, and each
// check returns before anything that depends on it is started.
Browser::Browser(const QString& folder, const Options& given)
    : options(given)
    , server(folder)
{
    if (!QFileInfo::exists(folder + QStringLiteral("/index.html"))) {
        failed = QStringLiteral("%1 holds no page").arg(folder);
        return;
    }
    if (options.engine != Engine::chromium && qEnvironmentVariableIsEmpty("DISPLAY")) {
        failed = engineName(options.engine)
            + QStringLiteral(" runs on a display here (headless, Firefox has no WebGL), and there "
                             "is none (DISPLAY)");
        return;
    }
    if (!server.answers(20)) {
        failed = QStringLiteral("the page's server did not answer within 20 s");
        return;
    }
    switch (options.engine) {
    case Engine::chromium:
        startChromium();
        break;
    case Engine::firefox:
        startFirefox();
        break;
    case Engine::webkit:
        startWebKit();
        break;
    }
    // `cannot` holds an option the engine is unable to honour. It is reported as a failure too,
    // but does not replace the reason of one that came before it.
    if (!cannot.isEmpty() && failed.isEmpty())
        failed = cannot;
}

// Starts `program` with `args`, its output (and the browser's below it) added to a log of its
// name in the temporary folder: in a test's session, kept with the session's folder where the
// test fails, to say why a browser went.
static pid_t startLogged(const QStringList& argv, const QStringList& environment)
{
    // The log is named after the program, as in chromedriver.log. It is opened for appending, so a
    // second browser in the same folder adds to the log instead of wiping it.
    const QString log = QDir::tempPath() + '/' + QFileInfo(argv.value(0)).fileName() + ".log";
    const int fd = ::open(qPrintable(log), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = spawn(argv, environment, fd, fd);
    // The child has its own copy of the descriptor, so closing this one does not end the log.
    if (fd >= 0)
        ::close(fd);
    return pid;
}

// Control goes through ChromeDriver: it is started first, and the browser comes up only when the
// session is requested, with the arguments gathered here. An option that is to work in Chromium
// therefore has to be in `args` before that request.
void Browser::startChromium()
{
    const QString browser = chromium();
    if (browser.isEmpty()) {
        failed = QStringLiteral("there is no chromium on the PATH (Debian: chromium)");
        return;
    }
    driverPort = freePort();
    // On a display, Chromium puts its pages on the accessibility bus when told so.
    driver = startLogged(
        { QStringLiteral("chromedriver"), QStringLiteral("--port=%1").arg(driverPort) },
        options.shown == Shown::onDisplay
            ? QStringList { QStringLiteral("ACCESSIBILITY_ENABLED=1") }
            : QStringList());
    // While ChromeDriver is still starting, the connection is refused and the status is 0, which
    // just means another try.
    if (!within(20,
            [&] { return request(driverPort, "GET", QStringLiteral("/status")).status == 200; })) {
        failed = QStringLiteral("ChromeDriver did not answer within 20 s");
        return;
    }

    // In a profile of its own; nothing reaches out to the network or updates itself.
    QJsonArray args = QJsonArray::fromStringList(chromiumArguments(profile.path()));
    // The browser's window as on a 1280 x 1024 screen: its page shows the program's window whole.
    args.append("--window-size=1280,900");
    if (options.shown == Shown::headless) {
        args.append("--headless=new");
    } else {
        // On the bus where the session says assistive technology is on; no notice of the
        // missing sandbox to take the focus from the page.
        args.append("--force-renderer-accessibility");
        args.append("--test-type");
        args.append("--window-position=0,0");
    }
    if (options.scale > 0)
        args.append(QStringLiteral("--force-device-scale-factor=%1").arg(options.scale));
    if (!options.webgl)
        args.append("--disable-webgl");
    if (!options.alias.isEmpty())
        args.append(QStringLiteral("--host-resolver-rules=MAP %1 127.0.0.1").arg(options.alias));
    // The test's own arguments come last, since Chromium goes by the last one where a switch with
    // a value is repeated.
    for (const QString& a : options.chromiumArguments)
        args.append(a);
    // The logging preference makes ChromeDriver keep console messages of every level; console()
    // fetches them later through se/log.
    const QJsonObject capabilities { { "browserName", "chrome" },
        { "goog:chromeOptions", QJsonObject { { "binary", browser }, { "args", args } } },
        { "goog:loggingPrefs", QJsonObject { { "browser", "ALL" } } } };
    const QJsonValue created = command("POST", QStringLiteral("/session"),
        { { "capabilities", QJsonObject { { "alwaysMatch", capabilities } } } });
    session = created[QLatin1String("sessionId")].toString();
    // command() has already put the driver's reason in `failed`; it is kept behind the new text,
    // not replaced.
    if (session.isEmpty())
        failed = QStringLiteral("no browser session: ") + failed;
}

// The options are checked before anything is started. Where one cannot be met, the function
// returns with `cannot` set and no driver running, and the constructor turns that into the
// failure.
void Browser::startWebKit()
{
    if (!QFileInfo::exists(QLatin1String(webKitDriver))
        || !QFileInfo::exists(QLatin1String(miniBrowser))) {
        failed = QStringLiteral("there is no WebKitWebDriver with its MiniBrowser (Debian: "
                                "webkit2gtk-driver)");
        return;
    }
    if (!options.alias.isEmpty())
        cannot = QStringLiteral("WebKitGTK's WebDriver cannot lead a host name to 127.0.0.1");
    // A scale of 2 passes and becomes GDK_SCALE=2 below, while 1.5 differs from its floor of 1 and
    // is refused. If the alias is refused as well, this later text is the one that stays.
    if (options.scale > 0 && options.scale != std::floor(options.scale))
        cannot = QStringLiteral("WebKitGTK scales a window only by whole numbers (GDK_SCALE)");
    if (!cannot.isEmpty())
        return;
    // Its profile (the website data, caches and service workers) where the XDG folders are.
    QStringList environment = engineInstall(Engine::webkit).environment(profile.path());
    if (options.scale > 0)
        environment << QStringLiteral("GDK_SCALE=%1").arg(int(options.scale));
    driverPort = freePort();
    driver = startLogged(
        { QLatin1String(webKitDriver), QStringLiteral("--port=%1").arg(driverPort) }, environment);
    if (!within(20,
            [&] { return request(driverPort, "GET", QStringLiteral("/status")).status == 200; })) {
        failed = QStringLiteral("WebKitWebDriver did not answer within 20 s");
        return;
    }
    QJsonArray args { "--automation" };
    if (!options.webgl)
        args.append("--enable-webgl=false");
    // open() counts on the load strategy "none": with another one the navigation would return only
    // after the load, too late for the scripts that have to run before the program does.
    const QJsonObject capabilities { { "pageLoadStrategy", "none" },
        { "webkitgtk:browserOptions",
            QJsonObject { { "binary", QLatin1String(miniBrowser) }, { "args", args } } } };
    const QJsonValue created = command("POST", QStringLiteral("/session"),
        { { "capabilities", QJsonObject { { "alwaysMatch", capabilities } } } });
    session = created[QLatin1String("sessionId")].toString();
    if (session.isEmpty()) {
        failed = QStringLiteral("no browser session: ") + failed;
        return;
    }
    // Comes after the session is made, because the request's path contains the session's id.
    windowAsChromiums();
}

// The size is that of the whole window, so the page gets somewhat less than 900 pixels in height.
// setViewport() is what makes the page itself an exact size.
void Browser::windowAsChromiums()
{
    // As Chromium's window: its page shows the program's window whole.
    command("POST", QStringLiteral("window/rect"),
        { { "x", 0 }, { "y", 0 }, { "width", 1280 }, { "height", 900 } });
}

// No driver stands between here: `driver` is Firefox itself, which answers WebDriver BiDi on its
// debugging port. All commands go through the one socket opened below.
void Browser::startFirefox()
{
    const QString browser = engineInstall(Engine::firefox).program();
    if (browser.isEmpty()) {
        failed = QStringLiteral("there is no firefox-esr on the PATH (Debian: firefox-esr)");
        return;
    }
    // Its profile: nothing reaches out to the network or updates itself, a host name of the
    // test's leads here.
    QByteArray more;
    if (!options.webgl)
        more += "user_pref(\"webgl.disabled\", true);\n";
    if (!options.alias.isEmpty())
        more += "user_pref(\"network.dns.localDomains\", \"" + options.alias.toUtf8() + "\");\n";
    // Has to come before the start, since Firefox reads the preferences of its profile while
    // starting.
    writeFirefoxPreferences(profile.path(), more);
    driverPort = freePort();
    QStringList environment = engineInstall(Engine::firefox).environment(profile.path());
    // On a display where assistive technology listens, Firefox puts its pages on the bus.
    if (options.shown == Shown::onDisplay)
        environment << QStringLiteral("GNOME_ACCESSIBILITY=1");
    driver = startLogged(
        QStringList { browser, QStringLiteral("--remote-debugging-port=%1").arg(driverPort) }
            + firefoxArguments(profile.path()) + QStringList { QStringLiteral("about:blank") },
        environment);
    socket = std::make_unique<WebSocket>();
    // The port opens some time after the process is there, so the connection is tried again until
    // it holds.
    if (!within(30, [&] { return socket->open(driverPort, QStringLiteral("/session")); })) {
        failed = QStringLiteral("Firefox's WebDriver BiDi did not answer within 30 s");
        return;
    }
    const QJsonObject created
        = bidi(QStringLiteral("session.new"), { { "capabilities", QJsonObject {} } });
    session = created[QLatin1String("sessionId")].toString();
    if (session.isEmpty()) {
        failed = QStringLiteral("no browser session: ") + failed;
        return;
    }
    // Subscribed before any page of the test's is opened, so that nothing said during its load is
    // missed. event() handles just these three, so an event added here needs a branch there.
    bidi(QStringLiteral("session.subscribe"),
        { { "events",
            QJsonArray { "log.entryAdded", "network.responseCompleted", "network.fetchError" } } });
    // A depth of 0 lists the tabs without the frames inside them. Firefox was started with one
    // blank page, and the first tab found becomes the one that commands go to.
    const QJsonArray contexts = bidi(
        QStringLiteral("browsingContext.getTree"), { { "maxDepth", 0 } })[QLatin1String("contexts")]
                                    .toArray();
    context = contexts.isEmpty() ? QString() : contexts[0][QLatin1String("context")].toString();
    if (context.isEmpty()) {
        failed = QStringLiteral("Firefox has no tab: ") + failed;
        return;
    }
    newTabShown(context);
}

// In Firefox the viewport belongs to a tab, so it is set for the first tab and again for each one
// that newTab() makes. A scale of 0 leaves the pixel ratio alone.
void Browser::newTabShown(const QString& tab)
{
    if (options.engine != Engine::firefox)
        return;
    // As Chromium's window: its page shows the program's window whole.
    QJsonObject params { { "context", tab },
        { "viewport", QJsonObject { { "width", 1280 }, { "height", 900 } } } };
    if (options.scale > 0)
        params.insert(QStringLiteral("devicePixelRatio"), options.scale);
    bidi(QStringLiteral("browsingContext.setViewport"), params);
}

Browser::~Browser()
{
    // The browser is asked to close before its process is stopped, so that it can end in good
    // order. The socket may be null here, when the start failed before it was made.
    if (options.engine == Engine::firefox) {
        if (socket && socket->isOpen())
            bidi(QStringLiteral("browser.close"));
    } else if (!session.isEmpty()) {
        // The empty path names the session itself, and deleting it makes the driver close its
        // browser while the driver is still there to do so.
        command("DELETE", QString());
    }
    stop(driver);
}

// One WebDriver request; the result is the "value" of the answer. With the session ab12, "url"
// becomes /session/ab12/url and the empty path /session/ab12, while "/session" stays as it is,
// which is how a session is made before there is an id. Null is returned on failure but can be a
// proper answer too, so only `failed` tells the two apart.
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
        // Drivers may put a stack trace below their message; only its first line is kept.
        failed = QStringLiteral("%1 %2: %3 %4")
                     .arg(QLatin1String(method), where, QString::number(reply.status),
                         value[QLatin1String("message")].toString().section('\n', 0, 0));
        return {};
    }
    return value;
}

// Sends one command and reads until its own answer comes, so commands never overlap. An empty
// object is returned on failure, but also for commands that answer with nothing, so look at
// `failed` to tell.
QJsonObject Browser::bidi(const QString& method, QJsonObject params)
{
    failed.clear();
    const int id = ++lastId;
    const QJsonObject message { { "id", id }, { "method", method }, { "params", params } };
    if (!socket || !socket->send(QJsonDocument(message).toJson(QJsonDocument::Compact))) {
        failed = method + QStringLiteral(": Firefox's connection is gone");
        return {};
    }
    for (;;) {
        const QByteArray text = socket->receive(120);
        if (text.isEmpty()) {
            failed = method + QStringLiteral(": no answer from Firefox");
            return {};
        }
        const QJsonObject answer = QJsonDocument::fromJson(text).object();
        // Messages without an id are events. They are noted at once, in the order they came, and
        // the wait goes on.
        if (!answer.contains(QLatin1String("id"))) {
            event(answer);
            continue;
        }
        // An answer with another id belongs to an earlier command that was given up after its
        // wait; it must not be taken for this one's.
        if (answer[QLatin1String("id")].toInt() != id)
            continue;
        if (answer[QLatin1String("type")].toString() == QLatin1String("error")) {
            failed = QStringLiteral("%1: %2 %3")
                         .arg(method, answer[QLatin1String("error")].toString(),
                             answer[QLatin1String("message")].toString().section('\n', 0, 0));
            return {};
        }
        return answer[QLatin1String("result")].toObject();
    }
}

// Turns an event into a line for console(), as "level: text". It sends nothing itself, which
// matters because it runs in the middle of bidi()'s wait for an answer.
void Browser::event(const QJsonObject& message)
{
    const QString method = message[QLatin1String("method")].toString();
    const QJsonObject params = message[QLatin1String("params")].toObject();
    if (method == QLatin1String("log.entryAdded")) {
        said << params[QLatin1String("level")].toString() + QStringLiteral(": ")
                + params[QLatin1String("text")].toString();
    } else if (method == QLatin1String("network.responseCompleted")) {
        // A page that gets a 404 has been answered, so this counts as a completed response and not
        // as a fetch error; the status has to be looked at. 404 is noted, 200 and 304 are not.
        const QJsonObject response = params[QLatin1String("response")].toObject();
        if (const int status = response[QLatin1String("status")].toInt(); status >= 400)
            said << QStringLiteral("error: failed to load %1: %2")
                        .arg(response[QLatin1String("url")].toString())
                        .arg(status);
    } else if (method == QLatin1String("network.fetchError")) {
        said << QStringLiteral("error: failed to load %1: %2")
                    .arg(params[QLatin1String("request")][QLatin1String("url")].toString(),
                        params[QLatin1String("errorText")].toString());
    }
}

namespace {

// JSON as WebDriver BiDi's serialised values, and back (what has no JSON form is null).
QJsonObject toRemote(const QJsonValue& v)
{
    // A value goes out with its type beside it, and arrays and objects do the same for each of
    // their parts by recursion.
    if (v.isBool())
        return { { "type", "boolean" }, { "value", v } };
    if (v.isDouble())
        return { { "type", "number" }, { "value", v } };
    if (v.isString())
        return { { "type", "string" }, { "value", v } };
    if (v.isArray()) {
        QJsonArray items;
        for (const auto& item : v.toArray())
            items.append(toRemote(item));
        return { { "type", "array" }, { "value", items } };
    }
    if (v.isObject()) {
        // BiDi writes an object as a list of pairs: {"a": 1} becomes one entry holding "a" and the
        // number 1 in its typed form.
        QJsonArray entries;
        const QJsonObject object = v.toObject();
        for (auto e = object.begin(); e != object.end(); ++e)
            entries.append(QJsonArray { e.key(), toRemote(e.value()) });
        return { { "type", "object" }, { "value", entries } };
    }
    return { { "type", "null" } };
}

QJsonValue fromRemote(const QJsonValue& remote)
{
    const QString type = remote[QLatin1String("type")].toString();
    QJsonValue value = remote[QLatin1String("value")];
    if (type == QLatin1String("string") || type == QLatin1String("boolean"))
        return value;
    // BiDi sends a bigint, and numbers JSON has no form for, as text: the bigint 42 arrives as
    // "42" and becomes the double 42. A double is exact only up to 2^53, so longer ones lose their
    // last digits.
    if (type == QLatin1String("number") || type == QLatin1String("bigint"))
        return value.isString() ? QJsonValue(value.toString().toDouble()) : value;
    if (type == QLatin1String("array") || type == QLatin1String("set")) {
        QJsonArray items;
        for (const auto& item : value.toArray())
            items.append(fromRemote(item));
        return items;
    }
    if (type == QLatin1String("object") || type == QLatin1String("map")) {
        QJsonObject object;
        for (const auto& entry : value.toArray()) {
            // An object's key is a plain string, while a Map's key may be a typed value of its own
            // and has to be unpacked first.
            const QJsonValue key = entry[0];
            object.insert(
                key.isString() ? key.toString() : fromRemote(key).toString(), fromRemote(entry[1]));
        }
        return object;
    }
    // undefined, functions, page elements and the like end here as null.
    return {};
}

// What the page open now has said in WebKitGTK: kept in the page, from the moment this runs.
const char* const consoleKept = R"(
    if (!window.tolvarConsole) {
        window.tolvarConsole = [];
        const note = (level, text) => window.tolvarConsole.push(level + ": " + text);
        addEventListener("error", (e) => note("SEVERE", e.message
            || "failed to load " + (e.target.src || e.target.href)), true);
        addEventListener("unhandledrejection",
            (e) => note("SEVERE", "Unhandled Promise Rejection: " + e.reason));
        const fetched = window.fetch;
        window.fetch = function (...args) {
            return fetched.apply(this, args).then((response) => {
                if (!response.ok)
                    note("SEVERE", `failed to load ${response.url}: ${response.status}`);
                return response;
            }, (error) => {
                note("SEVERE", `failed to load ${args[0]}: ${error}`);
                throw error;
            });
        };
        for (const level of ["error", "warn", "info", "log"]) {
            const original = console[level];
            console[level] = function (...args) {
                note(level.toUpperCase(), args.join(" "));
                return original.apply(this, args);
            };
        }
    })";

} // namespace

// Calls a function in the current tab and waits for its promise if it returns one. The arguments
// and the result pass through toRemote() and fromRemote(), so both are limited to what JSON can
// hold.
QJsonValue Browser::callFunction(const QString& declaration, const QJsonArray& args)
{
    QJsonArray remote;
    for (const auto& a : args)
        remote.append(toRemote(a));
    const QJsonObject result = bidi(QStringLiteral("script.callFunction"),
        { { "functionDeclaration", declaration }, { "arguments", remote },
            { "target", QJsonObject { { "context", context } } }, { "awaitPromise", true },
            { "resultOwnership", "none" } });
    // A script that throws still makes a successful command, so bidi() reports nothing; the
    // exception is found in the result and made a failure here.
    if (result[QLatin1String("type")].toString() == QLatin1String("exception")) {
        failed = QStringLiteral("the script threw: ")
            + result[QLatin1String("exceptionDetails")][QLatin1String("text")].toString();
        return {};
    }
    return fromRemote(result[QLatin1String("result")]);
}

bool Browser::open(const QString& at)
{
    failed.clear();
    // A file of the folder, or a whole address.
    const QString address = QUrl(url()).resolved(QUrl(at)).toString();
    if (options.engine == Engine::firefox) {
        // "complete" holds the answer back until the page's load event.
        bidi(QStringLiteral("browsingContext.navigate"),
            { { "context", context }, { "url", address }, { "wait", "complete" } });
        return ok();
    }
    if (options.engine != Engine::webkit) {
        command("POST", QStringLiteral("url"), { { "url", address } });
        return ok();
    }
    // WebKitGTK's WebDriver runs no script before a page's own: its navigation returns at once
    // (its session's page load strategy is "none"), and the scripts run in the new page as soon
    // as it is there, while it still loads the program, which is what speaks to the console;
    // then it waits for the load, as a navigation does.
    script(QStringLiteral("window.tolvarLeft = true"));
    command("POST", QStringLiteral("url"), { { "url", address } });
    if (!ok())
        return false;
    // The mark set on the old page is gone in the new one, so the script does nothing but return
    // false until the navigation has taken place. Then it installs the console keeper and the
    // preloads, once, as the true it returns ends the wait. The line breaks keep a trailing //
    // comment in one script from swallowing the next.
    const QString inNewPage = QStringLiteral("if (window.tolvarLeft) return false;")
        + QLatin1String(consoleKept) + preloads.join('\n') + QStringLiteral("\nreturn true;");
    // A script sent while the pages change may fail; its null reads as false and it is tried
    // again.
    if (!within(60, [&] { return script(inNewPage).toBool(); })) {
        failed = QStringLiteral("the page did not open within 60 s");
        return false;
    }
    if (!within(300, [&] {
            return script(QStringLiteral("return document.readyState")).toString()
                == QLatin1String("complete");
        })) {
        failed = QStringLiteral("the page did not load within 300 s");
        return false;
    }
    return true;
}

// These are the names switchTo() takes: context ids in Firefox, window handles in the others.
QStringList Browser::tabs()
{
    QStringList handles;
    if (options.engine == Engine::firefox) {
        for (const auto& c : bidi(QStringLiteral("browsingContext.getTree"),
                 { { "maxDepth", 0 } })[QLatin1String("contexts")]
                                 .toArray())
            handles << c[QLatin1String("context")].toString();
        return handles;
    }
    for (const auto& h : command("GET", QStringLiteral("window/handles")).toArray())
        handles << h.toString();
    return handles;
}

// Only makes the tab and returns its name. Commands keep going to the current one until switchTo()
// is called; the name is empty on failure.
QString Browser::newTab()
{
    if (options.engine == Engine::firefox) {
        QString tab = bidi(QStringLiteral("browsingContext.create"),
            { { "type", "tab" } })[QLatin1String("context")]
                          .toString();
        newTabShown(tab);
        return tab;
    }
    // MiniBrowser keeps a new tab hidden whatever WebDriver switches to, and a hidden page's
    // scripts wait: a window of its own there.
    const char* type = options.engine == Engine::webkit ? "window" : "tab";
    return command(
        "POST", QStringLiteral("window/new"), { { "type", type } })[QLatin1String("handle")]
        .toString();
}

void Browser::switchTo(const QString& tab)
{
    if (options.engine == Engine::firefox) {
        // Page commands in BiDi name their tab each time, so remembering the context is what
        // switches. Activating it brings it to the front, as a tab in the background gets few or
        // no animation frames.
        context = tab;
        bidi(QStringLiteral("browsingContext.activate"), { { "context", tab } });
        return;
    }
    command("POST", QStringLiteral("window"), { { "handle", tab } });
    // This also undoes a size that setViewport() gave the window before, so set the viewport after
    // switching.
    if (options.engine == Engine::webkit)
        windowAsChromiums();
}

// Afterwards no tab is current in any of the engines. switchTo() has to name one that is left
// before the next page command.
void Browser::closeTab()
{
    if (options.engine == Engine::firefox) {
        bidi(QStringLiteral("browsingContext.close"), { { "context", context } });
        context.clear();
        return;
    }
    command("DELETE", QStringLiteral("window"));
}

// Takes effect with the next load, not in the page open now, so call it before open(). Chromium
// keeps the script for the current tab, while Firefox runs it in all of them.
void Browser::beforeEachLoad(const QString& script)
{
    switch (options.engine) {
    case Engine::chromium:
        devtools(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"), { { "source", script } });
        break;
    case Engine::firefox:
        // BiDi wants a function, not bare statements. The line break before the brace keeps it out
        // of a // comment on the script's last line.
        bidi(QStringLiteral("script.addPreloadScript"),
            { { "functionDeclaration", "() => {" + script + "\n}" } });
        break;
    case Engine::webkit:
        // open() runs these itself once the new page is there, so they reach only pages opened
        // through it, not one that the page reloads or leads to.
        preloads << script;
        break;
    }
}

// Wraps the three schedulers so that each callback counts when it runs, not when it is asked for:
// an interval that fires five times adds 5, a timer cancelled in time adds nothing. A callback
// given as a string is passed on uncounted.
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

// Starts from 0 with each page load. A page loaded without the counter gives null, which reads as
// 0 as well, so call countWakeups() before opening the page.
long long Browser::wakeups() { return script("return window.tolvarWakeups").toInteger(); }

QJsonValue Browser::devtools(const QString& method, const QJsonObject& params)
{
    if (options.engine != Engine::chromium) {
        failed = method + QStringLiteral(": only Chromium has the DevTools protocol");
        return {};
    }
    return command(
        "POST", QStringLiteral("goog/cdp/execute"), { { "cmd", method }, { "params", params } });
}

bool Browser::bypassCache()
{
    switch (options.engine) {
    case Engine::chromium:
        // The first command keeps later loads from using the cache, the second empties what is in
        // it already.
        devtools(QStringLiteral("Network.setCacheDisabled"), { { "cacheDisabled", true } });
        devtools(QStringLiteral("Network.clearBrowserCache"));
        return ok();
    case Engine::firefox:
        bidi(QStringLiteral("network.setCacheBehavior"), { { "cacheBehavior", "bypass" } });
        return ok();
    case Engine::webkit:
        break;
    }
    // WebKitGTK has no command for this here. False comes back without a request being made or a
    // reason being set, so a caller can tell that the cache is still in use.
    return false;
}

// Chromium and Firefox are told to lay the page out at this size whatever their window measures.
// WebKitGTK has no such override, so its real window is resized until the page inside fits.
bool Browser::setViewport(QSize size, double pixelRatio)
{
    switch (options.engine) {
    case Engine::chromium:
        devtools(QStringLiteral("Emulation.setDeviceMetricsOverride"),
            { { "width", size.width() }, { "height", size.height() },
                { "deviceScaleFactor", pixelRatio }, { "mobile", false } });
        return ok();
    case Engine::firefox:
        bidi(QStringLiteral("browsingContext.setViewport"),
            { { "context", context },
                { "viewport",
                    QJsonObject { { "width", size.width() }, { "height", size.height() } } },
                { "devicePixelRatio", pixelRatio } });
        return ok();
    case Engine::webkit:
        break;
    }
    // The ratio was settled by GDK_SCALE when the browser started and cannot be changed now, so
    // any other is refused before the window is touched.
    const double ratio = script(QStringLiteral("return devicePixelRatio")).toDouble();
    if (pixelRatio != ratio) {
        failed = QStringLiteral("WebKitGTK's pixel ratio is %1, not %2").arg(ratio).arg(pixelRatio);
        return false;
    }
    const auto inner = [this] {
        const QJsonArray sizes
            = script(QStringLiteral("return [innerWidth, innerHeight]")).toArray();
        return QSize(sizes.at(0).toInt(), sizes.at(1).toInt());
    };
    // The window as large as the viewport and the window's own parts around it. The window
    // manager resizes it in its own time, on a busy machine long after the request: each new
    // size is waited for, and then a moment more, where it comes in steps.
    QSize window = size;
    QSize now = inner();
    // Each round adds what the page still lacks to the window. For 800 x 600 with 47 pixels of
    // window parts above the page, the first round asks for 800 x 600 and gets a page of 800 x
    // 553, so the second asks for 800 x 647 and gets 800 x 600. After three rounds it gives up.
    for (int tries = 0; tries < 3 && now != size; ++tries) {
        const QSize before = now;
        command("POST", QStringLiteral("window/rect"),
            { { "width", window.width() }, { "height", window.height() } });
        // A window that does not change within 5 s is not a failure yet; the next round asks
        // again.
        within(5, [&] { return inner() != before; });
        sleepMs(200);
        now = inner();
        window += size - now;
    }
    // Set only after the loop, since every script run by inner() clears `failed`.
    if (now != size) {
        failed = QStringLiteral("the viewport is %1 x %2, not %3 x %4")
                     .arg(now.width())
                     .arg(now.height())
                     .arg(size.width())
                     .arg(size.height());
    }
    return now == size;
}

// The script is the body of a function: it needs a `return` to give a result and finds its
// parameters in `arguments`. That is so by itself in WebDriver, and for Firefox the wrapping makes
// it so.
QJsonValue Browser::script(const QString& script, const QJsonArray& args)
{
    if (options.engine == Engine::firefox)
        return callFunction("function () {\n" + script + "\n}", args);
    return command(
        "POST", QStringLiteral("execute/sync"), { { "script", script }, { "args", args } });
}

QImage Browser::screenshot()
{
    const QString data = options.engine == Engine::firefox
        ? bidi(QStringLiteral("browsingContext.captureScreenshot"),
            { { "context", context } })[QLatin1String("data")]
              .toString()
        : command("GET", QStringLiteral("screenshot")).toString();
    const QByteArray png = QByteArray::fromBase64(data.toLatin1());
    // RGB32 has no transparency, so pixel() gives opaque colours that compare equal to constants
    // such as scaledgrid::white. After a failed request the data is empty and the image null, and
    // its empty rectangle is what Grid::board() and faults() notice.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// Nothing is released at the end: a button or key that the actions leave down stays down for the
// next call.
void Browser::perform(const QJsonArray& actions)
{
    if (options.engine == Engine::firefox) {
        bidi(QStringLiteral("input.performActions"),
            { { "context", context }, { "actions", actions } });
        return;
    }
    command("POST", QStringLiteral("actions"), { { "actions", actions } });
}

// All the clicks go in one request with no pause between them, so that two of them arrive fast
// enough to count as a double click.
void Browser::click(QPoint at, int times)
{
    QJsonArray actions { pointerAt(at) };
    for (int i = 0; i < times; ++i) {
        actions.append(QJsonObject { { "type", "pointerDown" }, { "button", 0 } });
        actions.append(QJsonObject { { "type", "pointerUp" }, { "button", 0 } });
    }
    perform({ mouse(actions) });
}

// The finger has an id of its own, because WebDriver does not let one id be a mouse at one time
// and a touch at another.
void Browser::tap(QPoint at)
{
    perform({ QJsonObject { { "type", "pointer" }, { "id", "finger" },
        { "parameters", QJsonObject { { "pointerType", "touch" } } },
        { "actions",
            QJsonArray { pointerAt(at), QJsonObject { { "type", "pointerDown" }, { "button", 0 } },
                QJsonObject { { "type", "pointerUp" }, { "button", 0 } } } } } });
}

// The pointer goes from start to end in one step, so the page sees a single move with the button
// down and no points in between.
void Browser::drag(QPoint from, QPoint to)
{
    perform({ mouse({ pointerAt(from), QJsonObject { { "type", "pointerDown" }, { "button", 0 } },
        pointerAt(to), QJsonObject { { "type", "pointerUp" }, { "button", 0 } } }) });
}

// The button stays down after this. moveAndRelease() has to follow, or later mouse actions start
// with it still pressed.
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
        // "Control+Shift+a" presses Control, Shift and a in that order and releases a, Shift and
        // Control, as a hand would. Each entry is let go before the next begins. The plus sign
        // only separates, so it cannot be named as a key itself.
        const QStringList held = key.split('+');
        for (const QString& k : held)
            actions.append(QJsonObject { { "type", "keyDown" }, { "value", keyValue(k) } });
        for (auto k = held.crbegin(); k != held.crend(); ++k)
            actions.append(QJsonObject { { "type", "keyUp" }, { "value", keyValue(*k) } });
    }
    perform({ QJsonObject { { "type", "key" }, { "id", "keyboard" }, { "actions", actions } } });
}

// Hands out what was said since the last call and forgets it, so a second call right after the
// first gives only what is new.
QStringList Browser::console()
{
    if (options.engine == Engine::firefox) {
        // What came in since, read up to now: a script's answer comes after the events before it.
        script(QStringLiteral("return 0"));
        return std::exchange(said, {});
    }
    if (options.engine == Engine::webkit) {
        // The lines live in the page and go with it, so read them before opening another. The
        // page's list is emptied in the same script that returns it, so nothing said in between is
        // lost.
        QStringList kept;
        const QJsonArray all = script(QStringLiteral("const said = window.tolvarConsole || [];"
                                                     "window.tolvarConsole = []; return said;"))
                                   .toArray();
        for (const auto& s : all)
            kept << s.toString();
        return kept;
    }
    // A list of its own that hides the member of the same name, which only Firefox's events fill.
    // ChromeDriver keeps the log here and empties it when it is read.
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
    // The driver (or Firefox) and every process below it.
    std::vector<pid_t> found = processTree(driver);
    // Relies on processTree() naming the process it was given first; in another order a process of
    // the browser would be dropped instead. Firefox was started directly, so there the first one
    // is the browser and stays.
    if (options.engine != Engine::firefox)
        found.erase(found.begin()); // the driver itself is not the browser
    return found;
}
