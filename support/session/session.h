// A private desktop session for the tests and benchmarks that use the real program as a person
// does: one desktop of the table in desktops.txt (an X display, Xvfb, with a window manager,
// openbox or KWin; a Wayland compositor, headless weston or mutter, or KWin on an X display; or
// no display at all); a D-Bus session bus, as every desktop has (without one, each program
// started on an X display would launch a bus of its own that outlives the session), which
// starts no service of the machine's (its service folder is its own, and empty); and where asked
// the AT-SPI bus on it, or Wine's server for a prefix of the test's own.
//
// Nothing of the caller's desktop reaches in: the session has its own folder (in TMPDIR), which
// is its programs' runtime folder, home, config, data, cache and temp folder all at once, and
// goes with the session; the caller's display, buses, session manager and desktop settings are
// not passed on.
//
// Every part is checked the way it is used before the next one starts: X answers a request on
// the display it reported, the window manager manages and focuses a window of its own, the
// buses answer calls, the compositor answers a client's round trip. A part that fails its check,
// or dies before the session is handed over, is started again, a few times at most; when it
// still fails, the session is not ok and failure() names the part, the check it failed and the
// end of its log. Nothing runs in a session that lacks a part.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Session {
public:
    // A program a part runs (on the PATH, or a file by its absolute path) and the Debian package
    // that has it.
    struct Need {
        QString program;
        QString package;
    };
    // A line of the table of desktops (desktops.txt, where its fields are told).
    struct Desktop {
        QString name;
        QString program; // x11, wayland or none
        QString on; // the desktop it runs on, or empty
        QStringList starts; // empty for none
        QString ready;
        QString maximiseKey; // empty where the desktop has none
        QStringList services; // D-Bus services of the machine's that its bus may start
        std::vector<Need> needs; // its own, without those of the desktop it runs on
    };
    // The table, in its order; the desktop of that name, or nullptr.
    static const std::vector<Desktop>& desktops();
    static const Desktop* desktop(const QString& name);
    // The desktop of that name and those it runs on, the first to start first.
    static std::vector<const Desktop*> chainOf(const QString& name);

    struct Parts {
        QString desktop = QStringLiteral("openbox"); // a name of the table
        QSize screen { 2560, 1440 };
        bool accessibility = false; // the AT-SPI bus and its registry
        bool assistive = true; // the AT-SPI bus says assistive technology is on, as Orca sets it
        QString winePrefix {}; // Wine in this prefix, made if missing, on the X display
        // When set, the prefix is made afresh as a copy of this one, which has been readied by
        // wineboot (the copy's big files are links to the template's), and goes with the session.
        QString wineTemplate {};
    };

    explicit Session(const Parts& parts);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return failed.isEmpty(); }
    // Which part could not be started, with its account: how it ended, the check it failed and
    // the end of its log; or which programs the parts run are missing here (then nothing was
    // started).
    QString failure() const { return failed; }
    // Whether the part that could not be started is the asked desktop's own (not the X display
    // it runs on, a bus or Wine).
    bool desktopFailed() const { return failedPart == shown && shown != nullptr; }

    // What the parts run.
    static std::vector<Need> needsOf(const Parts& parts);
    // Those of `needs` that are missing here, said with what would bring them ("it needs Xvfb and
    // xdotool, missing here: install xvfb xdotool (Debian's packages)"), or an empty string.
    static QString missing(const std::vector<Need>& needs);

    // Keeps the session's files in `folder` when it ends (a copy of its own folder, the logs of
    // its parts among them) and a prefix made from a template where it is.
    void keepIn(const QString& folder) { keptIn = folder; }
    // Every part as it is now: running or how it ended, with the end of its output.
    QString state() const;

    // What a program started in the session runs with; an entry without '=' unsets that name.
    QStringList environment() const;
    QString displayName() const { return QStringLiteral(":%1").arg(display); }
    // The desktop the session is, and where the program shows its window there: x11, wayland or
    // none.
    const Desktop& desktop() const { return *shown; }
    // The session's own folder: its runtime directory, also its HOME; TMPDIR is tmp/ in it.
    QString runtimeDir() const { return runtime; }

    // Runs a tool (xdotool, xprop, ...) in the session; its standard output, or an empty string
    // with *ok false when it failed.
    QString run(const QStringList& command, bool* ok = nullptr) const;
    void xdotool(const QStringList& arguments) const;
    // The whole X screen as it is now, or one window's contents.
    QImage screenshot(unsigned long window = 0) const;

    struct Part;

private:
    // One part of the session: its name, how it is started and checked, and what it runs.
    struct Step {
        QString name;
        bool (Session::*start)(Part& part, const Step& step);
        std::vector<Need> needs;
        const Desktop* desktop = nullptr; // the line of the table it starts, if any
    };
    // The steps a session of the parts `asked` needs, in the order they start.
    static std::vector<Step> stepsFor(const Parts& asked);
    // Starts the steps' parts in turn, each again when it fails, up to a few attempts; when an
    // earlier part has died meanwhile, from that part on. When one still fails, `failed` says
    // so and no part is left running.
    void startAll(const std::vector<Step>& steps);

    // A desktop's part, started as its line says and checked as it says.
    bool startDesktop(Part& part, const Step& step);
    bool startX(Part& part, const QStringList& argv);
    bool startWindowManager(Part& part, const QStringList& argv);
    bool startCompositor(Part& part, const QStringList& argv);
    bool startBus(Part& part, const Step& step);
    bool startAccessibility(Part& part, const Step& step);
    bool startWine(Part& part, const Step& step);
    // Whether the desktop runs on an X display of the session's.
    bool onX() const;
    // The Wine prefix made as a copy of the template; whether it could be.
    bool copyWineTemplate();
    QString busCall(const QStringList& arguments, bool* ok = nullptr) const;

    Parts wanted;
    const Desktop* shown = nullptr;
    std::vector<std::unique_ptr<Part>> parts;
    QString failed;
    const Desktop* failedPart = nullptr; // the line of the table whose part failed, if any
    QString keptIn;
    QString runtime;
    int display = -1;
    QString busAddress;
    QString waylandSocket = QStringLiteral("tolvar-wayland");
};
