// Measures the page in a headless Chromium as a person meets it: the bytes it downloads, the time
// from asking for the page to its first painted window, the CPU that all of the browser's
// processes take while the board is empty after the start, animates a random board, stands
// stopped and is drawn on by a drag, the page's wakeups and the frames it draws meanwhile, and the
// browser's memory. With --floor, then in interleaved rounds the empty board, a random board and
// the stopped one against the floors: a page that shows the same picture once and does nothing,
// and the bare pages that draw a random board as the grid does (engineprobe.h).
//   web_probe [--on-display] [--floor] FOLDER [SECONDS [CHROMIUM-ARGUMENT...]]: SECONDS a state
//   (10); with --on-display, the browser in a window on the display, its pages on the
//   accessibility bus; where Orca runs, its share of a core in each state too
//   web_probe --engine=ENGINE [--rounds=N] [--settle=S] FOLDER [SECONDS]: the page in the engine
//   (chromium, firefox, webkit) in a window on the display, against floor pages in the same
//   engine, N rounds (3) of SECONDS (10) a state, each page S seconds (20) after its load
//   (engineprobe.h)

#include "browser.h"
#include "engineprobe.h"
#include "processes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts what the page draws: Qt's frames (its compositor draws each window with one
// drawArrays) and the grid's puts onto its own canvas.
const char* const frameCounter = R"(
    window.tolvarFrames = { qt: 0, grid: 0 };
    const count = (prototype, name, kind) => {
        const draw = prototype[name];
        prototype[name] = function (...args) {
            if (window.tolvarFrames.qt + window.tolvarFrames.grid === 0)
                window.tolvarFirstFrame = performance.now();
            ++window.tolvarFrames[kind];
            return draw.apply(this, args);
        };
    };
    count(WebGLRenderingContext.prototype, "drawArrays", "qt");
    count(CanvasRenderingContext2D.prototype, "putImageData", "grid");)";

// The memory of all the processes in kB: resident (RSS, counting shared pages in each) and
// proportional (PSS, each shared page split among its sharers).
std::pair<long, long> memoryKb(const std::vector<pid_t>& pids)
{
    long rss = 0;
    long pss = 0;
    for (pid_t p : pids) {
        std::ifstream rollup("/proc/" + std::to_string(p) + "/smaps_rollup");
        std::string key;
        long value = 0;
        std::string unit;
        std::string skip;
        std::getline(rollup, skip);
        while (rollup >> key >> value >> unit) {
            if (key == "Rss:")
                rss += value;
            else if (key == "Pss:")
                pss += value;
        }
    }
    return { rss, pss };
}

// A screen reader listening on the display: the Orca that orca_probe.sh started, by the pid it
// gives (TOLVAR_ORCA_PID; other Orcas may run beside it, each in a namespace of its own), or 0.
pid_t screenReader() { return pid_t(qEnvironmentVariableIntValue("TOLVAR_ORCA_PID")); }

} // namespace

int main(int argc, char* argv[])
{
    Browser::Shown shown = Browser::Shown::headless;
    bool againstTheFloor = false;
    QString engine;
    int rounds = 3;
    int settle = 20;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        if (std::strcmp(argv[1], "--on-display") == 0)
            shown = Browser::Shown::onDisplay;
        else if (std::strcmp(argv[1], "--floor") == 0)
            againstTheFloor = true;
        else if (std::strncmp(argv[1], "--engine=", 9) == 0)
            engine = QString::fromLocal8Bit(argv[1] + 9);
        else if (std::strncmp(argv[1], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[1] + 9));
        else if (std::strncmp(argv[1], "--settle=", 9) == 0)
            settle = std::max(0, std::atoi(argv[1] + 9));
        else
            break;
    }
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: web_probe [--on-display] [--floor] FOLDER [SECONDS [CHROMIUM-ARGUMENT...]]\n"
            "       web_probe --engine=ENGINE [--rounds=N] [--settle=S] FOLDER [SECONDS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (!engine.isEmpty())
        return probeEngine(engine, folder, seconds, rounds, settle);
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // What a browser downloads, and what it is compressed for the way (zlib at level 9, as
    // gzip -9 gives it but for 12 bytes of its frame); and the precompressed twins beside some
    // files (FILE.gz, FILE.br), which a server may send in a file's place.
    qint64 raw = 0;
    qint64 packed = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        const QFileInfo info(file);
        if (info.suffix() == QLatin1String("gz") || info.suffix() == QLatin1String("br")) {
            std::printf("%s: %lld bytes, precompressed\n", qPrintable(info.fileName()),
                static_cast<long long>(info.size()));
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        const qint64 compressed = qCompress(data, 9).size() - 4;
        raw += data.size();
        packed += compressed;
        std::printf("%s: %lld bytes, %lld compressed\n", qPrintable(QFileInfo(file).fileName()),
            static_cast<long long>(data.size()), static_cast<long long>(compressed));
    }
    std::printf("the page without its licences: %lld bytes, %lld compressed\n",
        static_cast<long long>(raw), static_cast<long long>(packed));

    // The page's files, and beside them the floor page once it is made.
    QTemporaryDir served;
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFile::link(entry.absoluteFilePath(), served.filePath(entry.fileName()));
    Browser browser(served.path(), arguments, shown);
    if (!browser.ok()) {
        std::fprintf(stderr, "web_probe: %s\n", qPrintable(browser.failure()));
        return 1;
    }
    browser.beforeEachLoad(QString::fromLatin1(frameCounter));
    browser.countWakeups();

    // From asking for the page to the program's first frame.
    const auto firstFrame = [&] {
        browser.open();
        double at = 0;
        within(60, [&] {
            at = browser.script("return window.tolvarFirstFrame || 0").toDouble();
            return at > 0;
        });
        return at;
    };
    // The first time, with nothing in the browser's cache, then four times more with the page
    // cached.
    std::vector<double> firstFrames;
    firstFrames.reserve(5);
    for (int load = 0; load < 5; ++load)
        firstFrames.push_back(firstFrame());
    std::sort(firstFrames.begin() + 1, firstFrames.end());
    std::printf("first painted window: %.0f ms after the page was first asked for; cached, "
                "%.0f-%.0f ms\n",
        firstFrames[0], firstFrames[1], firstFrames.back());
    const QJsonArray wasm = browser
                                .script("const e = performance.getEntriesByName(new URL("
                                        "'tolvar.wasm', location).href)[0];"
                                        "return e ? [e.encodedBodySize, e.decodedBodySize] : [];")
                                .toArray();
    if (wasm.size() == 2)
        std::printf("tolvar.wasm came as %lld bytes for %lld\n",
            static_cast<long long>(wasm[0].toDouble()), static_cast<long long>(wasm[1].toDouble()));
    // Over a link of 20 Mbit/s each way with 40 ms of latency, with nothing cached (neither in the
    // browser's cache nor by the page's service worker), three times.
    const double link = 20e6 / 8; // bytes a second
    browser.devtools(QStringLiteral("Network.enable"));
    browser.devtools(QStringLiteral("Network.emulateNetworkConditions"),
        { { "offline", false }, { "latency", 40 }, { "downloadThroughput", link },
            { "uploadThroughput", link } });
    std::vector<double> overLink;
    overLink.reserve(3);
    const QString origin = browser.url().chopped(1);
    for (int load = 0; load < 3; ++load) {
        browser.devtools(QStringLiteral("Network.clearBrowserCache"));
        browser.devtools(QStringLiteral("Storage.clearDataForOrigin"),
            { { "origin", origin }, { "storageTypes", "service_workers,cache_storage" } });
        overLink.push_back(firstFrame());
    }
    std::sort(overLink.begin(), overLink.end());
    std::printf("first painted window over 20 Mbit/s with 40 ms of latency, nothing cached: "
                "%.0f-%.0f ms\n",
        overLink.front(), overLink.back());
    browser.devtools(QStringLiteral("Network.emulateNetworkConditions"),
        { { "offline", false }, { "latency", 0 }, { "downloadThroughput", -1 },
            { "uploadThroughput", -1 } });
    browser.open();

    const pid_t reader = screenReader();
    const double hz = double(sysconf(_SC_CLK_TCK));
    // The share of one core while `during` runs (by default SECONDS of nothing).
    const auto idle = [&] { sleepMs(seconds * 1000); };
    struct Measured {
        double cpu = 0; // % of one core
        int frames = 0;
    };
    const auto measure = [&](const std::string& state, const std::function<void()>& during) {
        sleepMs(1000); // settled
        const std::vector<pid_t> pids = browser.processes();
        const QJsonArray frames0
            = browser.script("return [window.tolvarFrames.qt, window.tolvarFrames.grid]").toArray();
        const long long woken0 = browser.wakeups();
        std::vector<long long> ticks(pids.size());
        std::transform(pids.begin(), pids.end(), ticks.begin(), cpuTicks);
        const long long readerTicks = reader > 0 ? cpuTicks(reader) : 0;
        const auto start = std::chrono::steady_clock::now();
        during();
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long woken = browser.wakeups() - woken0;
        const QJsonArray frames1
            = browser.script("return [window.tolvarFrames.qt, window.tolvarFrames.grid]").toArray();
        const int qtFrames = frames1[0].toInt() - frames0[0].toInt();
        const int gridPuts = frames1[1].toInt() - frames0[1].toInt();
        const CpuShare share = cpuShare(pids, ticks, elapsed);
        const auto percent = [&](long long t) { return double(t) / hz / elapsed * 100; };
        std::printf("CPU, all %zu processes of the browser, %s: %.1f%% of one core (%s); a second, "
                    "%.1f wakeups of the page, %.1f frames of Qt's, %.1f of the grid's canvas\n",
            pids.size(), state.c_str(), share.percent, share.parts.c_str(), double(woken) / elapsed,
            double(qtFrames) / elapsed, double(gridPuts) / elapsed);
        if (reader > 0)
            std::printf(
                "  Orca meanwhile: %.2f%% of one core\n", percent(cpuTicks(reader) - readerTicks));
        return Measured { share.percent, qtFrames + gridPuts };
    };
    sleepMs(2000); // the start cell gone
    measure("the board empty after the start", idle);
    // A random board keeps most of its cells changing; now and then one soon dies down, and
    // another is drawn.
    for (int fill = 0; fill < 3; ++fill) {
        browser.keys({ QStringLiteral("Alt+z") });
        if (measure("animating a random board", idle).frames > seconds * 20)
            break;
        std::printf("(that board died down)\n");
    }
    browser.keys({ QStringLiteral("Alt+p") });
    measure("stopped", idle);

    // A person drawing on the board: the left button held, the pointer going to and fro along
    // a row, a cell every 16 ms (a mouse reports its moves about as often).
    const QJsonArray canvas
        = browser
              .script("const r = document.getElementById('screen').getBoundingClientRect();"
                      "return [r.left, r.top];")
              .toArray();
    const QPoint grid(canvas[0].toInt() + 2, canvas[1].toInt() + 2); // inside its frame
    const auto at = [&](int column) {
        return QJsonObject { { "type", "pointerMove" }, { "x", grid.x() + column * 10 + 4 },
            { "y", grid.y() + 12 * 20 + 9 }, { "origin", "viewport" }, { "duration", 16 } };
    };
    QJsonArray drawing { at(10), QJsonObject { { "type", "pointerDown" }, { "button", 0 } } };
    for (int move = 0; move < seconds * 1000 / 16; ++move)
        drawing.append(at(10 + (move / 60 % 2 == 0 ? move % 60 : 60 - move % 60)));
    drawing.append(QJsonObject { { "type", "pointerUp" }, { "button", 0 } });
    measure("dragging over the board, stopped", [&] {
        browser.perform({ QJsonObject { { "type", "pointer" }, { "id", "mouse" },
            { "parameters", QJsonObject { { "pointerType", "mouse" } } },
            { "actions", drawing } } });
    });
    const auto [rss, pss] = memoryKb(browser.processes());
    std::printf("memory of the browser's processes: %.0f MB resident, %.0f MB proportional\n",
        double(rss) / 1024, double(pss) / 1024);

    if (!againstTheFloor)
        return 0;

    // The floor: a page that shows the page's own picture of the empty board once, as an image,
    // and does nothing. In rounds, each the page at rest after the start, stopped, and the floor.
    browser.open();
    sleepMs(2000); // the start cell gone
    if (!browser.screenshot().save(served.filePath(QStringLiteral("still.png")))) {
        std::fprintf(stderr, "web_probe: no picture of the page for the floor\n");
        return 1;
    }
    QFile still(served.filePath(QStringLiteral("still.html")));
    if (!still.open(QIODevice::WriteOnly)
        || still.write("<!doctype html>\n<meta charset=\"utf-8\"><title>tolvar, still</title>\n"
                       "<style>body { margin: 0; } img { display: block; }</style>\n"
                       "<img src=\"still.png\" alt=\"\">\n")
            < 0) {
        std::fprintf(stderr, "web_probe: the floor page could not be written\n");
        return 1;
    }
    still.close();
    if (!writeBarePages(served.path())) {
        std::fprintf(stderr, "web_probe: the bare pages could not be written\n");
        return 1;
    }
    std::vector<double> atRest;
    std::vector<double> random;
    std::vector<double> stopped;
    std::vector<double> floor;
    std::vector<double> bare;
    std::vector<double> layered;
    // Each page open for 20 s first: for some seconds after a load the browser still works on
    // its own (compiling the program anew, collecting the page before), a point of one core.
    const int afterLoad = 20000;
    for (int round = 1; round <= rounds; ++round) {
        const std::string name = ", round " + std::to_string(round);
        browser.open();
        sleepMs(afterLoad);
        atRest.push_back(measure("the board empty after the start" + name, idle).cpu);
        browser.keys({ QStringLiteral("Alt+z") });
        random.push_back(measure("animating a random board" + name, idle).cpu);
        browser.keys({ QStringLiteral("Alt+p") });
        stopped.push_back(measure("stopped" + name, idle).cpu);
        const auto floorPage = [&](const char* page, const std::string& what) {
            browser.open(QLatin1String(page));
            sleepMs(afterLoad);
            return measure(what + name, idle).cpu;
        };
        floor.push_back(floorPage("still.html", "the floor page"));
        bare.push_back(floorPage("bare.html", "the bare page"));
        layered.push_back(floorPage("layered.html", "the bare page, layered"));
    }
    std::printf("against the floor, %d rounds, median (range), %% of one core: the board empty "
                "after the start %s, a random board %s, stopped %s; the floor page %s, the bare "
                "page %s, layered %s\n",
        rounds, medianRange(atRest).c_str(), medianRange(random).c_str(),
        medianRange(stopped).c_str(), medianRange(floor).c_str(), medianRange(bare).c_str(),
        medianRange(layered).c_str());
    return 0;
}
