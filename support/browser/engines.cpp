#include "engines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <unistd.h>

const char* const webKitDriver = "/usr/bin/WebKitWebDriver";
const char* const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

namespace {

// HOME and the XDG folders in the profile, for a browser that writes there beside it.
QStringList homeIn(const QString& profile)
{
    QStringList environment;
    for (const char* folder :
        { "HOME=home", "XDG_CONFIG_HOME=config", "XDG_CACHE_HOME=cache", "XDG_DATA_HOME=data" }) {
        const QString entry = QLatin1String(folder);
        const QString path = profile + '/' + entry.section('=', 1);
        QDir().mkpath(path);
        environment << entry.section('=', 0, 0) + '=' + path;
    }
    return environment;
}

// Firefox on its own: no first-run pages, no updates, nothing of it out to the network (beside
// what it sets itself under remote control).
const char* const firefoxPreferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_first_run_url", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("captivedetect.canonicalURL", "");
user_pref("media.gmp-manager.url", "");
user_pref("browser.region.network.url", "");
user_pref("browser.topsites.contile.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
)";

} // namespace

QString chromium()
{
    const QString named = qEnvironmentVariable("TOLVAR_CHROMIUM");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : named;
}

QStringList chromiumArguments(const QString& profile)
{
    QStringList args { "--user-data-dir=" + profile, "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-quic", "--disable-default-apps",
        // WebGL in software where there is no GPU, as here, asked for rather than fallen back to.
        "--enable-unsafe-swiftshader" };
    if (geteuid() == 0)
        args << "--no-sandbox"; // Chromium will not start as root with its sandbox
    return args;
}

QStringList firefoxArguments(const QString& profile)
{
    return { QStringLiteral("--profile"), profile, QStringLiteral("--no-remote"),
        QStringLiteral("--new-instance") };
}

bool writeFirefoxPreferences(const QString& profile, const QByteArray& more)
{
    QFile prefs(profile + QStringLiteral("/user.js"));
    const QByteArray text = firefoxPreferences + more;
    return prefs.open(QIODevice::WriteOnly) && prefs.write(text) == text.size();
}

const std::vector<EngineInstall>& engines()
{
    static const std::vector<EngineInstall> table {
        { Engine::chromium, "chromium", "Chromium", "chromium", chromium,
            [](const QString&) { return QStringList(); } },
        { Engine::firefox, "firefox", "Firefox ESR", "firefox-esr",
            [] { return QStandardPaths::findExecutable(QStringLiteral("firefox-esr")); },
            // What it writes outside its profile too (crash reports, pings, caches, a downloads
            // folder) goes into it.
            [](const QString& profile) {
                return homeIn(profile) << QStringLiteral("MOZ_CRASHREPORTER_DISABLE=1");
            } },
        { Engine::webkit, "webkit", "WebKitGTK", "webkit2gtk-driver",
            [] {
                return QFileInfo(QLatin1String(miniBrowser)).isExecutable()
                    ? QString::fromLatin1(miniBrowser)
                    : QString();
            },
            // Its website data, caches and service workers where the XDG folders are.
            homeIn },
    };
    return table;
}

const EngineInstall& engineInstall(Engine engine)
{
    return *std::find_if(engines().begin(), engines().end(),
        [&](const EngineInstall& e) { return e.engine == engine; });
}
