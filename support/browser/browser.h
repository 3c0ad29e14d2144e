// A page in a real browser, as a person meets it: a folder served over HTTP from 127.0.0.1
// (webserver.py, which serves a file's precompressed twin where there is one), opened in one of
// three engines, each driven through WebDriver behind one interface:
//   Chromium     headless, through ChromeDriver (WebDriver classic, and the DevTools protocol
//                through it for what only Chromium offers);
//   Firefox ESR  in a window on the display (headless it has no WebGL here), through its own
//                WebDriver BiDi (Debian has no geckodriver);
//   WebKitGTK    its MiniBrowser in a window on the display, through WebKitWebDriver (WebDriver
//                classic).
// Input goes in as a person gives it (pointer and key actions at page coordinates); the page
// comes back as screenshots, and what the browser's console said.
//
// Each browser is Debian's (TOLVAR_CHROMIUM names another Chromium), with a profile of its own
// that is gone afterwards, and nothing of it reaches out to the network.
#pragma once

#include "engines.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>
#include <vector>

class WebSocket;

// The engine the page is tested in: TOLVAR_BROWSER ("chromium", "firefox" or "webkit"), by
// default Chromium.
Engine testedEngine();
QString engineName(Engine engine);

// A folder served over HTTP on 127.0.0.1 by webserver.py, on a port of its own.
class PageServer {
public:
    explicit PageServer(const QString& folder);
    ~PageServer() { stop(); }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Whether it answers, within `seconds`.
    bool answers(double seconds) const;
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }
    int portNumber() const { return port; }
    // Stops it: the folder is gone from the network.
    void stop();

private:
    pid_t pid = -1;
    int port = 0;
};

class Browser {
public:
    // Headless, or in a window on the display (DISPLAY) with the page on the accessibility bus
    // for a screen reader there.
    enum class Shown { headless, onDisplay };

    // What the browser is started with beside the usual.
    struct Options {
        Engine engine = testedEngine();
        // Firefox and WebKitGTK are always on the display.
        Shown shown = Shown::headless;
        // Device pixels to a CSS pixel, as on a screen scaled so; 0 for the screen's own.
        double scale = 0;
        bool webgl = true;
        // A host name that leads to 127.0.0.1, as to another machine serving the page.
        QString alias;
        QStringList chromiumArguments;
    };

    // Serves `folder` to a browser with no page open yet.
    Browser(const QString& folder, const Options& options);
    // With `arguments` beside the usual ones, for Chromium.
    explicit Browser(
        const QString& folder, const QStringList& arguments = {}, Shown shown = Shown::headless);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    Engine engine() const { return options.engine; }
    bool ok() const { return failed.isEmpty(); }
    // What could not be started, or why the browser refused the last request.
    QString failure() const { return failed; }
    // What of the options this engine cannot be given here, or nothing: then it was not started.
    QString unsupported() const { return cannot; }

    QString url() const { return server.url(); }
    // Opens `at`, a file of the folder or a whole address, by default the folder's index.html
    // (again); whether the browser answered.
    bool open(const QString& at = QString());
    // Stops serving the folder, as when the network is gone; the browser goes on.
    void stopServer() { server.stop(); }
    // The browser's tabs, as WebDriver names them; a new one, empty; the one commands go to; and
    // closing that one, after which commands go nowhere until switchTo().
    QStringList tabs();
    QString newTab();
    void switchTo(const QString& tab);
    void closeTab();
    // Runs `script` in every page opened from now on, before the page's own scripts (in
    // WebKitGTK, whose WebDriver cannot, as soon as the page has loaded).
    void beforeEachLoad(const QString& script);
    // Has every page opened from now on count its wakeups: the callbacks of setTimeout,
    // setInterval and requestAnimationFrame that run, each a time the page asked to be woken.
    void countWakeups();
    // The page's wakeups so far, since it was opened.
    long long wakeups();
    // A command of the DevTools protocol ("Network.clearBrowserCache", ...); its result. Only
    // Chromium has it.
    QJsonValue devtools(const QString& method, const QJsonObject& params = {});
    // Has the browser load every file from the network (or its service worker) from now on, not
    // from its own cache; whether it could (WebKitGTK's WebDriver cannot).
    bool bypassCache();
    // Gives the page a viewport of `size` CSS pixels at `pixelRatio` device pixels to one, as a
    // desktop browser's window of that size; whether the engine could be given it (WebKitGTK:
    // its window resized, at the screen's own pixel ratio only).
    bool setViewport(QSize size, double pixelRatio);
    // Runs `script` in the page (a function body; `arguments` holds `args`); what it returned.
    QJsonValue script(const QString& script, const QJsonArray& args = {});
    // The page's viewport as it is on the screen now; a null image when it could not be taken.
    QImage screenshot();

    // Input as a person gives it, at viewport coordinates; each waits until the browser has
    // dispatched it.
    void click(QPoint at, int times = 1);
    // A finger's tap on a touch screen.
    void tap(QPoint at);
    void drag(QPoint from, QPoint to);
    // A drag in two parts, with anything in between: a press at `from` and a move to `to`, the
    // button held; then a move to `to` and the release there.
    void pressAndMove(QPoint from, QPoint to);
    void moveAndRelease(QPoint to);
    // Presses each key in turn; "Alt+n" holds Alt over n, and keys name WebDriver's special keys
    // by their DOM names ("ArrowRight", "Home", "PageDown", "Tab", ...).
    void keys(const QStringList& keys);
    // Any actions of WebDriver's "perform actions", as its "actions" array.
    void perform(const QJsonArray& actions);

    // What the browser's console took in since the last call: messages, errors, unhandled
    // rejections and failed loads (but for the browser's own notes on its GL in software). In
    // WebKitGTK, what the page open now said since the script beforeEachLoad() runs there.
    QStringList console();

    // The browser's own processes (every process that its driver started and theirs; Firefox and
    // every process it started).
    std::vector<pid_t> processes() const;

private:
    void startChromium();
    void startWebKit();
    void startFirefox();
    // A tab of Firefox's given the viewport Chromium's window has; WebKitGTK's window the size.
    void newTabShown(const QString& tab);
    void windowAsChromiums();
    // A command of WebDriver classic.
    QJsonValue command(const char* method, const QString& path, const QJsonObject& body = {});
    // A command of WebDriver BiDi; its result. Events that come before its answer are kept.
    QJsonObject bidi(const QString& method, QJsonObject params = {});
    void event(const QJsonObject& message);
    // Runs a function's declaration in the page, with `args`; what it returned, as JSON.
    QJsonValue callFunction(const QString& declaration, const QJsonArray& args);

    Options options;
    QTemporaryDir profile;
    QString failed;
    QString cannot;
    PageServer server;
    pid_t driver = -1; // or Firefox itself
    int driverPort = 0;
    QString session;
    // Firefox's: its connection, the last command's id, the tab commands go to, and what its
    // console said.
    std::unique_ptr<WebSocket> socket;
    int lastId = 0;
    QString context;
    QStringList said;
    QStringList preloads; // WebKitGTK's scripts for each load
};
