#include "web.h"

#include "access.h"
#include "drawgrid.h"
#include "gridcanvas.h"

#include <string>

namespace web {

emscripten::val screenElement()
{
    const emscripten::val containers = emscripten::val::module_property("qtContainerElements");
    if (containers.isUndefined() || containers["length"].as<int>() == 0)
        return emscripten::val::undefined();
    return containers[0];
}

void install()
{
    static bool installed = false;
    if (installed || screenElement().isUndefined())
        return;
    installed = true;
    // Qt gives the screen's canvas a white background, which never shows: its WebGL context is
    // opaque. With it WebKitGTK composites the page, at each frame of the grid's canvas over it,
    // for some 30 points of one core more (docs/figures.md, the page in each engine).
    screenElement()["style"].call<void>("removeProperty", std::string("background-color"));
    static GridCanvas canvas;
    DrawGrid::setOverlay(&canvas);
    access::installOnFirstWindow();
}

} // namespace web
