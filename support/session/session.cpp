// The desktop session: its parts, each started and checked in turn, and the tools run in it.
#include "session.h"

#include "processes.h"
#include "waylandclient.h"
#include "xwdimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int attemptsPerPart = 3;

using Clock = std::chrono::steady_clock;

QString tail(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList all = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join('\n');
}

// Copies the folder `from` into `to`, made for it: its symbolic links as links, its sockets and
// the like left out, and the files for which `linked` holds as hard links where the file system
// has them. Stops at the first error, which `error` then holds.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to,
    const std::function<bool(const std::filesystem::path&)>& linked, std::error_code& error)
{
    namespace fs = std::filesystem;
    fs::create_directories(to, error);
    for (auto entry = fs::recursive_directory_iterator(from, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path target = to / entry->path().lexically_relative(from);
        if (entry->is_symlink()) {
            fs::copy_symlink(entry->path(), target, error);
        } else if (entry->is_directory()) {
            fs::create_directory(target, error);
        } else if (entry->is_regular_file()) {
            if (linked(entry->path())) {
                fs::create_hard_link(entry->path(), target, error);
                if (!error)
                    continue;
                error.clear(); // on another file system: a copy after all
            }
            fs::copy_file(entry->path(), target, error);
        }
        if (error)
            return;
    }
}

} // namespace

// One process of the session, with its output kept in a file of the runtime directory.
struct Session::Part {
    QString name;
    QString log;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    QString failedCheck; // the check it failed, when it failed one

    Part(QString partName, const QString& runtime)
        : name(std::move(partName))
        , log(runtime + '/' + QString(name).replace(' ', '-') + ".log")
    {
    }
    ~Part() { end(); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Starts the part's process, its standard error (and output, unless taken) into the log.
    bool start(const QStringList& argv, const QStringList& environment, int stdoutFd = -1)
    {
        ended = false;
        failedCheck.clear();
        const int fd
            = open(log.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid = spawn(argv, environment, stdoutFd >= 0 ? stdoutFd : fd, fd);
        if (fd >= 0)
            ::close(fd);
        return pid > 0;
    }
    // Starts the part and reads the first line it writes to its standard output, within
    // `seconds`; an empty string when it said nothing.
    std::string startForLine(const QStringList& argv, const QStringList& environment)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return {};
        start(argv, environment, fds[1]);
        ::close(fds[1]);
        std::string line = readLine(fds[0], 10, [&] { return alive(); });
        ::close(fds[0]);
        return line;
    }
    // Polls `check` until it holds, for up to `seconds`; false at once if the part ends, and
    // then `failedCheck` says which of its checks it failed.
    bool until(double seconds, const QString& what, const std::function<bool()>& check)
    {
        if (within(seconds, [&] { return !alive() || check(); }) && alive())
            return true;
        failedCheck = alive() ? QStringLiteral("%1 not within %2 s").arg(what).arg(seconds)
                              : QStringLiteral("ended before %1").arg(what);
        return false;
    }
    bool alive()
    {
        if (pid <= 0 || ended)
            return false;
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return !ended;
    }
    void end()
    {
        if (alive())
            stop(pid);
        pid = -1;
    }
    // How the part is (running, not started) or how it ended, the check it failed, and the
    // end of its log.
    QString account()
    {
        QString how = alive()   ? QStringLiteral("running")
            : !ended            ? QStringLiteral("not started")
            : WIFEXITED(status) ? QStringLiteral("exited with %1").arg(WEXITSTATUS(status))
                                : QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
        if (!failedCheck.isEmpty())
            how += ", " + failedCheck;
        const QString said = tail(log, 15);
        return QStringLiteral("%1 (%2); its last words: %3")
            .arg(name, how, said.isEmpty() ? QStringLiteral("none") : "\n" + said);
    }
};

Session::Session(const Parts& p)
    : wanted(p)
    , shown(desktop(p.desktop))
{
    if (shown == nullptr) {
        failed = QStringLiteral("no desktop %1 in the table of desktops (desktops.txt)")
                     .arg(p.desktop);
        return;
    }
    failed = missing(needsOf(p));
    if (!failed.isEmpty())
        return;
    // (A short name: the sockets of its programs lie below it, sessions in sessions below
    // that, and a socket's path has 107 bytes at most.)
    QByteArray dir = QFile::encodeName(QDir::tempPath() + "/tolvar-XXXXXX");
    if (mkdtemp(dir.data()) == nullptr) {
        failed = QStringLiteral("no folder in %1: %2").arg(QDir::tempPath(), std::strerror(errno));
        return;
    }
    runtime = QFile::decodeName(dir);
    QDir(runtime).mkpath("tmp");
    if (!wanted.wineTemplate.isEmpty() && !copyWineTemplate())
        return;
    startAll(stepsFor(p));
}

std::vector<Session::Need> Session::needsOf(const Parts& parts)
{
    std::vector<Need> needs;
    for (const Step& step : stepsFor(parts))
        needs.insert(needs.end(), step.needs.begin(), step.needs.end());
    return needs;
}

QString Session::missing(const std::vector<Need>& needs)
{
    QStringList programs;
    QStringList packages;
    for (const Need& need : needs) {
        const bool found = need.program.startsWith('/')
            ? QFileInfo::exists(need.program)
            : !QStandardPaths::findExecutable(need.program).isEmpty();
        if (found || programs.contains(need.program))
            continue;
        programs << need.program;
        if (!packages.contains(need.package))
            packages << need.package;
    }
    if (programs.isEmpty())
        return {};
    const QString last = programs.takeLast();
    return QStringLiteral("it needs %1, missing here: install %2 (Debian's packages)")
        .arg(programs.isEmpty() ? last : programs.join(", ") + " and " + last, packages.join(' '));
}

bool Session::copyWineTemplate()
{
    // Wine's own programs and libraries in a prefix (all but 11 of its 695 MB), which only a new
    // version of Wine would write, are links to the template's; every other file is a copy of
    // its own, the registry first among them, which Wine's server rewrites in place.
    namespace fs = std::filesystem;
    static const QStringList linked { "dll", "exe", "drv", "sys", "ocx", "acm", "cpl", "tlb", "ax",
        "nls" };
    const fs::path from = wanted.wineTemplate.toStdString();
    const fs::path to = wanted.winePrefix.toStdString();
    std::error_code error;
    fs::remove_all(to, error);
    const bool readied = fs::is_regular_file(from / "system.reg", error);
    if (readied)
        copyFolder(
            from, to,
            [](const fs::path& file) {
                return linked.contains(
                    QFileInfo(QString::fromStdString(file.string())).suffix(), Qt::CaseInsensitive);
            },
            error);
    if (!readied || error) {
        failed = QStringLiteral("no Wine prefix %1 from the template %2: %3")
                     .arg(wanted.winePrefix, wanted.wineTemplate,
                         error ? QString::fromStdString(error.message())
                               : QStringLiteral("it holds no registry"));
        return false;
    }
    return true;
}

const std::vector<Session::Desktop>& Session::desktops()
{
    static const std::vector<Desktop> table = [] {
        std::vector<Desktop> lines;
        static const char text[] =
#include "desktops.inc"
            ;
        for (const QString& line : QString::fromUtf8(text).split('\n')) {
            if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
                continue;
            QStringList fields = line.split('|');
            for (QString& field : fields)
                field = field.trimmed();
            const auto orNone
                = [](const QString& field) { return field == "-" ? QString() : field; };
            Desktop desktop { fields.value(0), fields.value(1), orNone(fields.value(2)),
                orNone(fields.value(3)).split(' ', Qt::SkipEmptyParts), orNone(fields.value(4)),
                orNone(fields.value(5)), orNone(fields.value(6)).split(' ', Qt::SkipEmptyParts),
                {} };
            for (const QString& need : fields.value(7).split(' ', Qt::SkipEmptyParts)) {
                if (need.contains(':')) // a package alone is ./dev's to install
                    desktop.needs.push_back({ need.section(':', 0, 0), need.section(':', 1) });
            }
            lines.push_back(std::move(desktop));
        }
        return lines;
    }();
    return table;
}

const Session::Desktop* Session::desktop(const QString& name)
{
    for (const Desktop& line : desktops())
        if (line.name == name)
            return &line;
    return nullptr;
}

std::vector<const Session::Desktop*> Session::chainOf(const QString& name)
{
    std::vector<const Desktop*> chain;
    for (const Desktop* line = desktop(name); line != nullptr && chain.size() < 8;
         line = line->on.isEmpty() ? nullptr : desktop(line->on))
        chain.insert(chain.begin(), line);
    return chain;
}

std::vector<Session::Step> Session::stepsFor(const Parts& asked)
{
    // The desktop and those it runs on, the first started first; an X display before the bus,
    // whose services see it, and every other part after the bus, which they use.
    const std::vector<const Desktop*> chain = chainOf(asked.desktop);
    std::vector<Step> steps;
    const auto add = [&](bool beforeBus) {
        for (const Desktop* line : chain) {
            if (!line->starts.isEmpty() && (line->ready == "x-answers") == beforeBus)
                steps.push_back({ line->starts.value(0).section(':', -1), &Session::startDesktop,
                    line->needs, line });
        }
    };
    add(true);
    steps.push_back({ "D-Bus session bus", &Session::startBus,
        { { "dbus-daemon", "dbus-daemon" }, { "dbus-send", "dbus-bin" } } });
    add(false);
    if (asked.accessibility)
        steps.push_back({ "AT-SPI bus", &Session::startAccessibility,
            { { "/usr/libexec/at-spi-bus-launcher", "at-spi2-core" } } });
    const bool onX = std::any_of(
        chain.begin(), chain.end(), [](const Desktop* line) { return line->program == "x11"; });
    if (!asked.winePrefix.isEmpty() && onX)
        steps.push_back({ "wineserver", &Session::startWine,
            { { "wine", "wine" }, { "wineboot", "wine" }, { "wineserver", "libwine" } } });
    return steps;
}

void Session::startAll(const std::vector<Step>& steps)
{
    // The first part that has died since it started, if any.
    const auto firstDead = [&]() -> std::size_t {
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (!parts[i]->alive())
                return i;
        return parts.size();
    };
    std::vector<int> attempts(steps.size(), 0);
    std::vector<QString> accounts(steps.size()); // each part's at its last failure
    const auto rollBackTo = [&](std::size_t i) {
        accounts[i] = parts[i]->account();
        std::fprintf(stderr, "session: ended early, so started again from it: %s\n",
            qPrintable(accounts[i]));
        while (parts.size() > i)
            parts.pop_back();
    };
    while (parts.size() < steps.size()) {
        const std::size_t i = parts.size();
        if (attempts[i]++ == attemptsPerPart) {
            failed = QStringLiteral("the session's %1 did not start in %2 attempts; the last: %3")
                         .arg(steps[i].name)
                         .arg(attemptsPerPart)
                         .arg(accounts[i]);
            failedPart = steps[i].desktop;
            parts.clear();
            return;
        }
        auto part = std::make_unique<Part>(steps[i].name, runtime);
        const bool started = (this->*steps[i].start)(*part, steps[i]);
        const std::size_t dead = firstDead();
        if (dead < parts.size()) { // an earlier part went meanwhile: start again from there
            rollBackTo(dead);
            continue;
        }
        if (!started) {
            accounts[i] = part->account();
            if (attempts[i] < attemptsPerPart)
                std::fprintf(stderr, "session: starting again: %s\n", qPrintable(accounts[i]));
            continue;
        }
        parts.push_back(std::move(part));
        if (parts.size() == steps.size()) { // all up: hand over only what is still whole
            const std::size_t lost = firstDead();
            if (lost < parts.size())
                rollBackTo(lost);
        }
    }
}

Session::~Session()
{
    // Wine's programs outlive a server that is only stopped: it is told to end them first.
    if (!wanted.winePrefix.isEmpty() && !parts.empty())
        run({ "wineserver", "--kill" });
    while (!parts.empty())
        parts.pop_back(); // the last started ends first
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (!runtime.isEmpty() && !keptIn.isEmpty()) // its files, but for sockets and the like
        copyFolder(
            runtime.toStdString(), keptIn.toStdString(), [](const fs::path&) { return false; },
            ignored);
    if (!runtime.isEmpty())
        fs::remove_all(runtime.toStdString(), ignored);
    if (!wanted.wineTemplate.isEmpty() && keptIn.isEmpty())
        fs::remove_all(wanted.winePrefix.toStdString(), ignored);
}

QString Session::state() const
{
    QStringList all;
    for (const auto& part : parts)
        all << part->account();
    return all.join('\n');
}

QStringList Session::environment() const
{
    // Every folder of a program's own in the session's, whatever the caller set: Mesa, for one,
    // finds the cache in XDG_CACHE_HOME or else in the home that the password database names.
    QStringList env { "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
        "XDG_CONFIG_HOME=" + runtime + "/.config", "XDG_CACHE_HOME=" + runtime + "/.cache",
        "XDG_DATA_HOME=" + runtime + "/.local/share", "XDG_STATE_HOME=" + runtime + "/.local/state",
        "TMPDIR=" + runtime + "/tmp" };
    // Nothing that ties a program to the caller's desktop: their X authority and session
    // manager, their AT-SPI bus, the names of their session and desktop, the theme, style and
    // input method it chose, a shader cache of its choosing.
    env << "XAUTHORITY"
        << "SESSION_MANAGER"
        << "AT_SPI_BUS_ADDRESS"
        << "XDG_SESSION_ID"
        << "XDG_SESSION_TYPE"
        << "XDG_SESSION_CLASS"
        << "XDG_SESSION_DESKTOP"
        << "XDG_CURRENT_DESKTOP"
        << "XDG_SEAT"
        << "XDG_VTNR"
        << "DESKTOP_SESSION"
        << "QT_QPA_PLATFORMTHEME"
        << "QT_STYLE_OVERRIDE"
        << "QT_IM_MODULE"
        << "GTK_IM_MODULE"
        << "XMODIFIERS"
        << "GTK_MODULES"
        << "MESA_SHADER_CACHE_DIR"
        << "MESA_GLSL_CACHE_DIR"
        << "WAYLAND_SOCKET";
    // The program's display; and the X display a compositor runs on, for the tools that drive it
    // (xdotool, xwd), the program on Qt's Wayland platform all the same.
    env << (display >= 0 ? "DISPLAY=" + displayName() : QStringLiteral("DISPLAY"));
    if (shown->program == "x11")
        env << "QT_QPA_PLATFORM=xcb"
            << "WAYLAND_DISPLAY";
    else if (shown->program == "wayland")
        env << "WAYLAND_DISPLAY=" + waylandSocket << "QT_QPA_PLATFORM=wayland";
    else
        env << "WAYLAND_DISPLAY";
    env << "DBUS_SESSION_BUS_ADDRESS=" + busAddress;
    if (wanted.accessibility)
        env << QStringLiteral("TOLVAR_ASSISTIVE=%1").arg(wanted.assistive ? "on" : "off");
    if (!wanted.winePrefix.isEmpty()) {
        // Quiet, and without the offers to download .NET and a browser engine into the prefix.
        env << "WINEPREFIX=" + wanted.winePrefix << "WINEDEBUG=-all"
            << "WINEDLLOVERRIDES=mscoree,mshtml=";
        // What Qt's programs say, a test's log among it, on their standard output and error:
        // Qt writes there only where it finds a console window, which Wine's console does not
        // give, and else to a debugger that nobody runs. (Wine passes no QT_ variable of the
        // host to Windows programs; with WINE in front it passes it without.)
        env << "WINEQT_FORCE_STDERR_LOGGING=1";
    }
    return env;
}

bool Session::onX() const { return display >= 0; }

bool Session::startDesktop(Part& part, const Step& step)
{
    const Desktop& line = *step.desktop;
    QStringList argv;
    for (QString word : line.starts) {
        word.replace("{width}", QString::number(wanted.screen.width()))
            .replace("{height}", QString::number(wanted.screen.height()))
            .replace("{display}", displayName())
            .replace("{socket}", waylandSocket);
        argv << word;
    }
    if (argv[0].startsWith("copy:")) {
        // A plain copy: the file capabilities of the installed program (kwin_wayland's
        // CAP_SYS_RESOURCE) stay behind, without which a container lets it start.
        const QString program = argv[0].mid(5);
        const QString copy = runtime + '/' + program;
        if (!QFile::exists(copy) && !QFile::copy(QStandardPaths::findExecutable(program), copy)) {
            part.failedCheck = "no copy of " + program + " in " + runtime;
            return false;
        }
        argv[0] = copy;
    }
    bool ready = false;
    if (line.ready == "x-answers")
        ready = startX(part, argv);
    else if (line.ready == "manages-a-window")
        ready = startWindowManager(part, argv);
    else if (line.ready == "wayland-answers")
        ready = startCompositor(part, argv);
    else
        part.failedCheck = "no way to tell it is ready: " + line.ready;
    // And the services it starts are up (KWin's global shortcuts, without which Alt+F4 closes
    // nothing).
    for (const QString& service : line.services) {
        ready = ready && part.until(15, "the service " + service + " up", [&] {
            return busCall({ "--session", "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.NameHasOwner", "string:" + service })
                .contains("boolean true");
        });
    }
    return ready;
}

bool Session::startX(Part& part, const QStringList& argv)
{
    // The server writes the display number it took to the file descriptor given to -displayfd:
    // its standard output.
    display = -1;
    const std::string number = part.startForLine(argv, {});
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    display = std::stoi(number);
    // X answers a request on the display it reported.
    return part.until(10, "an answer on " + displayName(), [&] {
        bool answered = false;
        run({ "xdpyinfo", "-queryExtensions" }, &answered);
        return answered;
    });
}

bool Session::startWindowManager(Part& part, const QStringList& argv)
{
    part.start(argv, environment());
    const bool announced = part.until(10, "announcing itself with _NET_ACTIVE_WINDOW", [&] {
        return run({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id")
            && run({ "xprop", "-root", "_NET_SUPPORTED" }).contains("_NET_ACTIVE_WINDOW");
    });
    if (!announced)
        return false;
    // It manages a window: a probe window of our own is framed and given the focus. openbox
    // announces itself before it has finished starting, and a window mapped in that moment is
    // left unmanaged (in about one start of ten here): a probe not framed within two seconds
    // goes and another comes.
    const QString probeName = QStringLiteral("tolvar-session-probe");
    const QStringList search { "xdotool", "search", "--name", '^' + probeName + '$' };
    const auto gone = [&] { return run(search).trimmed().isEmpty(); };
    pid_t probe = -1;
    auto probeSince = Clock::now();
    const bool managed = part.until(10, "framing and focusing a window", [&] {
        if (probe < 0 || Clock::now() - probeSince > std::chrono::seconds(2)) {
            stop(probe);
            within(2, gone);
            probe = spawn(
                { "xev", "-geometry", "16x16+0+0", "-name", probeName }, environment(), -1, -1);
            probeSince = Clock::now();
        }
        const QString window = run(search).split('\n', Qt::SkipEmptyParts).value(0);
        return !window.isEmpty()
            && run({ "xprop", "-id", window, "_NET_FRAME_EXTENTS" }).contains('=')
            && run({ "xdotool", "getwindowfocus" }).trimmed() == window;
    });
    // And it closes the window on Alt+F4, as the tests close the program: KWin grabs its keys
    // only a while after it manages windows (through its global shortcuts' service), and a key
    // pressed before that goes to the window.
    auto askedSince = Clock::time_point {};
    const bool closes = managed && part.until(10, "closing a window on Alt+F4", [&] {
        if (Clock::now() - askedSince > std::chrono::milliseconds(500)) {
            run({ "xdotool", "key", "alt+F4" });
            askedSince = Clock::now();
        }
        int status = 0;
        return waitpid(probe, &status, WNOHANG) == probe;
    });
    if (!closes)
        stop(probe);
    within(5, gone); // before anything else maps a window
    return closes && part.alive();
}

QString Session::busCall(const QStringList& arguments, bool* ok) const
{
    return run(
        QStringList { "dbus-send", "--print-reply", "--reply-timeout=3000" } + arguments, ok);
}

bool Session::startBus(Part& part, const Step&)
{
    // A session bus as the machine's configuration has it, but for two things. Its socket is
    // where a desktop keeps its session bus's, in the runtime folder, not in /tmp (and not one
    // left by an attempt before). And it starts no service the machine has installed (KDE's
    // portal and notification daemon, its wallet, kded; GNOME's): its one service folder is its
    // own and empty, so that what a program asks of one of them fails at once, as where the
    // service is not installed, and nothing starts that would outlive the test or crash in it.
    // The parts the session means to run (the AT-SPI bus) it starts itself; the services a
    // desktop of the table names are its own too (KWin's global shortcuts, on X11 a service of
    // their own).
    const QString services = runtime + "/bus-services";
    QDir(runtime).mkpath("bus-services");
    const auto add = [&](const QString& service) {
        const QString file = QStandardPaths::locate(
            QStandardPaths::GenericDataLocation, "dbus-1/services/" + service + ".service");
        const QString copy = services + '/' + service + ".service";
        QFile::remove(copy); // of an attempt before
        return !file.isEmpty() && QFile::copy(file, copy);
    };
    // And dconf's, where it is installed: the store of the session's settings (GSettings), which
    // writes them into the session's own config folder; the AT-SPI bus's launcher keeps there
    // whether assistive technology is on, and reads it back.
    add(QStringLiteral("ca.desrt.dconf"));
    for (const Desktop* line : chainOf(wanted.desktop)) {
        for (const QString& service : line->services) {
            if (!add(service)) {
                part.failedCheck = "no service file of " + service + " to copy";
                return false;
            }
        }
    }
    const QString config = runtime + "/bus.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        part.failedCheck = "no configuration in " + config;
        return false;
    }
    file.write(QStringLiteral(
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
</busconfig>
)")
                   .arg(runtime.toHtmlEscaped(), services.toHtmlEscaped())
                   .toUtf8());
    file.close();
    QFile::remove(runtime + "/bus");
    busAddress = QString::fromStdString(
        part.startForLine({ "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                              "--print-address=1" },
            environment() << "DBUS_SESSION_BUS_ADDRESS"));
    return !busAddress.isEmpty() && part.until(10, "an answer on the bus", [&] {
        bool answered = false;
        busCall({ "--session", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetId" },
            &answered);
        return answered;
    });
}

bool Session::startAccessibility(Part& part, const Step&)
{
    part.start({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" }, environment());
    // The launcher takes its name on the session bus, answers there with the address of the
    // AT-SPI bus, and the registry answers on that. Asked before it has its name, the bus would
    // start a second launcher of its own, and this one would give up.
    const bool named = part.until(15, "owning org.a11y.Bus", [&] {
        return busCall({ "--session", "--dest=org.freedesktop.DBus", "/",
                           "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus" })
            .contains("boolean true");
    });
    QString address;
    const bool launched = named && part.until(15, "giving the AT-SPI bus's address", [&] {
        address = busCall(
            { "--session", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress" })
                      .section('"', 1, 1);
        return !address.isEmpty();
    });
    const bool registry = launched && part.until(15, "an answer from the registry", [&] {
        bool answered = false;
        busCall({ "--bus=" + address, "--dest=org.a11y.atspi.Registry",
                    "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties.Get",
                    "string:org.a11y.atspi.Accessible", "string:ChildCount" },
            &answered);
        return answered;
    });
    if (!registry)
        return false;
    // Switched on as a screen reader switches it on, and read back.
    const QString on = wanted.assistive ? "true" : "false";
    const QStringList status { "--session", "--dest=org.a11y.Bus", "/org/a11y/bus" };
    busCall(status
        + QStringList { "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
            "string:IsEnabled", "variant:boolean:" + on });
    const QString enabled = busCall(status
        + QStringList {
            "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled" });
    return enabled.contains("boolean " + on) && part.alive();
}

bool Session::startCompositor(Part& part, const QStringList& argv)
{
    const QString socketPath = runtime + '/' + waylandSocket;
    QFile::remove(socketPath);
    part.start(argv, environment());
    // The socket accepts a client and answers its first round trip.
    return part.until(20, "a round trip on " + socketPath,
        [&] { return QFile::exists(socketPath) && waylandAnswers(socketPath); });
}

bool Session::startWine(Part& part, const Step&)
{
    const QString systemRegistry = wanted.winePrefix + "/system.reg";
    if (!QFile::exists(systemRegistry)) {
        // A new prefix, made by wineboot, which the part's log follows; wine makes the prefix's
        // folder but not the folders above it.
        std::error_code ignored;
        std::filesystem::create_directories(
            std::filesystem::path(wanted.winePrefix.toStdString()).parent_path(), ignored);
        part.start({ "wineboot", "--init" }, environment());
        within(300, [&] { return !part.alive(); });
        run({ "wineserver", "--wait" }); // which writes the registry as it ends
        if (part.alive() || !QFile::exists(systemRegistry)) {
            part.failedCheck = "wineboot did not make the prefix " + wanted.winePrefix;
            return false;
        }
    }
    // No server left of an earlier session: this part is the server. One still ending holds
    // the prefix's lock, and ours would give up at once (with exit code 2): it is waited for.
    run({ "wineserver", "--kill" });
    run({ "wineserver", "--wait" });
    part.start({ "wineserver", "--foreground", "--persistent" }, environment());
    return part.until(60, "running a program in the prefix", [&] {
        return run({ "wine", "cmd.exe", "/c", "echo", "tolvar" }).trimmed() == "tolvar";
    });
}

QString Session::run(const QStringList& command, bool* ok) const
{
    const CommandOutput output = runToEnd(command, environment());
    if (ok != nullptr)
        *ok = output.succeeded;
    return QString::fromLocal8Bit(output.text);
}

void Session::xdotool(const QStringList& arguments) const
{
    run(QStringList { "xdotool" } + arguments);
}

QImage Session::screenshot(unsigned long window) const
{
    const QStringList which
        = window == 0 ? QStringList { "-root" } : QStringList { "-id", QString::number(window) };
    return imageFromXwd(runToEnd(QStringList { "xwd", "-silent" } + which, environment()).text);
}
