#!/usr/bin/python3
"""The real program as a screen-reader user meets it, in a session from session_run --accessibility.

The accessible tree is read with pyatspi, the screen with xwd, and what Orca would say from its
debug log (speech goes only there). Checks the tree's roles, names, descriptions and the table's
size, every cell's name against the screen after Zufall, Stopp and steps, the buttons' press
actions, and Orca speaking each Tab stop, the board, and the current cell after an arrow key
(skipped, once all before has passed, where Orca cannot run apart from another of the user's).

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
from screenreader import (Orca, application_named, check, failures, find, run, spoken,
                          summary, wait_for, wait_idle)

GREEN, RED, WHITE = 0x008000, 0xFF0000, 0xFFFFFF
NAMES = {WHITE: "leer", GREEN: "grün", RED: "rot"}
BUTTONS = buttons()  # the window's own layout's
def application():
    return application_named("tolvar")


def window_id():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^tolvar$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def screen_board(window):
    """The grid's cells as the screen shows them: rows of colour names, '?' for other colours."""
    dump = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
    words = struct.unpack(">25I", dump[:100])
    header, width, byte_order, bits, line = words[0], words[4], words[7], words[11], words[12]
    pixels = header + words[19] * 12
    step = bits // 8

    def pixel(x, y):
        at = pixels + y * line + x * step
        raw = dump[at:at + step]
        value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
        return value & 0xFFFFFF

    del width
    return [[NAMES.get(pixel(2 + c * 10 + 4, 2 + r * 20 + 9), "?") for c in range(80)]
            for r in range(24)]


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

        # The tree.
        frame = app[0]
        check(frame.getRole() == pyatspi.ROLE_FRAME and frame.name == "tolvar",
              "the window is %s %r, not a frame named tolvar" % (frame.getRoleName(), frame.name))
        table = find(app, pyatspi.ROLE_TABLE)
        check(table is not None and table.name == "Spielfeld" and table.description,
              "the board is not a named, described table")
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

        # Orca: the keys are pressed first, and what it said is read once it has ended.
        orca = Orca()
        try:
            wait_for(lambda: application_named("orca") or orca.process.poll() is not None, 90)
            if not check(application_named("orca") is not None,
                         "Orca did not appear on the AT-SPI bus; " + orca.account()):
                return 1
            wait_idle(orca.pid)
            subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
            # The walk starts on the board, through its own focus action.
            focus = table.queryAction()
            for i in range(focus.nActions):
                if focus.getName(i) == "SetFocus":
                    focus.doAction(i)
            wait_idle(orca.pid)
            for _ in range(len(BUTTONS) + 1):
                subprocess.run(["xdotool", "key", "Tab"], check=True)
                wait_idle(orca.pid, quiet=0.8)
            subprocess.run(["xdotool", "key", "Right"], check=True)
            wait_idle(orca.pid)
        finally:
            orca.end()

        said = spoken(orca.log)
        said = [s for i, s in enumerate(said) if i == 0 or s != said[i - 1]]
        at = 0
        expected = [b.name + " push button." for b in BUTTONS]
        expected += ["Spielfeld.", "table with 24 rows 80 columns."]
        for phrase in expected:
            found = next((i for i in range(at, len(said)) if said[i] == phrase), None)
            if not check(found is not None, "Orca did not say %r, in order" % phrase):
                break
            at = found
        after = said[at + 1:]
        check("Zeile 1, Spalte 2." in after,
              "Orca did not speak the current cell's position after an arrow key")
        check(any(s in ("leer.", "grün.", "rot.") for s in after),
              "Orca did not speak the current cell's state after an arrow key")
        if failures:
            print("Orca said, repeats folded: %s\n%s" % (said, orca.account()))
    finally:
        window = window_id()
        if window:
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
