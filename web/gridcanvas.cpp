#include "gridcanvas.h"

#include "web.h"

#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <string>

using emscripten::val;

namespace {

std::string px(int v) { return std::to_string(v) + "px"; }

} // namespace

namespace web {

void GridCanvas::show(const QWidget& grid, const QRect& area, const QImage& picture, QPoint origin,
    const QRect& changed)
{
    const val screen = screenElement();
    if (screen.isUndefined())
        return;
    if (canvas.isNull()) {
        canvas = val::global("document").call<val>("createElement", std::string("canvas"));
        val style = canvas["style"];
        style.set("position", std::string("absolute"));
        style.set("pointerEvents", std::string("none"));
        screen["parentElement"].call<void>("appendChild", canvas);
        // Not declared opaque ({alpha: false}), though it is: Chromium then leaves the part of
        // Qt's canvas below it undrawn, black.
        context = canvas.call<val>("getContext", std::string("2d"));
    }

    // Where the area lies on the screen's canvas, in CSS pixels.
    const QPoint at = grid.mapToGlobal(area.topLeft()) - grid.screen()->geometry().topLeft();
    val style = canvas["style"];
    style.set("left", px(screen["offsetLeft"].as<int>() + at.x()));
    style.set("top", px(screen["offsetTop"].as<int>() + at.y()));
    style.set("width", px(area.width()));
    style.set("height", px(area.height()));
    const QSize device(qRound(area.width() * grid.devicePixelRatioF()),
        qRound(area.height() * grid.devicePixelRatioF()));
    QRect part = changed & QRect(origin, device);
    if (canvas["width"].as<int>() != device.width()
        || canvas["height"].as<int>() != device.height()) {
        canvas.set("width", device.width()); // which clears it: all of it again
        canvas.set("height", device.height());
        part = QRect(origin, device);
    }
    if (part.isEmpty())
        return;

    // The image the canvas takes the part from is the picture itself, in the program's memory
    // (not shared between threads, as ImageData requires): made again where the picture's pixels
    // moved or its width changed, or where that memory grew, which leaves every view of it empty.
    const auto bytes = std::size_t(picture.sizeInBytes());
    const auto pixels = reinterpret_cast<std::uintptr_t>(picture.constBits());
    if (image.isNull() || image["width"].as<int>() != picture.width()
        || image["data"]["byteOffset"].as<std::uintptr_t>() != pixels
        || image["data"]["byteLength"].as<std::size_t>() != bytes) {
        const val memory = val(emscripten::typed_memory_view(bytes, picture.constBits()));
        image = val::global("ImageData")
                    .new_(val::global("Uint8ClampedArray")
                              .new_(memory["buffer"], memory["byteOffset"], bytes),
                        picture.width(), picture.height());
    }
    context.call<void>("putImageData", image, -origin.x(), -origin.y(), part.x(), part.y(),
        part.width(), part.height());
}

} // namespace web
