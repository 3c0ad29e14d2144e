#!/usr/bin/python3
"""The page as a screen-reader user meets it, in a session from session_run --accessibility.

The page is opened by open_page in the engine TOLVAR_BROWSER names (Chromium, Firefox or
WebKitGTK), in a window on the display, where the engine puts it on the AT-SPI bus; the tree is
read with pyatspi and what Orca would say from its debug log (speech goes only there). Checks the
buttons' names, descriptions and keys, the board as a table of 24 x 80 named cells, a button
pressed through its action doing what a click does, and Orca speaking each Tab stop with what the
button does, the board, and after each key of a walk over a random and an empty board only the
current cell (screenreader.WALK), F1's summary, where am I, and nothing while the board animates
(skipped, once all before has passed, where Orca cannot run apart from another of the user's).
In WebKitGTK, where Orca 43 moves its own focus onto no cell, the walks, F1 and where am I are
not heard: there the cells' focus reaching Orca is checked, and the rest by ear.

  accessible_web.py OPEN_PAGE PAGE_FOLDER
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support")
sys.path[:0] = [os.path.join(SUPPORT, "screenreader"), os.path.join(SUPPORT, "buttons")]
from buttons import buttons
from screenreader import (WALK, Orca, application_named, check, check_animating, check_walks,
                          failures, find, page_document, print_said, run, speech_by_key,
                          states_in, summary, wait_for, wait_idle, words)

BUTTONS = buttons()  # the window's own layout's
STATES = ("leer", "grün", "rot")
ENGINE = os.environ.get("TOLVAR_BROWSER", "chromium")


def place(before, after):
    """What Orca says of where a grid's current cell is, in the page: the row it moved to, or
    else the column (in English, the session's language)."""
    if before[0] != after[0]:
        return "row %d" % after[0]
    return "column %d" % after[1]


# In Orca's debug log: a table cell taking the focus, as Orca hears it from the bus, and Orca
# moving its own focus (what it presents) onto a table cell.
CELL_FOCUSED = re.compile(r"EVENT MANAGER: object:state-changed:focused for \[table cell \|.*\(1, ")
ORCA_ON_CELL = re.compile(r"ORCA: Changing locusOfFocus from .* to \[table cell \|")


def cell_focus(log):
    """How many times Orca heard a cell take the focus, and how many times it moved its own focus
    onto a cell, from its debug log."""
    with open(log, encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    return (sum(bool(CELL_FOCUSED.search(line)) for line in lines),
            sum(bool(ORCA_ON_CELL.search(line)) for line in lines))


def applications():
    return [app for app in pyatspi.Registry.getDesktop(0) if app is not None]


def action(node, *names):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) in names:
            a.doAction(i)
            return True
    return False


def keys_of(node):
    return dict(a.split(":", 1) for a in node.getAttributes() if ":" in a).get("keyshortcuts")


def cell_names(table):
    t = table.queryTable()
    return [t.getAccessibleAt(r, c).name for r in range(t.nRows) for c in range(t.nColumns)]


def settled_names(table):
    """The cells' names once two readings in a row agree (a reading takes a call a cell)."""
    last = cell_names(table)
    while True:
        now = cell_names(table)
        if now == last:
            return now
        last = now


def main():
    open_page, folder = sys.argv[1], sys.argv[2]
    browser = subprocess.Popen([open_page, folder], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    opened = browser.stdout.readline()
    if not check(opened.startswith("open"), "the page did not open in " + ENGINE):
        return 1
    orca = None
    try:
        doc = wait_for(page_document, 60)
        if not check(doc is not None, "the page did not appear on the AT-SPI bus; applications "
                     "there: %s" % [a.name for a in applications()]):
            return 1
        table = wait_for(lambda: find(doc, pyatspi.ROLE_TABLE, "Spielfeld"), 60)
        if not check(table is not None, "the page holds no table named Spielfeld"):
            return 1

        # The tree.
        t = table.queryTable()
        check((t.nRows, t.nColumns) == (24, 80), "the table is %d x %d" % (t.nRows, t.nColumns))
        check(bool(table.description), "the board has no description")
        for _, _, name, keys, description in BUTTONS:
            button = find(doc, pyatspi.ROLE_PUSH_BUTTON, name)
            if not check(button is not None, "no push button named " + name):
                continue
            check(button.description == description, "%s is described as %r, not %r"
                  % (name, button.description, description))
            # (Firefox fills in an object's attributes once they have been asked for.)
            said = wait_for(lambda: keys_of(button) == keys and keys, 10) or keys_of(button)
            check(said == keys, "%s's keys are %r, not %s" % (name, said, keys))
        # A cell's place is the grid's own (a description saying it too would be said twice).
        first = t.getAccessibleAt(0, 1)
        check(tuple(first.queryTableCell().position[-2:]) == (0, 1) and not first.description,
              "cell 1, 2 is at %s, described as %r" % (first.queryTableCell().position,
                                                     first.description))

        # Stopp and Zufall pressed through their actions: a random board, named cell by cell.
        for name in ("Stopp", "Zufall"):
            check(action(find(doc, pyatspi.ROLE_PUSH_BUTTON, name), "click", "press", "activate"),
                  name + " has no press action")
        names = wait_for(lambda: (lambda n: n if n.count("rot") > 400 else None)(cell_names(table)),
                         15)
        check(names is not None and all(n in STATES for n in names),
              "Zufall pressed through its action: the cells are not a random board")

        # Orca: the keys are pressed first, and what it said is read once it has ended.
        orca = Orca()
        wait_for(lambda: application_named("orca") or orca.process.poll() is not None, 90)
        if not check(application_named("orca") is not None,
                     "Orca did not appear on the AT-SPI bus; " + orca.account()):
            return 1
        wait_idle(orca.pid)
        # The walk starts on the first button, the focus put there as a screen reader puts it.
        find(doc, pyatspi.ROLE_PUSH_BUTTON, BUTTONS[0].name).queryComponent().grabFocus()
        wait_idle(orca.pid)

        def key(keys, quiet=0.8):
            subprocess.run(["xdotool", "key"] + keys.split(), check=True)
            wait_idle(orca.pid, quiet=quiet)

        def shown(row, column):
            """A cell's name once the page has named it as the screen shows it."""
            cell = t.getAccessibleAt(row - 1, column - 1)
            wait_for(lambda: cell.getState().contains(pyatspi.STATE_FOCUSED), 5)
            return cell.name

        for _ in BUTTONS:
            key("Tab")
        # On the board Zufall made (held by Stopp), then on an empty one; each walk ends with the
        # summary (F1) and where am I (Orca's KP_Enter); the shift key marks where a part begins.
        walks = {}
        for board in ("random", "empty"):
            if board == "empty":
                key("shift")
                key("alt+l")  # leer (a button pressed through the bus would take the focus)
                wait_for(lambda: cell_names(table).count("leer") == 1920, 15)
            states = []
            for keys, _, (row, column) in WALK:
                key(keys, quiet=1.5)
                states.append(shown(row, column))
            names = settled_names(table)
            walks[board] = states, [names[r * 80:r * 80 + 80] for r in range(24)]
            key("F1", quiet=1.5)
            key("KP_Enter", quiet=1.5)
        # While the board animates under the cursor, for five seconds.
        key("alt+z")
        key("shift")
        subprocess.run(["xdotool", "key", "alt+s"], check=True)
        time.sleep(5)
        key("shift")
        key("alt+p", quiet=2.5)
        # The accelerators reach the program with Orca running, each seen in the cells' names.
        # (A step shows the generation before it: two show the first.)
        before = settled_names(table)
        for keys, what in (("alt+z", "Zufall"), ("alt+n alt+n", "two steps"), ("alt+s", "Start"),
                           ("alt+p", "Stopp"), ("alt+l", "leer")):
            subprocess.run(["xdotool", "key", "--delay", "100"] + keys.split(), check=True)
            if keys == "alt+s":
                time.sleep(0.5)  # animating, then held by Stopp below
                continue
            after = wait_for(lambda: (lambda n: n if n != before else None)(settled_names(table)),
                             20)
            check(after is not None, "%s (%s) with Orca running changed no cell" % (keys, what))
            before = after or before
        check(before.count("leer") == 1920, "leer (alt+l) with Orca running left cells")
        orca.end()

        said = speech_by_key(orca.log)
        at = next((i for i, (k, _) in enumerate(said) if k == "Tab"), 0)
        tabs = [" ".join(u) for _, u in said[at:at + len(BUTTONS)]]
        # Each button at its Tab stop, and what it does; then the board.
        for button, text in zip(BUTTONS[1:], tabs):
            check(text.startswith(button.name + " push button") and button.description in text,
                  "Tab onto %s: Orca said %r" % (button.name, text))
        # Tab onto the board: its name, its size and what a cell can be (WebKitGTK's Orca first
        # says it leaves the buttons' group).
        onto = tabs[-1] if len(tabs) == len(BUTTONS) else ""
        check(re.match(r"(leaving panel\. )?Spielfeld\. ", onto)
              and "24 Zeilen mal 80 Spalten" in onto and "leer, grün oder rot" in onto
              and states_in(onto) <= 4,
              "Tab onto the board: Orca said %r" % onto)
        print("Tab onto the board, %d words: %s" % (words([onto]), onto))
        # Every key of the walks moves the focus to another cell.
        heard, followed = cell_focus(orca.log)
        check(heard >= 2 * len(WALK),
              "Orca heard the board's cells take the focus %d times" % heard)
        if ENGINE == "webkit" and not followed:
            # Orca 43's script for WebKitGTK passes over a table cell that takes the focus, and
            # WebKitGTK raises no event when a status message's text changes: what Orca says of
            # the board after Tab is not heard there, nor checked.
            print("NOTE: in WebKitGTK Orca 43 heard the board's cells take the focus %d times and "
                  "moved its own focus onto none of them (its WebKitGtk script passes over a "
                  "focused table cell), and heard no status message (WebKitGTK raises no event "
                  "for one): the walks, F1 and where am I not checked" % heard)
            print_said(check_animating(said, 3))
        else:
            check_walks(said, at, walks, place, "column 1 of 80 row 1 of 24")
        if failures:
            print("Orca said: %s\n%s" % (said, orca.account()))
    finally:
        if orca is not None:
            orca.end()
        browser.stdin.close()  # open_page closes the browser, its profile gone with it
        try:
            browser.wait(60)
        except subprocess.TimeoutExpired:
            browser.kill()
    return summary()


sys.exit(run(main))
