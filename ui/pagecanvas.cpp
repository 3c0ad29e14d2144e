#include "pagecanvas.h"

#include <QScreen>
#include <QWidget>

#include <emscripten/val.h>
#include <string>

using emscripten::val;

namespace {

std::string px(int v) { return std::to_string(v) + "px"; }

// The canvas, its drawing context and one image of the picture's size, made once and kept.
struct Page {
    val canvas = val::null();
    val context = val::null();
    val image = val::null();
};

} // namespace

namespace pagecanvas {

val screenElement()
{
    const val containers = val::module_property("qtContainerElements");
    if (containers.isUndefined() || containers["length"].as<int>() == 0)
        return val::undefined();
    return containers[0];
}

bool available()
{
    static const bool inPage = !screenElement().isUndefined();
    return inPage;
}

void show(const QWidget& widget, const QRect& area, const QImage& picture, QPoint origin,
    const QRect& changed)
{
    static Page page;
    const val screen = screenElement();
    if (screen.isUndefined())
        return;
    if (page.canvas.isNull()) {
        page.canvas = val::global("document").call<val>("createElement", std::string("canvas"));
        val style = page.canvas["style"];
        style.set("position", std::string("absolute"));
        style.set("pointerEvents", std::string("none"));
        screen["parentElement"].call<void>("appendChild", page.canvas);
        // Not declared opaque ({alpha: false}), though it is: Chromium then leaves the part of
        // Qt's canvas below it undrawn, black.
        page.context = page.canvas.call<val>("getContext", std::string("2d"));
    }

    // Where the area lies on the screen's canvas, in CSS pixels.
    const QPoint at = widget.mapToGlobal(area.topLeft()) - widget.screen()->geometry().topLeft();
    val style = page.canvas["style"];
    style.set("left", px(screen["offsetLeft"].as<int>() + at.x()));
    style.set("top", px(screen["offsetTop"].as<int>() + at.y()));
    style.set("width", px(area.width()));
    style.set("height", px(area.height()));
    const QSize device(qRound(area.width() * widget.devicePixelRatioF()),
        qRound(area.height() * widget.devicePixelRatioF()));
    QRect part = changed & QRect(origin, device);
    if (page.canvas["width"].as<int>() != device.width()
        || page.canvas["height"].as<int>() != device.height()) {
        page.canvas.set("width", device.width()); // which clears it: all of it again
        page.canvas.set("height", device.height());
        part = QRect(origin, device);
    }
    if (page.image.isNull() || page.image["width"].as<int>() != picture.width()
        || page.image["height"].as<int>() != picture.height())
        page.image = val::global("ImageData").new_(picture.width(), picture.height());
    if (part.isEmpty())
        return;

    // The rows of the part, from the program's memory into the image, and the part onto the
    // canvas.
    const auto row = [&](int y) { return std::size_t(y) * std::size_t(picture.bytesPerLine()); };
    const val rows(emscripten::typed_memory_view(
        row(part.bottom() + 1) - row(part.top()), picture.constScanLine(part.top())));
    page.image["data"].call<void>("set", rows, row(part.top()));
    page.context.call<void>("putImageData", page.image, -origin.x(), -origin.y(), part.x(),
        part.y(), part.width(), part.height());
}

} // namespace pagecanvas
