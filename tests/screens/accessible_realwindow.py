#!/usr/bin/python3
"""The real program as a screen-reader user meets it, in a session from session_run --accessibility.

The accessible tree is read with pyatspi, the screen with xwd, and what Orca would say from its
debug log (speech goes only there). Checks the tree's roles, names, descriptions and the board's
size, every cell's name against the screen after Zufall, Stopp and steps, the buttons' and the
cells' press actions, and Orca speaking each Tab stop, the board, and after each key of a walk
over an empty and a random board only the current cell (screenreader.WALK), F1's summary, where
am I, and nothing while the board animates (skipped, once all before has passed, where Orca
cannot run apart from another of the user's). With the program on Qt's Wayland platform
(QT_QPA_PLATFORM=wayland, in a compositor nested on the session's X display), the same: the
window found by its grid on the screen, the keys given on the X display and reaching the program
through the compositor, Orca on that X display as on a person's Wayland desktop (Xwayland).

  accessible_realwindow.py PROGRAM
"""
import os
import struct
import subprocess
import sys
import time

import pyatspi

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support")
sys.path[:0] = [os.path.join(SUPPORT, "screenreader"), os.path.join(SUPPORT, "buttons")]
from buttons import buttons
from screenreader import (WALK, Orca, application_named, check, check_walks, failures, find,
                          run, speech_by_key, states_in, summary, wait_for, wait_idle, words)

GREEN, RED, WHITE = 0x008000, 0xFF0000, 0xFFFFFF
NAMES = {WHITE: "leer", GREEN: "grün", RED: "rot"}
BUTTONS = buttons()  # the window's own layout's


def place(before, after):
    """What the program says of where the current cell is (its description)."""
    del before
    return "Zeile %d, Spalte %d" % after


# On Qt's Wayland platform, in a compositor that shows its output in a window on the session's X
# display (KWin nested), as a person's Wayland desktop has an X display beside it (Xwayland) for
# Orca: the program has no X window there, and is found by its grid on the screen.
WAYLAND = os.environ.get("QT_QPA_PLATFORM") == "wayland"
SILVER = 0xC0C0C0  # the grid's lines


def application():
    return application_named("tolvar")


def xwd(which):
    """A screenshot by xwd (`which`: its -id or -root): its width, height and colour at x, y."""
    dump = subprocess.run(["xwd", "-silent"] + which, capture_output=True).stdout
    if len(dump) < 100:
        return 0, 0, None
    words = struct.unpack(">25I", dump[:100])
    header, width, height, byte_order, bits, line = (words[0], words[4], words[5], words[7],
                                                     words[11], words[12])
    pixels = header + words[19] * 12
    step = bits // 8
    order = "little" if byte_order == 0 else "big"

    def pixel(x, y):
        at = pixels + y * line + x * step
        return int.from_bytes(dump[at:at + step], order) & 0xFFFFFF

    def row(y):
        return dump[pixels + y * line:pixels + y * line + width * step]
    pixel.row, pixel.step, pixel.order = row, step, order
    return width, height, pixel


def grid_on_screen():
    """Where the grid's top-left corner is on the screen, found by the bottom line of its first
    row of cells (the first silver run as long as the board is wide), or None."""
    width, height, pixel = xwd(["-root"])
    if pixel is None:
        return None
    for pad in (0x00, 0xFF):
        silver = (SILVER | pad << 24).to_bytes(pixel.step, pixel.order)
        for y in range(height):
            at = pixel.row(y).find(silver * 800)
            while at >= 0 and at % pixel.step:
                at = pixel.row(y).find(silver * 800, at + 1)
            if at >= 0:
                return at // pixel.step - 2, y - 21
    return None


def x_window():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^tolvar$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def window_id():
    """The program's window: its X window's id, or on Wayland where its grid is on the screen, the
    same in two looks apart (where the compositor has placed it, and keeps it)."""
    if not WAYLAND:
        return x_window()
    first = grid_on_screen()
    time.sleep(0.2)
    return first if first is not None and first == grid_on_screen() else None


def screen_board(window):
    """The grid's cells as the screen shows them: rows of colour names, '?' for other colours."""
    if isinstance(window, tuple):  # on Wayland: the screen, the grid at that corner
        (left, top), (_, _, pixel) = window, xwd(["-root"])
    else:
        (left, top), (_, _, pixel) = (0, 0), xwd(["-id", window])
    if pixel is None:
        return [["?"] * 80 for _ in range(24)]
    return [[NAMES.get(pixel(left + 2 + c * 10 + 4, top + 2 + r * 20 + 9), "?")
             for c in range(80)] for r in range(24)]


def names(table):
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name for c in range(80)] for r in range(24)]


def press(app, name):
    button = find(app, pyatspi.ROLE_PUSH_BUTTON, name)
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    raise RuntimeError("no press action on " + name)


def press_cell(t, row, column):
    """Presses the cell at `row`, `column` (from 0) through its action."""
    action = t.getAccessibleAt(row, column).queryAction()
    check(action.nActions > 0 and action.getName(0) == "Press", "cell %d, %d has no press action"
          % (row + 1, column + 1))
    action.doAction(0)


def settled(window, shows, seconds=10.0):
    """The board the screen shows once it is what `shows` expects and has held still for half a
    second (the timer is stopped), or None."""
    end = time.monotonic() + seconds
    last, since = None, time.monotonic()
    while time.monotonic() < end:
        board = screen_board(window)
        if board != last:
            last, since = board, time.monotonic()
        elif shows(board) and time.monotonic() - since >= 0.5:
            return board
        time.sleep(0.05)
    return None


def names_match_screen(table, window, what, shows):
    """Waits until the screen shows what `shows` expects of it, then until every cell's name says
    what the screen shows; the board shown."""
    board = settled(window, shows)
    if not check(board is not None, what + ": the screen did not show it"):
        return None
    wrong = []

    def named():
        nonlocal wrong
        shown, told = screen_board(window), names(table)
        wrong = [(r, c, told[r][c], shown[r][c]) for r in range(24) for c in range(80)
                 if told[r][c] != shown[r][c]]
        return not wrong
    check(wait_for(named, 10), "%s: %d cells named other than the screen shows, first %s"
          % (what, len(wrong), wrong[:3]))
    return board


def cells(board, name):
    return sum(row.count(name) for row in board)


def main():
    program = subprocess.Popen([sys.argv[1]], stderr=subprocess.DEVNULL)
    try:
        app = wait_for(application, 10)
        if not check(app is not None, "the program did not appear on the AT-SPI bus"):
            return 1
        window = wait_for(window_id, 10)
        if not check(window is not None, "the program's window was not found on the screen"):
            return 1
        check(not WAYLAND or x_window() is None, "on Wayland the program has an X window")

        # The tree.
        frame = app[0]
        check(frame.getRole() == pyatspi.ROLE_FRAME and frame.name == "tolvar",
              "the window is %s %r, not a frame named tolvar" % (frame.getRoleName(), frame.name))
        # The board: a canvas whose cells are reached through its table interface.
        table = find(app, pyatspi.ROLE_CANVAS, "Spielfeld") \
            or find(app, pyatspi.ROLE_TABLE, "Spielfeld")
        if not check(table is not None and table.description
                     and "Table" in pyatspi.listInterfaces(table),
                     "the board is not named and described, with a table's interface"):
            return 1
        check(table.getRole() == pyatspi.ROLE_CANVAS, "the board is a %s, not a canvas (a "
              "table's whole row is read at each move to another row)" % table.getRoleName())
        t = table.queryTable()
        check((t.nRows, t.nColumns) == (24, 80), "the table is %d x %d" % (t.nRows, t.nColumns))
        panel = find(app, pyatspi.ROLE_PANEL)
        check(panel is not None and panel.childCount == 5, "the buttons are not in one panel")
        check(find(app, pyatspi.ROLE_FRAME) == frame and find(panel, pyatspi.ROLE_FRAME) is None,
              "a frame below the window")
        for _, _, name, keys, description in BUTTONS:
            button = find(app, pyatspi.ROLE_PUSH_BUTTON, name)
            if not check(button is not None, "no push button named " + name):
                continue
            check(button.description == description, "%s is described as %r, not %r"
                  % (name, button.description, description))
            action = button.queryAction()
            bindings = {action.getName(i): action.getKeyBinding(i) for i in range(action.nActions)}
            check("Press" in bindings, name + " has no press action")
            check(all(k == keys for k in bindings.values()),
                  "%s's key bindings are %s, not %s" % (name, bindings, keys))

        # The cells against the screen, and the press actions.
        press(app, "Stopp")
        press(app, "Zufall")
        random = names_match_screen(table, window, "after Zufall",
                                    lambda b: cells(b, "rot") > 400 and cells(b, "?") == 0)
        for _ in range(3):
            press(app, "Nächster Zeittakt")
        stepped = names_match_screen(table, window, "after three steps",
                                     lambda b: b != random and cells(b, "?") == 0)
        press(app, "Stopp")
        names_match_screen(table, window, "after Stopp",
                           lambda b: b != stepped and cells(b, "?") == 0)
        press(app, "leer")
        names_match_screen(table, window, "after leer", lambda b: cells(b, "leer") == 1920)
        check(all(n == "leer" for row in names(table) for n in row), "leer left cells")
        # A cell pressed through the bus is a click on it: it turns green, and is current.
        press_cell(t, 4, 9)
        names_match_screen(table, window, "after a cell's press",
                           lambda b: b[4][9] == "grün" and cells(b, "leer") == 1919)
        press_cell(t, 4, 9)  # and back to empty: the walk below starts on an empty board,
        press_cell(t, 4, 9)
        for _ in range(3):  # at the first cell
            press_cell(t, 0, 0)
        names_match_screen(table, window, "after six presses", lambda b: cells(b, "leer") == 1920)

        # Orca: the keys are pressed first, and what it said is read once it has ended.
        orca = Orca()
        walks = {}
        try:
            wait_for(lambda: application_named("orca") or orca.process.poll() is not None, 90)
            if not check(application_named("orca") is not None,
                         "Orca did not appear on the AT-SPI bus; " + orca.account()):
                return 1
            wait_idle(orca.pid)
            if not WAYLAND:  # where the compositor keeps the one window focused
                subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
            # The walk starts on the board, through its own focus action.
            focus = table.queryAction()
            for i in range(focus.nActions):
                if focus.getName(i) == "SetFocus":
                    focus.doAction(i)
            wait_idle(orca.pid)

            def key(keys, quiet=0.8):
                subprocess.run(["xdotool", "key"] + keys.split(), check=True)
                wait_idle(orca.pid, quiet=quiet)

            for _ in range(len(BUTTONS) + 1):
                key("Tab")
            # On the empty board, then on a random one; each walk ends with the summary (F1)
            # and where am I (Orca's KP_Enter); the shift key marks where a part begins.
            for board in ("empty", "random"):
                if board == "random":
                    key("Escape")  # the summary's tip goes, uncovering the cells below it
                    press(app, "Zufall")
                    names_match_screen(table, window, "after Zufall",
                                       lambda b: cells(b, "rot") > 400 and cells(b, "?") == 0)
                    key("shift")
                states = []
                for keys, _, (row, column) in WALK:
                    key(keys)
                    states.append(screen_board(window)[row - 1][column - 1])
                walks[board] = states, screen_board(window)
                key("F1")
                key("KP_Enter", quiet=1.5)
            # While the board animates under the cursor, for five seconds.
            key("shift")
            press(app, "Start")
            time.sleep(5)
            key("shift")
            press(app, "Stopp")
        finally:
            orca.end()

        said = speech_by_key(orca.log)
        heard = [u for _, u in said]
        at = next((i for i, (k, _) in enumerate(said) if k == "Tab"), 0)
        tabs = [" ".join(u) for k, u in said[at:at + len(BUTTONS) + 1]]
        for button, text in zip(BUTTONS, tabs):
            check(text.startswith(button.name + " push button."),
                  "Tab onto %s: Orca said %r" % (button.name, text))
        # Tab onto the board: its name, its size and what a cell can be.
        onto = tabs[-1] if len(tabs) == len(BUTTONS) + 1 else ""
        check(onto.startswith("Spielfeld") and "24 Zeilen mal 80 Spalten" in onto
              and "leer, grün oder rot" in onto and states_in(onto) <= 4,
              "Tab onto the board: Orca said %r" % onto)
        print("Tab onto the board, %d words: %s" % (words([onto]), onto))
        check_walks(said, at, walks, place, "Zeile 1, Spalte 1")
        if failures:
            print("Orca said: %s\n%s" % (heard, orca.account()))
    finally:
        # Closed as a person closes it: on Wayland the compositor has the focus's window closed.
        window = x_window() if not WAYLAND else None
        if WAYLAND:
            subprocess.run(["xdotool", "key", "alt+F4"], check=False)
        elif window:
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "alt+F4"],
                           check=False)
        try:
            code = program.wait(30)
            check(code == 0, "the program ended with exit code %s" % code)
        except subprocess.TimeoutExpired:
            program.kill()
            check(False, "the program did not close")
    return summary()


sys.exit(run(main))
