#!/usr/bin/python3
"""The page as a screen-reader user meets it, in a session from session_run --accessibility.

The page is opened by open_page in the engine TOLVAR_BROWSER names (Chromium, Firefox or
WebKitGTK), in a window on the display, where the engine puts it on the AT-SPI bus; the tree is
read with pyatspi and what Orca would say from its debug log (speech goes only there). Checks the
buttons' names, descriptions and keys, the board as a table of 24 x 80 named cells, a button
pressed through its action doing what a click does, and Orca speaking each Tab stop, the board,
and the current cell after an arrow key (skipped, once all before has passed, where Orca cannot
run apart from another of the user's).

  accessible_web.py OPEN_PAGE PAGE_FOLDER
"""
import os
import subprocess
import sys
import time

import pyatspi

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support")
sys.path[:0] = [os.path.join(SUPPORT, "screenreader"), os.path.join(SUPPORT, "buttons")]
from buttons import buttons
from screenreader import (Orca, application_named, check, failures, find, run, spoken,
                          summary, wait_for, wait_idle)

BUTTONS = buttons()  # the window's own layout's
STATES = ("leer", "grün", "rot")
ENGINE = os.environ.get("TOLVAR_BROWSER", "chromium")


def applications():
    return [app for app in pyatspi.Registry.getDesktop(0) if app is not None]


def page_document():
    for app in applications():
        doc = find(app, pyatspi.ROLE_DOCUMENT_WEB, "tolvar")
        if doc is not None:
            return doc
    return None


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
        first = t.getAccessibleAt(0, 1)
        check(first.description == "Zeile 1, Spalte 2", "cell 1, 2 is described as %r"
              % first.description)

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
        for _ in BUTTONS:
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            wait_idle(orca.pid, quiet=0.8)
        subprocess.run(["xdotool", "key", "Right"], check=True)
        # The browser's events come to Orca after the focus has moved: it is idle only then.
        check(wait_for(lambda: t.getAccessibleAt(0, 1).getState().contains(
            pyatspi.STATE_FOCUSED), 10), "the focus did not move to the next cell")
        wait_idle(orca.pid, quiet=2.5)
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

        said = spoken(orca.log)
        said = [s for i, s in enumerate(said) if i == 0 or s != said[i - 1]]
        # Each button at its Tab stop, and what it does; then the board.
        phrases = []
        for b in BUTTONS[1:]:
            phrases += [b.name + " push button", b.description]
        # Orca 43 says nothing of WebKitGTK's focus on the board's cells, though the cells take
        # the focus there and say so on the bus (checked above): not heard there, not checked.
        board_heard = ENGINE != "webkit"
        if not board_heard:
            print("NOTE: in WebKitGTK Orca 43 speaks the buttons, not the board: not checked")
        at = 0
        for phrase in phrases + (["Spielfeld"] if board_heard else []):
            found = next((i for i in range(at, len(said)) if said[i].startswith(phrase)), None)
            if not check(found is not None, "Orca did not say %r, in order" % phrase):
                break
            at = found
        after = " ".join(said[at + 1:])
        if board_heard:
            check("Zeile 1, Spalte 2" in after,
                  "Orca did not speak the current cell's position after an arrow key")
            check(any(s in after for s in STATES),
                  "Orca did not speak the current cell's state after an arrow key")
        if failures:
            print("Orca said, repeats folded: %s\n%s" % (said, orca.account()))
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
