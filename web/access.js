// The program's window for assistive technology, inside the canvas it is drawn on: the canvas's
// fallback content, which the browser keeps on its accessibility tree and focusable, and does
// not show. The program (access.cpp) describes its window once and then says where its
// focus is and what its cells are named; what a screen reader does here goes back to it.
//
// The board is one grid in the WAI-ARIA grid pattern: one Tab stop, the program's current cell
// the one focused cell (a roving tabindex). Keys are the program's: they reach it on the canvas
// before they reach these elements, and where a key would also do something in the page (move
// the focus, scroll, press the focused button, open the browser's help) that is held back. A tip
// the program shows (F1 on the board: its summary) is said through a status message.
"use strict";

window.tolvarAccess = (() => {
    const parts = []; // by the program's index: the buttons and the grid
    let cells = [];
    let program = null;
    let focused = null;
    let moving = false; // the program moves the focus, not a screen reader
    let news = null; // where what the program says of itself is said: a polite live region
    const enterMs = 300; // how long the focus rests on the grid when it comes onto it
    const pageKeys = new Set(["Tab", "Enter", " ", "ArrowLeft", "ArrowRight", "ArrowUp",
        "ArrowDown", "Home", "End", "PageUp", "PageDown", "F1"]);

    // What describes each part, not shown; a description is an element of its own there, which
    // every engine maps (WebKit maps no aria-description).
    const descriptions = document.createElement("div");
    descriptions.hidden = true;

    function element(tag, attributes) {
        const e = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes)) {
            if (value === "")
                continue;
            if (name === "aria-description") {
                const text = document.createElement("span");
                text.id = `tolvar-description-${descriptions.childElementCount}`;
                text.textContent = value;
                descriptions.append(text);
                e.setAttribute("aria-describedby", text.id);
            } else {
                e.setAttribute(name, value);
            }
        }
        return e;
    }

    function grid(node) {
        const e = element("div", { "role": "grid", "tabindex": "-1", "aria-label": node.name,
            "aria-description": node.description, "aria-rowcount": node.rows,
            "aria-colcount": node.columns });
        cells = [];
        for (let r = 0; r < node.rows; ++r) {
            // Named by its place: named from its cells, two rows that show the same would be
            // one to a screen reader (Orca takes two objects of one role, name and extents, and
            // the page's parts have the canvas's, for one), and a move down one for a move
            // within the row.
            const row = element("div", { "role": "row", "aria-label": `Zeile ${r + 1}` });
            for (let c = 0; c < node.columns; ++c) {
                // Its place is its row's and its own in the grid, which a screen reader says
                // itself (Orca: the row or column it moved to): a description saying it too
                // would be said twice.
                const cell = element("div", { "role": "gridcell", "tabindex": "-1" });
                cells.push(cell);
                row.append(cell);
            }
            e.append(row);
        }
        return e;
    }

    function make(node) {
        let e;
        if (node.role === "button") {
            e = element("button", { "type": "button", "tabindex": "-1",
                "aria-description": node.description, "aria-keyshortcuts": node.keys });
            e.textContent = node.name;
        } else if (node.role === "grid") {
            e = grid(node);
        } else {
            e = element("div", { "role": "group", "aria-label": node.name });
            for (const child of node.children)
                e.append(make(child));
        }
        if (node.part !== undefined) {
            e.dataset.part = node.part;
            parts[node.part] = e;
        }
        return e;
    }

    function partOf(target) {
        const e = target.closest("[data-part]");
        return e ? Number(e.dataset.part) : -1;
    }

    // Lays the window described by `tree` into `canvas`; `calls` holds the program's
    // pressed(part) and focused(part).
    function build(canvas, tree, calls) {
        program = calls;
        const root = element("div", { "role": "application", "aria-label": tree.name });
        // Qt makes its canvas editable, for the clipboard; the window is not text to edit.
        root.contentEditable = "false";
        for (const child of tree.children)
            root.append(make(child));
        root.append(descriptions);
        for (const type of ["keydown", "keyup"]) {
            root.addEventListener(type, (event) => {
                if (pageKeys.has(event.key))
                    event.preventDefault();
            });
        }
        // A click that reaches a button here is a screen reader's press (a person's clicks
        // reach the canvas, and keys that would click are held back above).
        root.addEventListener("click", (event) => {
            const part = partOf(event.target);
            if (part >= 0 && parts[part].tagName === "BUTTON")
                program.pressed(part);
        });
        root.addEventListener("focusin", (event) => {
            if (!moving && event.target !== focused) {
                const part = partOf(event.target);
                if (part >= 0)
                    program.focused(part);
            }
        });
        news = element("div", { "role": "status" });
        root.append(news);
        canvas.append(root);
    }

    // Says `text` once (a tip the program shows), as a status message: emptied first, so that
    // the same text said again is news again.
    function say(text) {
        news.textContent = "";
        setTimeout(() => { news.textContent = text; }, 100);
    }

    function moveFocus(target) {
        moving = true;
        target.focus({ preventScroll: true });
        moving = false;
    }

    // The focus onto `part`, on the grid onto its cell `cell`. Coming onto the grid from outside,
    // the focus rests on the grid itself a moment first, so that a screen reader says once what
    // the grid is (its name, size and description) and then, in its mode for widgets, the cell
    // alone; coming onto a cell straight from a button, Orca reads the cell's whole row.
    let entering = null;
    function focus(part, cell) {
        const target = cell >= 0 ? cells[cell] : parts[part];
        if (!target)
            return;
        if (focused && focused !== target)
            focused.tabIndex = -1;
        target.tabIndex = 0;
        const grid = parts[part];
        const fromOutside = cell >= 0 && !(focused && grid.contains(focused));
        focused = target;
        clearTimeout(entering);
        if (fromOutside) {
            moveFocus(grid);
            entering = setTimeout(() => { if (focused === target) moveFocus(target); }, enterMs);
            return;
        }
        moveFocus(target);
    }

    function nameCell(cell, label) {
        // Only a name that changes: each change is news to the accessibility tree.
        if (cells[cell].getAttribute("aria-label") !== label)
            cells[cell].setAttribute("aria-label", label);
    }

    // Every cell's name, one to a line, row by row.
    function nameCells(names) {
        names.split("\n").forEach((label, cell) => nameCell(cell, label));
    }

    return { build, focus, nameCell, nameCells, say };
})();
