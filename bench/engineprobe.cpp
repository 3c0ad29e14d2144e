#include "engineprobe.h"

#include "browser.h"
#include "processes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How the probe starts an engine with a profile folder of its own on an address, as a person
// starts it: a plain process in a window (support/browser/engines.h: what keeps it to itself).
struct EngineStart {
    const EngineInstall& install;
    QStringList (*arguments)(const QString& profile, const QString& url);
    // What its profile holds before it starts.
    void (*prepare)(const QString& profile);
};

const std::vector<EngineStart>& probed()
{
    static const std::vector<EngineStart> table {
        { engineInstall(Engine::chromium),
            [](const QString& profile, const QString& url) {
                return chromiumArguments(profile)
                    << QStringList { "--test-type", "--window-position=0,0",
                           "--window-size=1300,800", "--password-store=basic", url };
            },
            [](const QString&) {} },
        { engineInstall(Engine::firefox),
            [](const QString& profile, const QString& url) {
                return firefoxArguments(profile)
                    << QStringList { "-width", "1300", "-height", "800", url };
            },
            [](const QString& profile) { writeFirefoxPreferences(profile); } },
        { engineInstall(Engine::webkit),
            [](const QString&, const QString& url) { return QStringList { url }; },
            [](const QString&) {} },
    };
    return table;
}

// Takes what the page reports (a request of its own to 127.0.0.1 on a port of ours): the first
// line of each request, in order.
class Reports {
public:
    Reports()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || listen(listener, 16) != 0
            || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        taker = std::thread([this] { take(); });
    }
    ~Reports()
    {
        done = true;
        shutdown(listener, SHUT_RDWR);
        if (taker.joinable())
            taker.join();
        close(listener);
    }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    int portNumber() const { return port; }
    // The path of the first report that starts with `prefix` since the last clear().
    std::string find(const std::string& prefix)
    {
        const std::lock_guard<std::mutex> held(lock);
        for (const std::string& r : taken) {
            if (r.rfind(prefix, 0) == 0)
                return r;
        }
        return {};
    }
    void clear()
    {
        const std::lock_guard<std::mutex> held(lock);
        taken.clear();
    }

private:
    void take()
    {
        while (!done) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            ssize_t n = 0;
            while (request.find("\r\n\r\n") == std::string::npos
                && (n = read(client, buffer, sizeof buffer)) > 0)
                request.append(buffer, std::size_t(n));
            const char answer[] = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
                                  "Connection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = write(client, answer, sizeof answer - 1);
            close(client);
            // "GET /PATH HTTP/1.1"
            const std::size_t from = request.find(' ') + 2;
            const std::size_t to = request.find(' ', from);
            if (from < 2 || to == std::string::npos)
                continue;
            const std::lock_guard<std::mutex> held(lock);
            taken.push_back(request.substr(from, to - from));
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> done { false };
    std::thread taker;
    std::mutex lock;
    std::vector<std::string> taken;
};

// What the page's copy runs before its own scripts: at its first frame (Qt's, one WebGL
// drawArrays, or the grid's put), it reports when that was after the page was asked for and what
// the engine fetched for it so far, and it gives the window's canvas the keyboard's focus, as a
// click into it would; on every key released, the key and how many pictures the grid has put.
QString probeScript(int port)
{
    return QStringLiteral(R"(<script>
(() => {
    let painted = false;
    let puts = 0;
    const report = (what) => fetch(`http://127.0.0.1:%1/${what}`,
                                   { mode: "no-cors", cache: "no-store" }).catch(() => {});
    addEventListener("keyup", (event) => report(`key?${event.key}&${puts}`), true);
    const first = () => {
        if (painted)
            return;
        painted = true;
        const at = performance.now();
        setTimeout(() => {
            let transferred = 0, encoded = 0, wasm = 0;
            for (const e of performance.getEntriesByType("navigation")
                     .concat(performance.getEntriesByType("resource"))) {
                transferred += e.transferSize || 0;
                encoded += e.encodedBodySize || 0;
                if (e.name.endsWith("/tolvar.wasm"))
                    wasm = e.encodedBodySize || 0;
            }
            report(`first?${at.toFixed(0)}&${transferred}&${encoded}&${wasm}`);
            document.getElementById("screen").focus({ preventScroll: true });
        }, 0);
    };
    for (const [prototype, name] of [[WebGLRenderingContext.prototype, "drawArrays"],
                                     [CanvasRenderingContext2D.prototype, "putImageData"]]) {
        const draw = prototype[name];
        prototype[name] = function (...args) {
            first();
            if (name === "putImageData")
                ++puts;
            return draw.apply(this, args);
        };
    }
    if (self.WebGL2RenderingContext) {
        const draw = WebGL2RenderingContext.prototype.drawArrays;
        WebGL2RenderingContext.prototype.drawArrays = function (...args) {
            first();
            return draw.apply(this, args);
        };
    }
})();
</script>
)")
        .arg(port);
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The floor pages, laid out as the page lays out the program's window (a box of its size in the
// middle of the page's width, the grid's picture at its top left): a still page that shows a
// picture of the window once; a bare page that draws a random board every 40 ms on a 2D canvas
// as the grid does (putImageData); and the same layered as the page is, over a still WebGL
// canvas of the window's size.
const char* const floorHead = R"(<!doctype html>
<meta charset="utf-8"><title>floor</title>
<style>
  html { background: #d6d6d6; } body { margin: 0; padding: 32px 16px; }
  .window { position: relative; width: 1236px; height: 621px; margin: 0 auto; background: #efefef;
            box-shadow: 0 2px 12px rgb(0 0 0 / 40%); }
  .window > * { display: block; width: 1236px; height: 621px; }
  .window > #grid { position: absolute; left: 4px; top: 4px; width: 800px; height: 480px; }
</style>
)";

const char* const boardScript = R"(<script>
  const grid = document.getElementById("grid");
  grid.width = 800; grid.height = 480;
  const context = grid.getContext("2d");
  const image = new ImageData(800, 480);
  const pixels = new Uint32Array(image.data.buffer);
  const colours = [0xffffffff, 0xff008000, 0xff0000ff]; // white, the program's green, red (ABGR)
  const cells = new Uint8Array(80 * 24);
  setInterval(() => {
    // About half of the cells change on a tick, as on a random board the program animates.
    for (let i = 0; i < cells.length; ++i) {
      if (Math.random() < 0.54)
        cells[i] = (cells[i] + 1 + (Math.random() < 0.5 ? 1 : 0)) % 3;
      const colour = colours[cells[i]], x0 = (i % 80) * 10, y0 = Math.floor(i / 80) * 20;
      for (let y = y0; y < y0 + 20; ++y)
        pixels.fill(colour, y * 800 + x0, y * 800 + x0 + 10);
    }
    context.putImageData(image, 0, 0);
  }, 40);
</script>
)";

const char* const layerScript = R"(<script>
  // The context Qt 6.4 asks for: WebGL 1, multisampled, opaque, neither depth nor stencil.
  const gl = document.getElementById("qt").getContext("webgl", { alpha: false, antialias: true,
      depth: false, stencil: false, powerPreference: "high-performance" });
  gl.clearColor(0xef / 255, 0xef / 255, 0xef / 255, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
</script>
)";

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The served folder: the page's files, its index.html with the probe's script (and the worker
// told of that copy's hash, so that it keeps it), and the floor pages beside them.
bool serve(const QString& folder, const QString& served, int reportPort)
{
    QFile index(folder + QStringLiteral("/index.html"));
    QFile worker(folder + QStringLiteral("/service-worker.js"));
    if (!index.open(QIODevice::ReadOnly) || !worker.open(QIODevice::ReadOnly))
        return false;
    const QByteArray page = index.readAll();
    QByteArray probed = page;
    probed.replace("<style>", probeScript(reportPort).toUtf8() + "  <style>");
    QByteArray keeper = worker.readAll();
    keeper.replace(sha256Hex(page), sha256Hex(probed));
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != QLatin1String("index.html")
            && entry.fileName() != QLatin1String("service-worker.js"))
            QFile::link(entry.absoluteFilePath(), served + '/' + entry.fileName());
    }
    QImage still(1236, 621, QImage::Format_RGB32);
    still.fill(QColor(0xef, 0xef, 0xef));
    QPainter painter(&still);
    painter.fillRect(4, 4, 800, 480, Qt::white);
    painter.end();
    return writeFile(served + QStringLiteral("/index.html"), probed)
        && writeFile(served + QStringLiteral("/service-worker.js"), keeper)
        && still.save(served + QStringLiteral("/still.png"))
        && writeFile(served + QStringLiteral("/still.html"),
            QByteArray(floorHead)
                + "<div class=\"window\"><img src=\"still.png\" alt=\"\"></div>\n")
        && writeBarePages(served);
}

// What xdotool says, without its complaints about windows that went meanwhile.
QByteArray xdotool(const QStringList& args)
{
    return runToEnd(
        QStringList { "sh", "-c", "exec xdotool \"$@\" 2>/dev/null", "xdotool" } + args, {})
        .text;
}

// The engine started on an address, in a window on the display, and ended with this.
class Running {
public:
    Running(const EngineStart& engine, const QString& profile, const QString& url)
    {
        const int log = ::open(qPrintable(profile + QStringLiteral(".log")),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid = spawn(QStringList { engine.install.program() } + engine.arguments(profile, url),
            engine.install.environment(profile), log, log);
        ::close(log);
        // Its window, of the same size in every engine, and given the focus.
        within(60, [&] {
            window = xdotool({ "search", "--onlyvisible", "--pid", QString::number(pid) })
                         .trimmed()
                         .split('\n')
                         .value(0);
            return !window.isEmpty();
        });
        if (!window.isEmpty())
            xdotool({ "windowsize", window, "1300", "800", "windowmove", window, "0", "0",
                "windowactivate", "--sync", window });
    }
    ~Running() { stop(pid); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool shown() const { return !window.isEmpty(); }
    // A key as a person presses it ("alt+z"), into the engine's window.
    void key(const QString& key) const
    {
        xdotool({ "windowactivate", "--sync", window, "key", "--clearmodifiers", key });
    }
    std::vector<pid_t> processes() const { return processTree(pid); }

private:
    pid_t pid = -1;
    QString window;
};

// The share of one core that the engine's processes take over `seconds`.
CpuShare measure(const Running& running, int seconds)
{
    const std::vector<pid_t> pids = running.processes();
    std::vector<long long> ticks(pids.size());
    std::transform(pids.begin(), pids.end(), ticks.begin(), cpuTicks);
    const auto start = std::chrono::steady_clock::now();
    sleepMs(seconds * 1000);
    return cpuShare(pids, ticks,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

long long cpuTicks(pid_t pid) { return processStat(pid, 14) + processStat(pid, 15); }

std::string processKind(pid_t pid)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string line;
    std::getline(cmdline, line);
    std::replace(line.begin(), line.end(), '\0', ' ');
    const std::size_t type = line.find(" --type=");
    if (type != std::string::npos)
        return line.substr(type + 8, line.find(' ', type + 8) - type - 8);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

CpuShare cpuShare(
    const std::vector<pid_t>& pids, const std::vector<long long>& ticks, double elapsed)
{
    const double hz = double(sysconf(_SC_CLK_TCK));
    std::vector<std::pair<std::string, long long>> kinds;
    long long all = 0;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        // (A process that ended meanwhile took its time with it.)
        const long long now = cpuTicks(pids[i]);
        const long long t = now >= ticks[i] ? now - ticks[i] : 0;
        const std::string kind = processKind(pids[i]);
        const auto k = std::find_if(
            kinds.begin(), kinds.end(), [&](const auto& e) { return e.first == kind; });
        if (k == kinds.end())
            kinds.emplace_back(kind, t);
        else
            k->second += t;
        all += t;
    }
    const auto percent = [&](long long t) { return double(t) / hz / elapsed * 100; };
    CpuShare share { percent(all), {}, pids.size() };
    for (const auto& [kind, t] : kinds) {
        if (percent(t) >= 0.1)
            share.parts += (share.parts.empty() ? "" : ", ") + kind + " "
                + QString::number(percent(t), 'f', 1).toStdString();
    }
    return share;
}

bool writeBarePages(const QString& folder)
{
    return writeFile(folder + QStringLiteral("/bare.html"),
               QByteArray(floorHead) + "<div class=\"window\"><canvas id=\"grid\"></canvas></div>\n"
                   + boardScript)
        && writeFile(folder + QStringLiteral("/layered.html"),
            QByteArray(floorHead)
                + "<div class=\"window\"><canvas id=\"qt\" width=\"1236\" height=\"621\"></canvas>"
                  "<canvas id=\"grid\"></canvas></div>\n"
                + layerScript + boardScript);
}

std::string medianRange(std::vector<double> v)
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 (%2-%3)")
        .arg(v[v.size() / 2], 0, 'f', 1)
        .arg(v.front(), 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1)
        .toStdString();
}

QStringList engineNames()
{
    QStringList names;
    for (const EngineStart& e : probed())
        names << QLatin1String(e.install.name);
    return names;
}

int probeEngine(const QString& name, const QString& folder, int seconds, int rounds, int settle)
{
    const auto found = std::find_if(probed().begin(), probed().end(),
        [&](const EngineStart& e) { return name == QLatin1String(e.install.name); });
    if (found == probed().end()) {
        std::fprintf(stderr, "web_probe: no engine %s (%s)\n", qPrintable(name),
            qPrintable(engineNames().join(", ")));
        return 2;
    }
    const EngineStart& engine = *found;
    const EngineInstall& install = engine.install;
    const QString program = install.program();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        std::printf("web_probe: skipped: %s is not installed (Debian: %s)\n", install.label,
            install.package);
        return 77;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(
            stderr, "web_probe: %s runs in a window: there is no DISPLAY\n", install.label);
        return 2;
    }
    // Its version, asked with a profile of its own too: it writes nothing outside that.
    QTemporaryDir profiles;
    const QString version = QString::fromLocal8Bit(
        runToEnd({ program, "--version" },
            install.environment(profiles.filePath(QStringLiteral("version"))))
            .text)
                                .trimmed();
    std::printf("== %s (%s), in a window on the session's display\n", install.label,
        qPrintable(version.section('\n', -1)));

    Reports reports;
    QTemporaryDir served;
    if (reports.portNumber() == 0 || !served.isValid() || !profiles.isValid()
        || !serve(folder, served.path(), reports.portNumber())) {
        std::fprintf(stderr, "web_probe: the page and its floor pages could not be served\n");
        return 1;
    }
    PageServer server(served.path());
    if (!server.answers(20)) {
        std::fprintf(stderr, "web_probe: the page's server did not answer\n");
        return 1;
    }
    const QString profile = profiles.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile);
    engine.prepare(profile);

    // The first visit, with nothing kept, then visits again with what the first one kept (the
    // browser's cache and the page's worker): each the engine started anew on the page.
    std::vector<double> repeat;
    for (int visit = 0; visit < 4; ++visit) {
        reports.clear();
        const Running running(engine, profile, server.url());
        std::string first;
        if (running.shown())
            within(60, [&] { return !(first = reports.find("first?")).empty(); });
        if (first.empty()) {
            std::fprintf(stderr, "web_probe: %s painted no window of the page within 60 s%s\n",
                install.label, running.shown() ? "" : " (no window of it came up)");
            return 1;
        }
        // first?MS&TRANSFERRED&ENCODED&WASM
        const QStringList f = QString::fromStdString(first.substr(6)).split('&');
        if (visit == 0)
            std::printf("first painted window, first visit: %s ms after the page was asked for; "
                        "fetched %s bytes over the network (%s encoded), tolvar.wasm as %s\n",
                qPrintable(f.value(0)), qPrintable(f.value(1)), qPrintable(f.value(2)),
                qPrintable(f.value(3)));
        else
            repeat.push_back(f.value(0).toDouble());
        sleepMs(visit == 0 ? 8000 : 1000); // the first time, the worker installs
    }
    std::printf("first painted window, visits again: %s ms; %zu visits\n",
        medianRange(repeat).c_str(), repeat.size());

    // In rounds: the page (at rest after the start, a random board animating, stopped), the still
    // page, the bare page and the layered one, each settled after its load first.
    std::map<std::string, std::vector<double>> cpu;
    const std::vector<std::string> order { "the page at rest", "the page animating a random board",
        "the page stopped", "the still page", "the bare page", "the bare page, layered" };
    const auto record = [&](const std::string& state, int round, const CpuShare& m) {
        cpu[state].push_back(m.percent);
        std::printf("CPU, all %zu processes of %s, %s, round %d: %.1f%% of one core (%s)\n",
            m.processes, install.label, state.c_str(), round, m.percent, m.parts.c_str());
        std::fflush(stdout);
    };
    // Presses `key` in the page; the grid's puts so far, as the page said when it took the key,
    // or -1 where it said nothing.
    const auto press = [&](const Running& page, const QString& key) {
        reports.clear();
        page.key(key);
        std::string said;
        within(5, [&] { return !(said = reports.find("key?")).empty(); });
        return said.empty() ? -1LL : std::atoll(said.c_str() + said.find('&') + 1);
    };
    for (int round = 1; round <= rounds; ++round) {
        {
            const Running page(engine, profile, server.url());
            sleepMs(settle * 1000);
            record(order[0], round, measure(page, seconds));
            // A random board keeps most of its cells changing; now and then one soon dies down
            // (the grid puts fewer than 20 pictures a second till Stopp), and another is drawn.
            for (int fill = 0; fill < 3; ++fill) {
                const auto start = std::chrono::steady_clock::now();
                if (fill > 0)
                    press(page, QStringLiteral("alt+s"));
                const long long before = press(page, QStringLiteral("alt+z"));
                sleepMs(1000);
                const CpuShare animating = measure(page, seconds);
                const long long after = press(page, QStringLiteral("alt+p"));
                if (before < 0 || after < 0) {
                    std::fprintf(stderr, "web_probe: the page in %s took no keys\n", install.label);
                    return 1;
                }
                const double puts = double(after - before)
                    / std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
                if (puts >= 20 || fill == 2) {
                    record(order[1], round, animating);
                    std::printf("  (the grid put %.1f pictures a second)\n", puts);
                    break;
                }
                std::printf("(that board died down: %.1f pictures a second)\n", puts);
            }
            sleepMs(1000);
            record(order[2], round, measure(page, seconds));
        }
        const char* const floors[] = { "still.html", "bare.html", "layered.html" };
        for (std::size_t f = 0; f < std::size(floors); ++f) {
            const Running page(engine, profile, server.url() + QLatin1String(floors[f]));
            sleepMs(settle * 1000);
            record(order[3 + f], round, measure(page, seconds));
        }
    }
    std::printf("%s, %d rounds of %d s a state, median (range), %% of one core:\n", install.label,
        rounds, seconds);
    for (const std::string& state : order)
        std::printf("  %s: %s\n", state.c_str(), medianRange(cpu[state]).c_str());
    const double still = median(cpu[order[3]]);
    const double bare = median(cpu[order[4]]);
    const double layered = median(cpu[order[5]]);
    const double random = median(cpu[order[1]]);
    std::printf("  at rest %+.1f, stopped %+.1f points of one core against the still page; a "
                "random board %.2fx the bare page, %.2fx the layered one\n",
        median(cpu[order[0]]) - still, median(cpu[order[2]]) - still,
        bare > 0 ? random / bare : 0.0, layered > 0 ? random / layered : 0.0);
    return 0;
}
