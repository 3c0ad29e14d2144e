// The browser engines the page is tested and measured in, as Debian installs them, and what each
// is started with so that it keeps to itself: a profile folder of its own (its home, caches and
// data in it), nothing of it out to the network, no updates and no first-run pages. The browser
// driver (browser.h) and the page's probe in each engine (bench/engines.h) both start them so.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

enum class Engine { chromium, firefox, webkit };

struct EngineInstall {
    Engine engine;
    const char* name; // as TOLVAR_BROWSER and the probe name it: "chromium", "firefox", "webkit"
    const char* label; // as a person knows it: "Chromium", "Firefox ESR", "WebKitGTK"
    const char* package; // Debian's, that installs it
    // The browser's program, an absolute path; empty where it is not installed.
    QString (*program)();
    // Entries for its environment (spawn's form) with `profile` as its profile folder.
    QStringList (*environment)(const QString& profile);
};

// Every engine, Chromium first.
const std::vector<EngineInstall>& engines();
const EngineInstall& engineInstall(Engine engine);

// The browser: TOLVAR_CHROMIUM, or chromium on the PATH; empty where there is none.
QString chromium();
// Chromium's arguments for a profile of its own in `profile`: nothing to the network, WebGL in
// software where there is no GPU, and, as root, no sandbox (it will not start with it).
QStringList chromiumArguments(const QString& profile);

// Firefox's arguments for its profile in `profile`, a process of its own.
QStringList firefoxArguments(const QString& profile);
// Writes Firefox's preferences into `profile` (user.js), with `more` lines after them; whether it
// could.
bool writeFirefoxPreferences(const QString& profile, const QByteArray& more = {});

// Debian's WebKitGTK: its WebDriver, and the browser that comes with it.
extern const char* const webKitDriver;
extern const char* const miniBrowser;
