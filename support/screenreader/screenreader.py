"""What the screen-reader tests share, each a script run in a session from session_run
--accessibility: their account of what failed or could not run here, waiting for what they see,
and Orca, speaking only to its debug log. What they leave in the temp folder is the session's,
and goes with it.
"""
import os
import re
import signal
import subprocess
import tempfile
import time

import pyatspi

failures = []

SKIPPED = 77  # the exit code of a test that cannot run here, as session_run and ctest take it


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, flush=True)
    return condition


def wait_for(predicate, seconds=5.0):
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def wait_idle(pid, quiet=1.5, limit=90.0):
    """Waits until a process has used no CPU for `quiet` seconds (on a busy machine a screen
    reader takes its time over each event), for up to `limit` seconds."""
    def cpu():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    end = time.monotonic() + limit
    last, since = cpu(), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.25)
        now = cpu()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return


def application_named(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def find(node, role, name=None, depth=0):
    """The first node of `role` (and `name`) below `node`, not looking inside tables or anything
    with a table's interface (a board's 1920 cells would take a call over the bus each), nor into
    a node that went away."""
    try:
        if node.getRole() == role and (name is None or node.name == name):
            return node
        if depth > 40 or node.getRole() == pyatspi.ROLE_TABLE \
                or "Table" in pyatspi.listInterfaces(node):
            return None
        for child in node:
            if child is not None:
                found = find(child, role, name, depth + 1)
                if found is not None:
                    return found
    except Exception:  # a node that went away while it was read
        return None
    return None


def page_document(title="tolvar"):
    """The web document of that title on the bus, as an engine's application shows it, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        doc = find(app, pyatspi.ROLE_DOCUMENT_WEB, title) if app is not None else None
        if doc is not None:
            return doc
    return None


def tail(path, lines=15):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:]).rstrip() or "nothing"
    except OSError as e:
        return "nothing (%s)" % e.strerror


def first_child(pid):
    found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


class Orca:
    """This session's Orca, speaking only to its debug log, which it writes out in blocks, with
    what it prints kept beside it.

    Orca will not start while another Orca of the same user runs anywhere on the machine (in
    another session, another test run, a person's own desktop): "Another screen reader process is
    already running for this session". Where the system lets a user make namespaces, this one
    runs in a process namespace of its own, where it sees only itself. Where it does not, this one
    runs only while no other does; beside one it cannot, and Apart says why, and what would let
    it. (The other is never ended or replaced.)"""

    ALONE = ["unshare", "--user", "--map-current-user", "--pid", "--fork", "--kill-child",
             "--mount-proc"]

    class Apart(Exception):
        """Orca cannot run apart from another Orca of this user."""

    def __init__(self):
        refused = subprocess.run(self.ALONE + ["true"], capture_output=True, text=True)
        alone = self.ALONE if refused.returncode == 0 else []
        if not alone:
            # As Orca itself looks for another.
            others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                    capture_output=True, text=True).stdout.split()
            if others:
                raise Orca.Apart(
                    "Orca cannot run apart from the Orca of this user already running (process "
                    "%s): the system refuses the user namespace it would run in (%s). "
                    "To run this test, let users make namespaces (on Ubuntu: sudo sysctl "
                    "kernel.apparmor_restrict_unprivileged_userns=0), or run it where no other "
                    "Orca of this user runs" % (", ".join(others),
                                                refused.stderr.strip() or "unshare ended with %d"
                                                % refused.returncode))
        self.home = tempfile.mkdtemp(prefix="orca-")
        self.log = os.path.join(self.home, "orca.log")
        self.output = os.path.join(self.home, "orca.out")
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(
                alone + ["orca", "-d", "speech", "--debug-file=" + self.log],
                env=dict(os.environ, HOME=self.home), stdout=out, stderr=out)
        self.pid = self.process.pid  # Orca's own, to watch its CPU time and to end it
        if alone:
            wait_for(lambda: first_child(self.process.pid) or self.process.poll() is not None)
            self.pid = first_child(self.process.pid) or self.process.pid

    def account(self):
        """Running or how it ended, what it printed, the end of its debug log, and the
        applications the registry lists."""
        code = self.process.poll()
        apps = [app.name for app in pyatspi.Registry.getDesktop(0) if app is not None]
        return ("Orca %s; it printed: %s\nthe end of its debug log: %s\nthe registry lists: %s"
                % ("is running" if code is None else "ended with exit code %d" % code,
                   tail(self.output), tail(self.log), apps))

    def end(self):
        """Ends Orca so that it writes out the rest of its log. Idle, it takes the signal only
        when something wakes it: a key it listens to, pressed until it has gone."""
        if self.process.poll() is not None:
            return
        os.kill(self.pid, signal.SIGTERM)
        for _ in range(30):
            try:
                self.process.wait(1)
                return
            except subprocess.TimeoutExpired:
                subprocess.run(["xdotool", "key", "shift"], check=False)
        os.kill(self.pid, signal.SIGKILL)
        self.process.kill()
        self.process.wait()


SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'( ?)\{")
BRAILLE = re.compile(r"BRAILLE LINE:  '(.*)'")
PRESSED = re.compile(r"vvvvv PROCESS ATSPI_KEY_PRESSED_EVENT: '(.*)' \(")


def speech_by_key(log):
    """What Orca said after each key it saw pressed, in order: a list of [key, utterances], the
    key as Orca names it ("Right", "Page_Down", "F1", "Shift_L"), what it said before the first
    key under None. Orca's echo of a key's own name ("page down", "F1") is left out: Orca says it
    for that key in every program."""
    said = [[None, []]]
    live = False
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            key = PRESSED.search(line)
            if key:
                said.append([key.group(1), []])
                continue
            speech = SPEECH.search(line)
            if speech and not speech.group(2):  # an echo ends in a blank: 'page down ' {
                said[-1][1].append(speech.group(1))
            # A live region's message, which Orca presents as a message: with speech off, as
            # here, it goes to braille only, the same text.
            live = live or "vvvvv PRESENT LIVE REGION MESSAGE" in line
            shown = BRAILLE.search(line) if live else None
            if shown:
                said[-1][1].append(shown.group(1).strip())
                live = False
    return said


def words(utterances):
    """How many words the utterances hold (a number is a word)."""
    return sum(len(re.findall(r"\w+", u)) for u in utterances)


# A walk over the board, from its first cell: the key pressed (as xdotool names it), the key as
# Orca names it, and the cell the key makes current (row, column, from 1); alternately a move in
# the row and one to another row. After each, Orca is to say that cell's state as the screen shows
# it after the key (which changes the cell it moves to) and its place, in at most MOST_WORDS
# words, and nothing of any other cell.
WALK = [
    ("Right", "Right", (1, 2)),
    ("Down", "Down", (2, 2)),
    ("End", "End", (2, 80)),
    ("Page_Down", "Page_Down", (24, 80)),
    ("Left", "Left", (24, 79)),
    ("Up", "Up", (23, 79)),
    ("Home", "Home", (23, 1)),
    ("Page_Up", "Page_Up", (1, 1)),
    ("ctrl+End", "End", (24, 1)),
    ("ctrl+Home", "Home", (1, 1)),
]
MOST_WORDS = 6
STATES = ("leer", "grün", "rot")


def states_in(text):
    """How many cell states `text` names: the board's description names the three a cell can
    be, a cell its one; a row read out names 80."""
    return sum(w in STATES for w in re.findall(r"\w+", text))


def after_keys(said, keys):
    """What Orca said after each of `keys` (Orca's names), pressed in this order, from what
    speech_by_key found: a list of utterance lists, None for a key not found."""
    found, at = [], 0
    for key in keys:
        while at < len(said) and said[at][0] != key:
            at += 1
        found.append(said[at][1] if at < len(said) else None)
        at += 1
    return found


def check_walk(said, board, states, place):
    """Checks what Orca said after each key of WALK on `board` against the states the cells
    showed after it (`states`, one a key) and `place(before, after)`, the words that say where
    the current cell is after a key that moved it from `before` (row, column); what it said, and
    how many words, for each key."""
    heard = after_keys(said, [orca_key for _, orca_key, _ in WALK])
    before = [(1, 1)] + [cell for _, _, cell in WALK]
    for (key, _, (row, column)), utterances, state, was in zip(WALK, heard, states, before):
        what = "%s on the %s board" % (key, board)
        if not check(utterances is not None, what + ": Orca did not hear the key"):
            continue
        text = " ".join(utterances)
        told = [w for w in re.findall(r"\w+", text) if w in STATES]  # as states_in counts
        check(words(utterances) <= MOST_WORDS, "%s: %d words: %r" % (what, words(utterances), text))
        check(told == [state], "%s: the cell shows %s, Orca said the states %s: %r"
              % (what, state, told, text))
        check(place(was, (row, column)) in text, "%s: Orca did not say %r: %r"
              % (what, place(was, (row, column)), text))
    return [(key, " ".join(u or []), words(u or [])) for (key, _, _), u in zip(WALK, heard)]


def check_walks(said, at, walks, place, where_place):
    """Checks what Orca said on the walks of a test, from `said` (speech_by_key) from index `at`
    on: for each board of `walks` (name: the states each key of WALK left, and the board's cells
    after the walk, rows of names), in order, the walk, then F1 (the summary against the cells)
    and Orca's where am I (the first cell's state and `where_place`), the second and later walks
    each after a press of Shift; then nothing said between the last two presses of Shift (the
    board animating). Prints and returns what was said: (board, key, words, how many)."""
    table = []
    marks = [i for i, (k, _) in enumerate(said) if k == "Shift_L"]
    ends = [i for i, (k, _) in enumerate(said) if k in ("KP_Enter", "Return")]  # where am I
    for n, (board, (states, cells)) in enumerate(walks.items()):
        if not check(n < len(ends) and n <= len(marks), "the walk on the %s board did not end"
                     % board):
            continue
        part = said[(marks[n - 1] if n else at):ends[n] + 1]
        table += [(board,) + w for w in check_walk(part, board, states, place)]
        told = " ".join(after_keys(part, ["F1"])[0] or [])
        expected = summary_of(cells, 1)
        check(expected in told, "F1 on the %s board: Orca said %r, the cells show %r"
              % (board, told, expected))
        table.append((board, "F1", told, words([told])))
        where = " ".join(part[-1][1])
        check(cells[0][0] in where and where_place in where,
              "where am I on the %s board: Orca said %r" % (board, where))
        table.append((board, "KP_Enter", where, words([where])))
    table += check_animating(said, len(walks) + 1)
    print_said(table)
    return table


def check_animating(said, marks_before):
    """Checks that Orca said nothing between the last two presses of Shift in `said`
    (speech_by_key), the board animating, after at least `marks_before` presses; what it said
    there as a row of check_walks's table, or none where that part was not found."""
    marks = [i for i, (k, _) in enumerate(said) if k == "Shift_L"]
    if not check(len(marks) >= marks_before, "the animation's part was not found"):
        return []
    quiet = [u for _, us in said[marks[-2]:marks[-1]] for u in us]
    check(words(quiet) == 0, "while the board animated Orca said %r" % quiet)
    return [("animating", "5 s", " ".join(quiet), words(quiet))]


def print_said(table):
    """Prints what check_walks and check_animating found Orca to say: a line each."""
    for row in table:
        print("%-9s %-10s %3d words: %s" % (row[0], row[1], row[3], row[2]))


def runs(cells):
    """A row of cell names as runs of equal names: "12 leer, 1 grün, 67 leer"."""
    out = []
    for name in cells:
        if out and out[-1][1] == name:
            out[-1][0] += 1
        else:
            out.append([1, name])
    return ", ".join("%d %s" % (n, name) for n, name in out)


def summary_of(board, row):
    """What the board's summary (F1) says of `board` (rows of cell names) on row `row` (from 1):
    the row as runs, then how many cells of each name, names in the order they first come."""
    counts = {}
    for cells in board:
        for name in cells:
            counts[name] = counts.get(name, 0) + 1
    return "Zeile %d: %s. Spielfeld: %s." % (
        row, runs(board[row - 1]), ", ".join("%d %s" % (n, name) for name, n in counts.items()))


def spoken(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return [line.split("SPEECH OUTPUT: ", 1)[1].split("'{", 1)[0].strip("'")
                for line in f if "SPEECH OUTPUT: " in line]


def run(main):
    """Runs a test's main; its exit code, or where Orca cannot run here (Orca.Apart, which ends
    the test as any failure does, cleaning up) and all before it passed, the code of a skip."""
    try:
        return main()
    except Orca.Apart as apart:
        return summary(str(apart))


def summary(skipped=None):
    """The closing line the test runner reads, and the exit code; a test that found nothing
    wrong but could not check all it would (`skipped` says why) is skipped."""
    if skipped and not failures:
        print("skipped: " + skipped, flush=True)
        return SKIPPED
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0
