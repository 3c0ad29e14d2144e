#include "web.h"

#include "access.h"
#include "drawgrid.h"
#include "gridcanvas.h"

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
    static GridCanvas canvas;
    DrawGrid::setOverlay(&canvas);
    access::installOnFirstWindow();
}

} // namespace web
