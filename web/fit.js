// Fits the program's window, with the page's margin around it, into a viewport smaller than
// that (a tablet's, a phone's, a small browser or app window): the page is scaled down until it
// is whole in view, and again whenever the viewport changes (a rotation, a resized window). On a
// viewport that holds it nothing changes: the window at its own size.
//
// Phones and tablets scale a page by its viewport: there the page asks for a layout viewport as
// wide as the scaled page, at the scale that shows it whole, and two fingers zoom in from there.
// A desktop browser does not; there the page is shown smaller by CSS zoom, or, where the engine
// applies zoom by its older rules (WebKit's: an element's bounding rectangle comes back unzoomed,
// so the program's screen, which takes the scale the canvas is shown at from it, would take the
// window as unscaled), by a scale transform of the page, which every engine's rectangle shows.
"use strict";

(() => {
    const win = document.querySelector(".window");
    const viewport = document.querySelector("meta[name=viewport]");
    const own = viewport.content;

    // The viewport in CSS pixels at a scale of 1, whatever scale it is shown at now: whole
    // pixels, for a pinch's zoom leaves the product a hair off the last one.
    function available() {
        const v = window.visualViewport;
        return v ? { width: Math.round(v.width * v.scale), height: Math.round(v.height * v.scale) }
            : { width: window.innerWidth, height: window.innerHeight };
    }

    // The window with the page's margin around it, unscaled.
    function needed() {
        const body = getComputedStyle(document.body);
        const px = (value) => parseFloat(value) || 0;
        return { width: win.offsetWidth + px(body.paddingLeft) + px(body.paddingRight),
            height: win.offsetHeight + px(body.paddingTop) + px(body.paddingBottom) };
    }

    // Whether the engine's CSS zoom scales the bounding rectangles of what it zooms: measured the
    // first time the page is zoomed.
    let zoomScalesRectangles;

    // The page shown at `scale` in a viewport with `room`: by CSS zoom, or by a transform that
    // scales the body laid out as wide as the viewport at that scale (so that the window stays in
    // the middle), with nothing to scroll to beside it.
    function shrink(scale, room) {
        const body = document.body.style;
        const zoom = scale === 1 ? "" : String(scale);
        if (zoomScalesRectangles === undefined && zoom) {
            body.zoom = zoom;
            const canvas = win.querySelector("canvas");
            zoomScalesRectangles = Math.abs(canvas.getBoundingClientRect().width
                - canvas.offsetWidth * scale) <= 1;
        }
        const transform = zoom && !zoomScalesRectangles;
        const padding = getComputedStyle(document.body);
        const width = room.width / scale - parseFloat(padding.paddingLeft)
            - parseFloat(padding.paddingRight);
        const wanted = { zoom: transform ? "" : zoom, transform: transform ? `scale(${zoom})` : "",
            transformOrigin: transform ? "0 0" : "", width: transform ? `${width}px` : "" };
        for (const [property, value] of Object.entries(wanted)) {
            if (body[property] !== value)
                body[property] = value;
        }
        document.documentElement.style.overflow = transform ? "hidden" : "";
    }

    function fit() {
        const room = available();
        const page = needed();
        // A thousandth short, so that rounding never leaves the page a pixel too large.
        const scale = Math.min(1, Math.floor(1000 * Math.min(room.width / page.width,
            room.height / page.height)) / 1000);
        const width = Math.ceil(room.width / scale);
        const content = scale < 1 ? `width=${width}, initial-scale=${room.width / width}` : own;
        if (viewport.content !== content)
            viewport.content = content;
        // The layout viewport takes the width asked for at once where the browser honours it.
        const byViewport = scale === 1
            || Math.abs(document.documentElement.clientWidth - width) <= 1;
        shrink(byViewport ? 1 : scale, room);
        // What the page shows over the window keeps its size on the screen.
        document.documentElement.style.setProperty("--scale", String(scale));
    }

    // An installed app opens in a window of its own, made as large as the program's window
    // where the screen has room for it.
    if (window.matchMedia("(display-mode: standalone)").matches) {
        const page = needed();
        window.resizeTo(window.outerWidth - window.innerWidth + page.width,
            window.outerHeight - window.innerHeight + page.height);
    }
    // Now, and again whenever the window changes size (a rotation, a resized window); not when
    // two fingers zoom it, for a viewport set anew is shown at its initial scale again.
    fit();
    window.addEventListener("resize", fit);
})();
