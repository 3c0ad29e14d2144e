#!/usr/bin/python3
"""A plain HTML grid of 4 x 5 named cells, walked with Orca in the browser TOLVAR_BROWSER names,
to tell what a screen reader does with a grid of its own apart from what the page's layer does.
Prints a cell as the engine puts it on AT-SPI, then after each key what Orca said, what it moved
its own focus to and which events it heard (from its debug log). Run in a session of its own:

  session_run --accessibility -- /usr/bin/python3 gridprobe.py OPEN_PAGE [PATTERN]

PATTERN is how the grid keeps its focus: "roving" (the focused cell has tabindex 0, as the page's
board does; the default), "activedescendant" (the grid keeps the focus and names its current
cell in aria-activedescendant) or "image" (each cell holds a focusable image, which takes the
focus).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pyatspi

from screenreader import (PRESSED, Orca, application_named, find, page_document, speech_by_key,
                          wait_for, wait_idle, words)

PAGE = r"""<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>tolvar</title></head><body>
<button type="button">Knopf</button>
<div id="grid" role="grid" aria-label="Spielfeld" tabindex="-1"></div>
<div id="news" role="status"></div>
<script>
"use strict";
const pattern = "PATTERN", rows = 4, columns = 5, names = ["leer", "rot", "grün"];
const grid = document.getElementById("grid"), targets = [];
let current = 0;
for (let r = 0; r < rows; ++r) {
    const row = document.createElement("div");
    row.setAttribute("role", "row");
    row.setAttribute("aria-label", "Zeile " + (r + 1)); // as the page's rows are named
    for (let c = 0; c < columns; ++c) {
        const cell = document.createElement("div");
        cell.setAttribute("role", "gridcell");
        cell.id = "cell" + (r * columns + c);
        let target = cell;
        if (pattern === "image") {
            target = document.createElement("span");
            target.setAttribute("role", "img");
            cell.append(target);
        }
        target.setAttribute("aria-label", names[(r * columns + c) % 3]);
        if (pattern !== "activedescendant")
            target.tabIndex = r + c === 0 ? 0 : -1;
        targets.push(target);
        row.append(cell);
    }
    grid.append(row);
}
if (pattern === "activedescendant") {
    grid.tabIndex = 0;
    grid.setAttribute("aria-activedescendant", "cell0");
}
grid.addEventListener("keydown", (event) => {
    const r = Math.floor(current / columns), c = current % columns;
    const to = { ArrowRight: [r, c + 1], ArrowLeft: [r, c - 1], ArrowDown: [r + 1, c],
        ArrowUp: [r - 1, c] }[event.key];
    if (event.key === "F1") {
        const news = document.getElementById("news");
        news.textContent = "";
        setTimeout(() => { news.textContent = "Zeile " + (r + 1) + ": 5 leer."; }, 100);
    }
    if (!to && event.key !== "F1")
        return;
    event.preventDefault();
    if (!to)
        return;
    current = Math.max(0, Math.min(rows - 1, to[0])) * columns
        + Math.max(0, Math.min(columns - 1, to[1]));
    if (pattern === "activedescendant") {
        grid.setAttribute("aria-activedescendant", "cell" + current);
        return;
    }
    targets.forEach((t) => { t.tabIndex = -1; });
    targets[current].tabIndex = 0;
    targets[current].focus();
});
</script></body></html>
"""
PATTERNS = ("roving", "activedescendant", "image")
KEYS = ["Tab", "Right", "Down", "Right", "Down", "Left", "Up", "F1", "KP_Enter"]
FOCUS = re.compile(r"ORCA: Changing locusOfFocus from .* to (\[.*\])\. Notify")
HEARD = re.compile(r"EVENT MANAGER: object:(\S+) for \[([^|\]]*)")


def log_by_key(log):
    """After each key, in order, as speech_by_key's keys: what Orca moved its own focus to, and
    the events it heard ("state-changed:focused on table cell"), each once."""
    found = [[[], []]]
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if PRESSED.search(line):
                found.append([[], []])
            to, heard = FOCUS.search(line), HEARD.search(line)
            if to:
                found[-1][0].append(to.group(1))
            if heard:
                event = "%s on %s" % (heard.group(1), heard.group(2).strip())
                if event not in found[-1][1]:
                    found[-1][1].append(event)
    return found


def main():
    open_page, pattern = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "roving"
    if pattern not in PATTERNS:
        print("gridprobe: the patterns are %s, not %s" % (", ".join(PATTERNS), pattern))
        return 2
    folder = tempfile.mkdtemp(prefix="gridprobe-")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as f:
        f.write(PAGE.replace("PATTERN", pattern))
    browser = subprocess.Popen([open_page, folder], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    orca = None
    try:
        if not browser.stdout.readline().startswith("open"):
            return 1
        doc = wait_for(page_document, 60)
        grid = wait_for(lambda: doc and find(doc, pyatspi.ROLE_TABLE, "Spielfeld"), 30)
        if grid is None:
            print("the page's grid is not on the AT-SPI bus")
            return 1
        cell = grid.queryTable().getAccessibleAt(1, 1)
        for node in [cell] + list(cell):
            print("%s %r: %s; %s; %s" % (
                node.getRoleName(), node.name,
                " ".join(pyatspi.stateToString(s) for s in node.getState().getStates()),
                " ".join(pyatspi.listInterfaces(node)), ", ".join(node.getAttributes())))
        try:
            orca = Orca()
        except Orca.Apart as apart:
            print("gridprobe: %s" % apart)
            return 1
        wait_for(lambda: application_named("orca"), 90)
        wait_idle(orca.pid)
        find(doc, pyatspi.ROLE_PUSH_BUTTON, "Knopf").queryComponent().grabFocus()
        wait_idle(orca.pid)
        for key in KEYS:
            subprocess.run(["xdotool", "key", key], check=True)
            wait_idle(orca.pid, quiet=1.0)
        orca.end()
        found = log_by_key(orca.log)
        for (key, said), (moved, heard) in zip(speech_by_key(orca.log), found):
            if key in KEYS:
                print("%s: %d words: %s\n    Orca's focus to: %s; it heard: %s" % (
                    key, words(said), " ".join(said), " ".join(moved) or "nothing",
                    ", ".join(heard) or "nothing"))
    finally:
        if orca is not None:
            orca.end()
        browser.stdin.close()
        browser.wait(60)
        shutil.rmtree(folder, ignore_errors=True)
    return 0


sys.exit(main())
