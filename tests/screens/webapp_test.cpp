// The page as an app (page.h): installable; kept by its service worker for visits without the
// network; updated to a new build whole, never to a mix of two, and without a worker as it
// always was; whole on a tablet's, a phone's and a small window's screen, where a finger taps a
// cell and two fingers are the browser's; and installed, in a window of its own in a desktop
// session of the test's own.
#include "boards.h"
#include "browser.h"
#include "browserpipe.h"
#include "layout.h"
#include "page.h"
#include "processes.h"
#include "scaledgrid.h"
#include "session.h"
#include "world/unittolvar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

using namespace unittolvar;
using namespace boards;

namespace {

// How the page's service worker stands: "activated" once it serves the page.
QString workerState(Browser& browser)
{
    return browser
        .script("return navigator.serviceWorker.getRegistration()"
                ".then((r) => r && r.active ? r.active.state : 'none')")
        .toString();
}
bool keptByItsWorker(Browser& browser)
{
    return within(30, [&] { return workerState(browser) == QLatin1String("activated"); });
}

QStringList cacheNames(Browser& browser)
{
    QStringList names;
    for (const auto& name : browser.script("return caches.keys()").toArray())
        names << name.toString();
    return names;
}

// As JSON text, for a message that shows it.
std::string json(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray { value })
        .toJson(QJsonDocument::Compact)
        .mid(1)
        .chopped(1)
        .toStdString();
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(text.toUtf8()) == text.toUtf8().size();
}

// The program's icon, desktop/org.tolvar.tolvar.svg (128 x 128), drawn at `size`: the colours
// of its cells and of a corner, as a page reads them ([r, g, b, a] each), or why it cannot be.
QString iconFaults(const QJsonArray& pixels)
{
    const QJsonArray white { 255, 255, 255, 255 };
    const QJsonArray green { 0, 128, 0, 255 };
    const QJsonArray red { 255, 0, 0, 255 };
    QStringList faults;
    if (pixels.size() != 4)
        return QStringLiteral("not read");
    if (pixels[0] != white)
        faults << QStringLiteral("the first cell is not white");
    if (pixels[1] != green)
        faults << QStringLiteral("the second cell is not green");
    if (pixels[2] != red)
        faults << QStringLiteral("the third cell of the second row is not red");
    if (pixels[3].toArray().at(3).toInt() != 0)
        faults << QStringLiteral("the corner outside the board is not transparent");
    return faults.join(QStringLiteral("; "));
}

} // namespace

// Browsers offer to install the page: its manifest, linked from it, names it, opens it in a
// window of its own at the folder it is served from, in the window's colours.
using PageAsAnApp = Page;

TEST_F(PageAsAnApp, IsInstallableWithTheWindowsNameAndColours)
{
    ONLY_IN_CHROMIUM("the manifest as it takes it, through its DevTools");
    EXPECT_EQ(json(browser->devtools(
                  "Page.getInstallabilityErrors")[QLatin1String("installabilityErrors")]),
        "[]");
    const QJsonValue app = browser->devtools("Page.getAppManifest");
    EXPECT_EQ(json(app[QLatin1String("errors")]), "[]");
    EXPECT_EQ(app[QLatin1String("url")].toString(), browser->url() + "tolvar.webmanifest");
    // As the browser takes it, and as it is written.
    const QJsonValue manifest = app[QLatin1String("manifest")];
    const QJsonObject written
        = QJsonDocument::fromJson(app[QLatin1String("data")].toString().toUtf8()).object();
    EXPECT_EQ(manifest[QLatin1String("name")].toString(), QStringLiteral("tolvar"));
    EXPECT_EQ(written[QLatin1String("short_name")].toString(), QStringLiteral("tolvar"));
    EXPECT_FALSE(manifest[QLatin1String("description")].toString().isEmpty());
    EXPECT_EQ(manifest[QLatin1String("display")].toString(), QStringLiteral("kStandalone"));
    for (const char* field : { "startUrl", "scope", "id" })
        EXPECT_EQ(manifest[QLatin1String(field)].toString(), browser->url()) << field;
    // Written relative to the manifest: the folder may be served from any path.
    EXPECT_EQ(written[QLatin1String("start_url")].toString(), QStringLiteral("./"));
    EXPECT_EQ(written[QLatin1String("scope")].toString(), QStringLiteral("./"));

    // The window's colour, as the screen shows it right of the grid.
    const QRgb shown = screenshot().pixel(grid.at(1000, 300));
    const QString colour
        = QStringLiteral("rgba(%1,%2,%3,1)").arg(qRed(shown)).arg(qGreen(shown)).arg(qBlue(shown));
    EXPECT_EQ(manifest[QLatin1String("themeColor")].toString(), colour);
    EXPECT_EQ(manifest[QLatin1String("backgroundColor")].toString(), colour);
}

// Its icons are the program's own, in the sizes browsers ask for and as the drawing itself.
TEST_F(PageAsAnApp, HasTheProgramsIconInTheSizesBrowsersAskFor)
{
    ONLY_IN_CHROMIUM("the manifest as it takes it, through its DevTools");
    const QJsonArray icons
        = browser->devtools(
                     "Page.getAppManifest")[QLatin1String("manifest")][QLatin1String("icons")]
              .toArray();
    struct Icon {
        const char* sizes;
        const char* type;
        int size; // drawn at
    };
    for (const Icon& wanted : { Icon { "192x192", "image/png", 192 },
             Icon { "512x512", "image/png", 512 }, Icon { "0x0", "image/svg+xml", 128 } }) {
        const auto icon = std::find_if(icons.begin(), icons.end(), [&](const QJsonValue& i) {
            return i[QLatin1String("sizes")].toString() == QLatin1String(wanted.sizes)
                && i[QLatin1String("type")].toString() == QLatin1String(wanted.type);
        });
        ASSERT_NE(icon, icons.end()) << wanted.sizes << " " << wanted.type;
        // Drawn in the page, and read back at the centres of three cells and at a corner.
        const QJsonArray drawn
            = browser
                  ->script(
                      "return (async () => {"
                      "  const image = new Image();"
                      "  image.src = arguments[0];"
                      "  await image.decode();"
                      "  const canvas = new OffscreenCanvas(image.width, image.height);"
                      "  const context = canvas.getContext('2d', { willReadFrequently: true });"
                      "  context.drawImage(image, 0, 0);"
                      "  const at = (x, y) => Array.from(context.getImageData("
                      "      Math.floor(x * image.width / 128),"
                      "      Math.floor(y * image.height / 128), 1, 1).data);"
                      "  return [image.width, image.height,"
                      "      [at(22, 22), at(52, 22), at(82, 52), at(1, 1)]];"
                      "})()",
                      { (*icon)[QLatin1String("url")].toString() })
                  .toArray();
        ASSERT_EQ(drawn.size(), 3) << wanted.sizes << ": " << browser->failure().toStdString();
        EXPECT_EQ(drawn[0].toInt(), wanted.size) << wanted.type;
        EXPECT_EQ(drawn[1].toInt(), wanted.size) << wanted.type;
        EXPECT_EQ(iconFaults(drawn[2].toArray()), QString()) << wanted.sizes << " " << wanted.type;
    }
}

// Served from a folder deeper on the server, the page is the app of that folder, and its worker
// keeps it there.
TEST(PageFromAnyPath, IsTheAppOfItsFolder)
{
    QTemporaryDir served;
    ASSERT_TRUE(QDir(served.path()).mkpath(QStringLiteral("apps")));
    ASSERT_TRUE(QFile::link(pageFolder(), served.path() + QStringLiteral("/apps/tolvar")));
    ASSERT_TRUE(writeText(
        served.path() + QStringLiteral("/index.html"), QStringLiteral("<!doctype html>")));
    Browser browser(served.path());
    ASSERT_TRUE(browser.ok()) << browser.failure().toStdString();
    const QString folder = browser.url() + QStringLiteral("apps/tolvar/");
    const ProgramWindow window = startProgram(browser, folder);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();

    if (browser.engine() == Engine::chromium) { // the manifest as the browser takes it
        EXPECT_EQ(json(browser.devtools(
                      "Page.getInstallabilityErrors")[QLatin1String("installabilityErrors")]),
            "[]");
        const QJsonValue manifest
            = browser.devtools("Page.getAppManifest")[QLatin1String("manifest")];
        for (const char* field : { "startUrl", "scope", "id" })
            EXPECT_EQ(manifest[QLatin1String(field)].toString(), folder) << field;
    }
    ASSERT_TRUE(keptByItsWorker(browser));
    EXPECT_EQ(
        browser.script("return navigator.serviceWorker.ready.then((r) => r.scope)").toString(),
        folder);
    const QStringList caches = cacheNames(browser);
    ASSERT_EQ(caches.size(), 1);
    EXPECT_TRUE(caches[0].startsWith(QStringLiteral("tolvar ") + folder + ' '))
        << caches[0].toStdString();
}

// After its first visit the page runs without the network: reloaded with the server gone and the
// browser's own cache passed by (where its WebDriver can), every file comes from the worker's
// cache, and every command works.
using PageOffline = Page;

TEST_F(PageOffline, RunsWithTheServerGoneAndTheBrowsersCacheEmpty)
{
    ASSERT_TRUE(keptByItsWorker(*browser)) << "no service worker took the page over";
    browser->stopServer();
    // (WebKitGTK's WebDriver cannot: there the worker serves from its cache whatever the
    // browser's own holds.)
    browser->bypassCache();
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    grid = window.grid();

    // The page is the worker's, and every file it loads goes through it; in Chromium, which says
    // so of each, the page and each file it loaded came from the worker's cache.
    EXPECT_TRUE(browser->script("return navigator.serviceWorker.controller !== null").toBool());
    const QJsonArray loads = browser
                                 ->script("return [...performance.getEntriesByType('navigation'),"
                                          " ...performance.getEntriesByType('resource')]"
                                          ".map((e) => [e.name, e.workerStart > 0,"
                                          " e.deliveryType])")
                                 .toArray();
    EXPECT_GE(loads.size(), 6) << "the page, its three scripts, the program's two files";
    for (const auto& load : loads) {
        if (browser->engine() != Engine::chromium)
            break;
        EXPECT_TRUE(load[1].toBool())
            << load[0].toString().toStdString() << " not through the worker";
        EXPECT_EQ(load[2].toString(), QStringLiteral("cache-storage"))
            << load[0].toString().toStdString();
    }

    stoppedAndEmpty();
    clickCell(10, 5);
    Raum expected {};
    expected[11][6] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "after a click on a cell";
    // The screen lags a generation behind: the second step shows the first, in which the lone
    // cell is gone.
    keys({ "alt+n", "alt+n" });
    EXPECT_TRUE(matches(waitForBoard(Raum {}), Raum {})) << "after Alt+N twice";
    const QRect zufall = layout::random.translated(layout::panel.topLeft());
    browser->click(window.at(zufall.center()));
    EXPECT_TRUE(randomLooking(waitFor(randomLooking))) << "after a click on Zufall";
}

namespace {

// Builds of the page, made from the one under test as the next build would differ from it: each
// of the page's own files says which build it is (into window.tolvarBuilds as it runs), and the
// build's service worker lists them (precache.cmake, as the build makes it). They are put up on
// the server one after another, into the one folder it serves.
class PageUpdates : public Page {
protected:
    static void SetUpTestSuite()
    {
        served = std::make_unique<QTemporaryDir>();
        putUp("A");
        browser = std::make_unique<Browser>(served->path());
    }
    static void TearDownTestSuite()
    {
        browser.reset();
        served.reset();
    }

    // What each of the page's files of a build says of itself, in the order they run.
    static QStringList allOf(const char* build)
    {
        QStringList all;
        for (const char* file : { "index.html", "fit.js", "access.js", "loader.js", "tolvar.js" })
            all << QStringLiteral("%1 %2").arg(QLatin1String(build), QLatin1String(file));
        return all;
    }

    // Build `name` on the server: all of it, or only the files `only`, as a server caught halfway
    // through putting it up holds it.
    static void putUp(const char* name, const QStringList& only = {})
    {
        QTemporaryDir build;
        for (QDirIterator it(pageFolder(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString from = it.next();
            const QString to = build.path() + from.mid(pageFolder().size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        const QString mark = QStringLiteral("(window.tolvarBuilds = window.tolvarBuilds || [])"
                                            ".push(\"%1 %2\");\n");
        const QString index = build.path() + QStringLiteral("/index.html");
        writeText(index,
            readText(index).replace(QStringLiteral("<head>\n"),
                QStringLiteral("<head>\n<script>") + mark.arg(QLatin1String(name), "index.html")
                    + QStringLiteral("</script>\n")));
        for (const char* file : { "fit.js", "access.js", "loader.js", "tolvar.js" }) {
            const QString path = build.path() + '/' + QLatin1String(file);
            writeText(
                path, readText(path) + '\n' + mark.arg(QLatin1String(name), QLatin1String(file)));
        }
        // Its precompressed twins would be the file as it was.
        QFile::remove(build.path() + QStringLiteral("/tolvar.js.gz"));
        QFile::remove(build.path() + QStringLiteral("/tolvar.js.br"));
        const CommandOutput made = runToEnd(
            { QStringLiteral(TOLVAR_CMAKE), QStringLiteral("-DFOLDER=") + build.path(),
                QStringLiteral("-DTEMPLATE=" TOLVAR_WEB_SOURCE "/service-worker.js"),
                QStringLiteral("-P"), QStringLiteral(TOLVAR_WEB_SOURCE "/precache.cmake") },
            {});
        ASSERT_TRUE(made.succeeded) << made.text.toStdString();

        for (QDirIterator it(build.path(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString from = it.next();
            const QString file = from.mid(build.path().size() + 1);
            if (!only.isEmpty() && !only.contains(file))
                continue;
            const QString to = served->path() + '/' + file;
            QDir().mkpath(QFileInfo(to).path());
            QFile::remove(to);
            ASSERT_TRUE(QFile::copy(from, to)) << file.toStdString();
        }
        if (only.isEmpty()) {
            QFile::remove(served->path() + QStringLiteral("/tolvar.js.gz"));
            QFile::remove(served->path() + QStringLiteral("/tolvar.js.br"));
        }
    }

    // The cache of the build on the server: named for its folder and its hash.
    QString cacheOfTheServersBuild() const
    {
        const QRegularExpression build(QStringLiteral("const build = \"([0-9a-f]+)\""));
        const QString hash
            = build.match(readText(served->path() + QStringLiteral("/service-worker.js")))
                  .captured(1);
        return QStringLiteral("tolvar %1 %2").arg(browser->url(), hash);
    }

    // Waits until the one cache of the page's kept is the server's build's: the old build's gone.
    ::testing::AssertionResult onlyTheServersBuildKept() const
    {
        if (within(10,
                [&] { return cacheNames(*browser) == QStringList { cacheOfTheServersBuild() }; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "kept: " << cacheNames(*browser).join(QStringLiteral(", ")).toStdString();
    }

    QStringList running() const
    {
        QStringList said;
        for (const auto& s : browser->script("return window.tolvarBuilds || []").toArray())
            said << s.toString();
        return said;
    }
    // The middle of the element of the page with that id, where a click goes to it.
    QPoint centreOf(const char* id) const
    {
        const QJsonArray r = browser
                                 ->script("const r = document.getElementById(arguments[0])"
                                          ".getBoundingClientRect();"
                                          "return [r.left + r.width / 2, r.top + r.height / 2];",
                                     { QLatin1String(id) })
                                 .toArray();
        return QPointF(r.at(0).toDouble(), r.at(1).toDouble()).toPoint();
    }
    bool offered() const
    {
        return !browser->script("return document.getElementById('update').hidden").toBool();
    }
    bool waiting() const
    {
        return browser
            ->script("return navigator.serviceWorker.getRegistration()"
                     ".then((r) => Boolean(r && r.waiting))")
            .toBool();
    }
    // The registration's workers and their states, for a failure to say.
    QString workers() const
    {
        return browser
            ->script("return navigator.serviceWorker.getRegistration().then((r) => !r ? 'none'"
                     "  : ['installing', 'waiting', 'active'].map((w) => `${w} `"
                     "      + (r[w] ? r[w].state : 'none')).join(', '))")
            .toString();
    }
    // Asks the browser to look for a new build now; how the worker of the one it found ended up:
    // "installed" (waiting to take over), "redundant" (given up), or "none" when it found none.
    QString lookForANewBuild() const
    {
        return browser
            ->script("return (async () => {"
                     "  const registration = await navigator.serviceWorker.getRegistration();"
                     "  await registration.update();"
                     "  const worker = registration.installing || registration.waiting;"
                     "  if (!worker) return 'none';"
                     "  await new Promise((settled) => {"
                     "    const check = () => ['installed', 'redundant'].includes(worker.state)"
                     "        && settled();"
                     "    worker.addEventListener('statechange', check);"
                     "    check();"
                     "  });"
                     "  return worker.state;"
                     "})()")
            .toString();
    }

    static std::unique_ptr<QTemporaryDir> served;
};

std::unique_ptr<QTemporaryDir> PageUpdates::served;

} // namespace

// A new build on the server is found on a visit and made ready beside the old one, which goes on
// serving every page of it; once no page of the old build is open, the next visit runs the new
// one, and the old one's cache is gone.
TEST_F(PageUpdates, ANewBuildRunsOnceEveryPageOfTheOldOneIsClosed)
{
    ASSERT_TRUE(keptByItsWorker(*browser));
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_EQ(running(), allOf("A"));
    const QString cacheOfA = cacheOfTheServersBuild();
    EXPECT_EQ(cacheNames(*browser), QStringList { cacheOfA });

    putUp("B");
    const QString first = browser->tabs().value(0);
    const QString second = browser->newTab();
    browser->switchTo(second);
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_TRUE(within(30, [&] { return waiting(); }))
        << "the new build was not made ready: " << workers().toStdString();
    EXPECT_EQ(running(), allOf("A"));
    // The page hears of it from an event of its own, which may come a moment after the browser
    // says so.
    EXPECT_TRUE(within(10, [&] { return offered(); })) << "the page does not offer the new build";
    QStringList both { cacheOfA, cacheOfTheServersBuild() };
    QStringList caches = cacheNames(*browser);
    std::sort(both.begin(), both.end());
    std::sort(caches.begin(), caches.end());
    EXPECT_EQ(caches, both);

    // Put off, the offer is gone, and the old build goes on.
    browser->click(centreOf("later"));
    EXPECT_TRUE(within(10, [&] { return !offered(); })) << "the offer stays when put off";
    EXPECT_EQ(running(), allOf("A"));

    // Visited again while the other page is open: the old build still.
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_EQ(running(), allOf("A"));

    // Every page of it closed (an empty tab left), the next visit is the new build's.
    const QString empty = browser->newTab();
    for (const QString& tab : { first, second }) {
        browser->switchTo(tab);
        browser->closeTab();
    }
    browser->switchTo(empty);
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_EQ(running(), allOf("B"));
    EXPECT_FALSE(offered());
    EXPECT_TRUE(onlyTheServersBuildKept());
}

// Offered a new build, a person who takes it up runs it at once: the page starts again with it.
TEST_F(PageUpdates, ANewBuildRunsAtOnceWhenThePersonTakesItUp)
{
    ASSERT_TRUE(keptByItsWorker(*browser));
    const QStringList before = running();
    ASSERT_EQ(before.size(), 5);
    putUp("C");
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    ASSERT_TRUE(within(30, [&] { return offered(); })) << "the page does not offer the new build";
    EXPECT_EQ(running(), before);

    browser->click(centreOf("restart"));
    EXPECT_TRUE(within(30, [&] {
        return running() == allOf("C")
            && browser->script("return document.getElementById('status').hidden").toBool();
    })) << running().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(onlyTheServersBuildKept());
}

// A server holding a new build in part (its worker and page up, the rest still the old build's)
// is passed by: the new worker gives up and keeps nothing, the old build goes on running whole;
// once the build is up whole, it is taken.
TEST_F(PageUpdates, ABuildHalfPutUpIsPassedBy)
{
    ASSERT_TRUE(keptByItsWorker(*browser));
    const QStringList before = running();
    ASSERT_EQ(before.size(), 5);
    const QString cacheBefore = cacheOfTheServersBuild();
    ASSERT_EQ(cacheNames(*browser), QStringList { cacheBefore });

    putUp("D", { QStringLiteral("service-worker.js"), QStringLiteral("index.html") });
    EXPECT_EQ(lookForANewBuild(), QStringLiteral("redundant"))
        << "the worker of a build the server holds in part was installed";
    EXPECT_EQ(cacheNames(*browser), QStringList { cacheBefore });
    window = startProgram(*browser);
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_EQ(running(), before);

    putUp("D");
    EXPECT_EQ(lookForANewBuild(), QStringLiteral("installed"));
}

namespace {

// Over plain HTTP from a host other than this machine the browser gives the page no service
// worker: it runs as it always did, from the network.
class PageOverPlainHttp : public Page {
protected:
    static void SetUpTestSuite()
    {
        Browser::Options options;
        options.alias = QStringLiteral("tolvar.test");
        browser = std::make_unique<Browser>(pageFolder(), options);
    }
    QString address() const override
    {
        return QString(browser->url())
            .replace(QStringLiteral("127.0.0.1"), QStringLiteral("tolvar.test"));
    }
};

} // namespace

TEST_F(PageOverPlainHttp, RunsWithoutAServiceWorkerAsItAlwaysDid)
{
    EXPECT_FALSE(browser->script("return window.isSecureContext").toBool());
    EXPECT_FALSE(browser->script("return 'serviceWorker' in navigator").toBool());
    // Visited again, it comes from the network again.
    window = startProgram(*browser, address());
    ASSERT_TRUE(window.failure.isEmpty()) << window.failure.toStdString();
    EXPECT_EQ(browser->script("return performance.getEntriesByType('navigation')[0].workerStart")
                  .toDouble(),
        0.0);
    stoppedAndEmpty();
    clickCell(30, 7);
    Raum expected {};
    expected[31][8] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected));
}

namespace {

// A screen the page is shown on, as the browser emulates it: in CSS pixels, with so many device
// pixels to one, a phone's or a tablet's (which scale a page by its viewport) or a desktop
// browser's window.
struct Screen {
    const char* name;
    int width;
    int height;
    double pixelRatio;
    bool mobile;
};
void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }

class PageOnAScreen : public Page, public ::testing::WithParamInterface<Screen> {
protected:
    // Each test in a browser of its own: opened again in a tab, a page keeps the zoom it had,
    // and in one opened at another address headless Chromium gives the page no synthesized
    // touch.
    void SetUp() override
    {
        if (GetParam().mobile) {
            ONLY_IN_CHROMIUM("a phone's and a tablet's screen, their viewport and fingers, "
                             "through its DevTools");
        }
        browser = std::make_unique<Browser>(pageFolder());
        emulate(GetParam().width, GetParam().height);
        Page::SetUp();
    }

    // The screen, held as `width` x `height`, fingers on it; a desktop browser's window of that
    // size in every engine.
    static void emulate(int width, int height)
    {
        if (!GetParam().mobile && browser->engine() != Engine::chromium) {
            ASSERT_TRUE(browser->setViewport(QSize(width, height), GetParam().pixelRatio))
                << browser->failure().toStdString();
            return;
        }
        const bool portrait = height > width;
        browser->devtools(QStringLiteral("Emulation.setDeviceMetricsOverride"),
            { { "width", width }, { "height", height },
                { "deviceScaleFactor", GetParam().pixelRatio }, { "mobile", GetParam().mobile },
                { "screenOrientation",
                    QJsonObject { { "type", portrait ? "portraitPrimary" : "landscapePrimary" },
                        { "angle", portrait ? 0 : 90 } } } });
        browser->devtools(QStringLiteral("Emulation.setTouchEmulationEnabled"),
            { { "enabled", true }, { "maxTouchPoints", 5 } });
    }
    // The scale that shows the window with the page's margin around it (1268 x 685) whole.
    static double fitting(int width, int height)
    {
        return std::min({ 1.0, width / 1268.0, height / 685.0 });
    }

    // Fingers put down, moved or lifted: those on the screen after it, at the page's coordinates.
    void touch(const char* type, const std::vector<QPointF>& fingers = {}) const
    {
        // Moved no faster than a touch screen reports moves: the browser takes a pinch from
        // moves that come as fingers make them.
        if (std::strcmp(type, "touchMove") == 0)
            sleepMs(16);
        QJsonArray points;
        for (const QPointF& p : fingers)
            points.append(QJsonObject { { "x", p.x() }, { "y", p.y() } });
        browser->devtools(QStringLiteral("Input.dispatchTouchEvent"),
            { { "type", type }, { "touchPoints", points } });
    }
    void tapCell(int c, int r) const
    {
        touch("touchStart", { cellCentre(c, r) });
        touch("touchEnd");
    }
    // Two fingers put down around the middle of the window's part in view, `from` pixels of the
    // screen apart (device-independent), moved to `to` apart and lifted: a pinch, which zooms in
    // when `to` is the larger. The fingers stay where they are on the screen while the page
    // zooms under them, which moves them in the page's coordinates.
    void pinch(double from, double to) const
    {
        const QPointF middle
            = ((window.shown & window.viewport).center() - window.viewport.topLeft())
            * window.viewportScale;
        const auto fingers = [&](double apart) {
            const double scale = browser->script("return visualViewport.scale").toDouble();
            const QPointF offset(apart / 2, apart / 4);
            return std::vector<QPointF> { (middle - offset) / scale, (middle + offset) / scale };
        };
        touch("touchStart", fingers(from));
        for (int step = 1; step <= 8; ++step)
            touch("touchMove", fingers(from + (to - from) * step / 8));
        touch("touchEnd");
    }
    // The window where it is once the view holds still after a pinch (the browser zooms on for a
    // moment after the fingers are lifted).
    void measureStill()
    {
        within(5, [&] {
            const ProgramWindow before = window;
            sleepMs(100);
            measure();
            return window.viewport == before.viewport
                && window.viewportScale == before.viewportScale;
        });
    }
    // Zoomed out with two fingers until the page is back at the scale `whole` it opened at, the
    // window whole in view.
    void zoomedOut(double whole)
    {
        for (int pinches = 0; pinches < 6; ++pinches) {
            measure();
            pinch(300, 40);
            measureStill();
            if (window.inView() && window.viewportScale <= whole * 1.001)
                return;
        }
    }

    // The window whole in view at the scale that fits `width` x `height`, with its board and every
    // button on the screen; what is not so.
    QString wholeAt(int width, int height)
    {
        QString faults;
        within(10, [&] {
            measure();
            faults.clear();
            const double scale = window.zoom() * window.viewportScale;
            const double wanted = fitting(width, height);
            if (!window.inView())
                faults += QStringLiteral("the window is not all in view; ");
            if (scale < wanted * 0.98 || scale > wanted * 1.001)
                faults += QStringLiteral("shown at %1, not %2; ").arg(scale).arg(wanted);
            const QImage image = screenshot();
            if (!valid(grid.board(image)))
                faults += QStringLiteral("no board on the screen; ");
            faults += windowFaults(image, grid);
            return faults.isEmpty();
        });
        return faults;
    }
};

} // namespace

// The page opens with the window whole in view, scaled down where the screen is smaller than it
// and its margin, at its own size and crisp where it is not; turned, it follows.
TEST_P(PageOnAScreen, ShowsTheWindowWholeAndFollowsARotation)
{
    const Screen& screen = GetParam();
    EXPECT_EQ(wholeAt(screen.width, screen.height), QString());
    if (fitting(screen.width, screen.height) == 1) {
        EXPECT_EQ(window.shown.size().toSize(), QSize(1236, 621));
        EXPECT_EQ(window.viewportScale, 1);
        EXPECT_EQ(grid.faults(screenshot()), QString());
    }
    if (!screen.mobile)
        return; // a window on a desktop is not turned
    emulate(screen.height, screen.width);
    EXPECT_EQ(wholeAt(screen.height, screen.width), QString()) << "turned";
}

// A click, and a tap, changes the cell under it and no other, at the scale the page opens at and
// zoomed in with two fingers. A click in every engine: each shows the page smaller its own way
// (WebKitGTK by a transform, where its CSS zoom leaves the canvas's bounding rectangle unzoomed).
TEST_P(PageOnAScreen, ATapChangesTheCellUnderTheFingerAndNoOther)
{
    stoppedAndEmpty();
    Raum expected {};
    clickCell(40, 10);
    expected[41][11] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "after a click";
    ONLY_IN_CHROMIUM("fingers on a touch screen, through its DevTools");
    tapCell(30, 7);
    expected[31][8] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "after a tap";
    clickCell(60, 20);
    expected[61][21] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "after a click";

    const double whole = window.viewportScale;
    pinch(60, 300);
    measureStill();
    ASSERT_GT(window.viewportScale, whole * 1.2) << "two fingers did not zoom in";
    // The cell in the middle of the view, in the window's own pixels.
    const QPointF middle = (window.viewport.center() - window.shown.topLeft()) / window.zoom();
    const int c = std::clamp(int(middle.x() - 2) / 10, 0, 79);
    const int r = std::clamp(int(middle.y() - 2) / 20, 0, 23);
    tapCell(c, r);
    S& tapped = expected[c + 1][r + 1];
    tapped = tapped == leer ? gruen : tapped == gruen ? rot : leer;
    zoomedOut(whole);
    ASSERT_TRUE(window.inView()) << "two fingers did not zoom out again";
    EXPECT_TRUE(matches(waitForBoard(expected), expected))
        << "after a tap at " << c << ", " << r << ", zoomed in to " << window.viewportScale;
}

// Two fingers on the board are the browser's, to zoom and pan with: the page cancels none of
// their touch events, and the board does not change under them, whether the fingers land at
// once or one after the other. One finger is the program's: but for its start, which a second
// finger may yet make a pinch of, its touch is cancelled, and over the window the browser may
// only zoom, so that it neither pans nor scrolls with it.
TEST_P(PageOnAScreen, TwoFingersAreLeftToTheBrowser)
{
    ONLY_IN_CHROMIUM("fingers on a touch screen, through its DevTools");
    stoppedAndEmpty();
    EXPECT_EQ(browser
                  ->script("return getComputedStyle(document.getElementById('screen'))"
                           ".touchAction")
                  .toString(),
        QStringLiteral("pinch-zoom"));
    // Each touch event as the page leaves it: its type, the fingers it is about, whether cancelled.
    browser->script("window.tolvarTouches = [];"
                    "for (const type of ['touchstart', 'touchmove', 'touchend'])"
                    "  window.addEventListener(type, (e) => window.tolvarTouches.push([type,"
                    "      e.touches.length + (type === 'touchend' ? e.changedTouches.length : 0),"
                    "      e.defaultPrevented]));");
    const auto touches = [&] {
        const QJsonArray all = browser
                                   ->script("const t = window.tolvarTouches;"
                                            "window.tolvarTouches = []; return t;")
                                   .toArray();
        QStringList said;
        for (const auto& t : all) {
            said << QStringLiteral("%1 of %2%3")
                        .arg(t[0].toString())
                        .arg(t[1].toInt())
                        .arg(t[2].toBool() ? QStringLiteral(", cancelled") : QString());
        }
        return said;
    };

    // Two fingers at once, spread apart over the board and lifted: the browser zooms in, and
    // zoomed out again the board is as it was.
    const double whole = window.viewportScale;
    pinch(60, 300);
    measureStill();
    const QStringList spread = touches();
    EXPECT_GE(spread.size(), 4) << spread.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(
        spread.filter(QStringLiteral("cancelled")).join(QStringLiteral("; ")).toStdString(), "")
        << "two fingers at once";
    EXPECT_GT(window.viewportScale, whole * 1.2) << "two fingers at once did not zoom in";
    zoomedOut(whole);
    touches();
    EXPECT_TRUE(matches(stillBoard(), Raum {})) << "two fingers at once";

    // One finger held down, then a second: the first one's cell changes once it has been alone
    // for a moment, as a press changes it; nothing more while both move over other cells and
    // are lifted one after the other.
    touch("touchStart", { cellCentre(40, 5) });
    Raum expected {};
    expected[41][6] = gruen;
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "one finger";
    EXPECT_EQ(touches().join(QStringLiteral("; ")).toStdString(), "touchstart of 1");
    touch("touchStart", { cellCentre(40, 5), cellCentre(50, 15) });
    for (int step = 1; step <= 4; ++step)
        touch("touchMove", { cellCentre(40 + step, 5 + step), cellCentre(50 + step, 15 - step) });
    touch("touchMove", { cellCentre(54, 11) }); // the first finger lifted
    touch("touchEnd");
    const QString joined = touches().join(QStringLiteral("; "));
    EXPECT_TRUE(joined.startsWith(QStringLiteral("touchstart of 2; touchmove of 2;"))
        && joined.endsWith(QStringLiteral("touchmove of 2; touchend of 2; touchend of 1")))
        << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("cancelled"))) << joined.toStdString();
    zoomedOut(whole);
    touches();
    EXPECT_TRUE(matches(stillBoard(), expected)) << "a second finger";

    // Afterwards one finger is the program's again: drawn over the board, it changes each cell it
    // passes, as the mouse does, and its moves and lift are cancelled. (The browser keeps back
    // the moves of a touch whose start it was left until the finger is 15 pixels away: the
    // moves here start farther off, at every scale.)
    touch("touchStart", { cellCentre(5, 20) });
    for (int column = 12; column <= 14; ++column)
        touch("touchMove", { cellCentre(column, 20) });
    touch("touchEnd");
    expected[6][21] = gruen; // the press
    expected[13][21] = gruen; // the moves onto them
    expected[14][21] = gruen;
    expected[15][21] = rot; // the move onto it, and the lift away from the pressed cell
    EXPECT_TRUE(matches(waitForBoard(expected), expected)) << "one finger drawing afterwards";
    EXPECT_EQ(touches().join(QStringLiteral("; ")).toStdString(),
        "touchstart of 1; touchmove of 1, cancelled; touchmove of 1, cancelled; "
        "touchmove of 1, cancelled; touchend of 1, cancelled");
}

INSTANTIATE_TEST_SUITE_P(Screens, PageOnAScreen,
    ::testing::Values(Screen { "TabletLandscape", 1024, 768, 2, true },
        Screen { "TabletPortrait", 768, 1024, 2, true },
        Screen { "PhoneLandscape", 844, 390, 3, true },
        Screen { "PhonePortrait", 390, 844, 3, true },
        Screen { "SmallDesktopWindow", 900, 560, 1, false },
        Screen { "TabletThatHoldsTheWindow", 1366, 1024, 2, true }),
    [](const ::testing::TestParamInfo<Screen>& screen) { return std::string(screen.param.name); });

// Installed, the page opens as an app in a window of its own: the window's class is the app's
// (crx_ and its id), its name "tolvar", and it shows the program's whole window at its own size
// without scrolling. What the install writes (the launcher's entry, the icons) goes into the
// session's home.
TEST(InstalledApp, OpensInAWindowOfItsOwn)
{
    ONLY_IN_CHROMIUM("the DevTools protocol's install of an app");
    const Session session(Session::Parts {});
    ASSERT_TRUE(session.ok()) << session.failure().toStdString();
    PageServer server(pageFolder());
    ASSERT_TRUE(server.answers(20));
    BrowserPipe browser(session.environment());
    ASSERT_TRUE(browser.ok()) << browser.failure().toStdString();
    const QString app = server.url(); // its manifest's id: the page's folder

    browser.call(
        QStringLiteral("PWA.install"), { { "manifestId", app }, { "installUrlOrBundleUrl", app } });
    ASSERT_TRUE(browser.ok()) << browser.failure().toStdString();
    // Installed through the protocol, an app opens in a tab until its settings say otherwise; a
    // person's install from the browser's menu opens it as its manifest says, in a window.
    browser.call(QStringLiteral("PWA.changeAppUserSettings"),
        { { "manifestId", app }, { "displayMode", "standalone" } });
    ASSERT_TRUE(browser.ok()) << browser.failure().toStdString();
    browser.call(QStringLiteral("PWA.launch"), { { "manifestId", app } });
    ASSERT_TRUE(browser.ok()) << browser.failure().toStdString();

    QString window;
    within(30, [&] {
        window = session
                     .run({ QStringLiteral("xdotool"), QStringLiteral("search"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                         QStringLiteral("^crx_") })
                     .trimmed();
        return !window.isEmpty();
    });
    ASSERT_FALSE(window.isEmpty()) << "no window of the app's class";
    const QString properties = session.run({ QStringLiteral("xprop"), QStringLiteral("-id"), window,
        QStringLiteral("WM_CLASS"), QStringLiteral("_NET_WM_NAME") });
    const QString id = QRegularExpression(QStringLiteral("WM_CLASS\\(STRING\\) = \"crx_([a-p]+)\""))
                           .match(properties)
                           .captured(1);
    EXPECT_FALSE(id.isEmpty()) << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"tolvar\"")))
        << properties.toStdString();

    // The program runs in it, standalone, with nothing to scroll.
    QString target;
    for (const auto& t :
        browser.call(QStringLiteral("Target.getTargets"))[QLatin1String("targetInfos")].toArray()) {
        if (t[QLatin1String("type")].toString() == QLatin1String("page")
            && t[QLatin1String("url")].toString() == app)
            target = t[QLatin1String("targetId")].toString();
    }
    ASSERT_FALSE(target.isEmpty()) << "no page of the app";
    const QString page
        = browser
              .call(QStringLiteral("Target.attachToTarget"),
                  { { "targetId", target }, { "flatten", true } })[QLatin1String("sessionId")]
              .toString();
    ASSERT_FALSE(page.isEmpty()) << browser.failure().toStdString();
    EXPECT_TRUE(within(30, [&] {
        return browser.evaluate(page, QStringLiteral("document.getElementById('status').hidden"))
            .toBool();
    })) << "the program did not start in the app's window";
    const QJsonArray view
        = browser
              .evaluate(page,
                  QStringLiteral("[matchMedia('(display-mode: standalone)').matches,"
                                 " document.documentElement.scrollWidth <= innerWidth,"
                                 " document.documentElement.scrollHeight <= innerHeight,"
                                 " innerWidth, innerHeight]"))
              .toArray();
    // The screen has room for it: the app's window is as large as the program's.
    EXPECT_EQ(json(view), "[true,true,true,1236,621]")
        << "standalone, nothing to scroll across, nor down, and the program's size";

    // On the screen, the board at the window's own size and every button.
    QImage shot;
    std::optional<scaledgrid::Grid> grid;
    within(10, [&] {
        shot = session.screenshot(window.toULong());
        grid = scaledgrid::find(shot, 1);
        return grid && valid(grid->board(shot));
    });
    ASSERT_TRUE(grid) << "no board at its own size in the app's window";
    EXPECT_EQ(windowFaults(shot, *grid), QString());
    // The app's window as a picture for the documentation, where TOLVAR_SCREENSHOT names a file.
    if (const QString path = qEnvironmentVariable("TOLVAR_SCREENSHOT"); !path.isEmpty()) {
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }

    // The launcher's entry for it, and its icon, the program's.
    const QString data = session.runtimeDir() + QStringLiteral("/.local/share");
    const QStringList entries = QDir(data + QStringLiteral("/applications"))
                                    .entryList({ QStringLiteral("chrome-*.desktop") });
    ASSERT_EQ(entries.size(), 1) << "no entry in the session's home";
    const QString entry = readText(data + QStringLiteral("/applications/") + entries[0]);
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=tolvar\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nStartupWMClass=crx_") + id))
        << entry.toStdString();
    const QImage icon(
        data + QStringLiteral("/icons/hicolor/512x512/apps/chrome-%1-Default.png").arg(id));
    ASSERT_EQ(icon.size(), QSize(512, 512)) << "no icon in the session's home";
    EXPECT_EQ(icon.pixel(52 * 4, 22 * 4), qRgb(0, 128, 0)) << "not the program's icon";
    EXPECT_EQ(icon.pixel(82 * 4, 52 * 4), qRgb(255, 0, 0)) << "not the program's icon";
}
