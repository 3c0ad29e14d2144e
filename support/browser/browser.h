// A page in a real browser, as a person meets it: a folder served over HTTP from 127.0.0.1
// (webserver.py, which serves a file's precompressed twin where there is one), opened in a
// headless Chromium that ChromeDriver drives through its WebDriver interface. Input goes in as a
// person gives it (pointer and key actions at page coordinates); the page comes back as
// screenshots, and what the browser's console said.
//
// The browser is Debian's chromium (TOLVAR_CHROMIUM names another), with a profile of its own
// that is gone afterwards, and nothing of it reaches out to the network.
#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>
#include <vector>

// The browser: TOLVAR_CHROMIUM, or chromium on the PATH; empty where there is none.
QString chromium();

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

    // Serves `folder` to a browser with no page open yet; `arguments` go to Chromium beside the
    // usual ones.
    explicit Browser(
        const QString& folder, const QStringList& arguments = {}, Shown shown = Shown::headless);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool ok() const { return failed.isEmpty(); }
    // What could not be started, or why the browser refused the last request.
    QString failure() const { return failed; }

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
    // Runs `script` in every page opened from now on, before the page's own scripts.
    void beforeEachLoad(const QString& script);
    // Has every page opened from now on count its wakeups: the callbacks of setTimeout,
    // setInterval and requestAnimationFrame that run, each a time the page asked to be woken.
    void countWakeups();
    // The page's wakeups so far, since it was opened.
    long long wakeups();
    // A command of the DevTools protocol ("Network.clearBrowserCache", ...); its result.
    QJsonValue devtools(const QString& method, const QJsonObject& params = {});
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

    // What the browser's console took in since the last call: messages, errors and failed loads
    // (but for the browser's own notes on its GL in software).
    QStringList console();

    // The browser's own processes (every process that ChromeDriver started and theirs).
    std::vector<pid_t> processes() const;

private:
    QJsonValue command(const char* method, const QString& path, const QJsonObject& body = {});

    QTemporaryDir profile;
    QString failed;
    PageServer server;
    pid_t driver = -1;
    int driverPort = 0;
    QString session;
};
