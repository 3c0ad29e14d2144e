#include "fixedsize.h"

#include "qwayland-xdg-shell.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtWaylandClient/private/qwaylandshellsurface_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>

namespace {

using namespace QtWaylandClient;

class Guard;

// Each object's events reach Qt's handlers through the listener Qt gave it, with the object Qt
// handed it; the guard stands in as that object (Qt's handlers call it as the wrapper of the
// same protocol file that the guard's parts are) and passes on what it does not hold back.
class Toplevel : public QtWayland::xdg_toplevel {
public:
    explicit Toplevel(Guard& guard)
        : guard(guard)
    {
    }

protected:
    void xdg_toplevel_configure(int32_t width, int32_t height, wl_array* states) override;
    void xdg_toplevel_close() override;

private:
    Guard& guard;
};

class Surface : public QtWayland::xdg_surface {
public:
    explicit Surface(Guard& guard)
        : guard(guard)
    {
    }

protected:
    void xdg_surface_configure(uint32_t serial) override;

private:
    Guard& guard;
};

// Lives as long as the shell surface whose objects it guards, as its child.
class Guard : public QObject {
public:
    Guard(QWaylandShellSurface* shellSurface, QWindow* window, ::xdg_surface* surface,
        ::xdg_toplevel* toplevel)
        : QObject(shellSurface)
        , window(window)
        , surface(surface)
        , toplevel(toplevel)
        , qtSurface(static_cast<const xdg_surface_listener*>(
              wl_proxy_get_listener(reinterpret_cast<wl_proxy*>(surface))))
        , qtSurfaceData(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(surface)))
        , qtToplevel(static_cast<const xdg_toplevel_listener*>(
              wl_proxy_get_listener(reinterpret_cast<wl_proxy*>(toplevel))))
        , qtToplevelData(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(toplevel)))
        , surfacePart(*this)
        , toplevelPart(*this)
    {
        wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(surface),
            static_cast<QtWayland::xdg_surface*>(&surfacePart));
        wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(toplevel),
            static_cast<QtWayland::xdg_toplevel*>(&toplevelPart));
    }

    void configure(int32_t width, int32_t height, wl_array* states)
    {
        const auto* state = static_cast<const uint32_t*>(states->data);
        bool maximised = false;
        for (size_t k = 0; k < states->size / sizeof(uint32_t); ++k)
            maximised = maximised || state[k] == XDG_TOPLEVEL_STATE_MAXIMIZED;
        heldBack = maximised && window->minimumSize() == window->maximumSize();
        if (heldBack)
            xdg_toplevel_unset_maximized(toplevel);
        else
            qtToplevel->configure(qtToplevelData, toplevel, width, height, states);
    }
    void close() { qtToplevel->close(qtToplevelData, toplevel); }
    void configureSurface(uint32_t serial)
    {
        // A configure is its role's events and then this one, which Qt acknowledges.
        if (!heldBack)
            qtSurface->configure(qtSurfaceData, surface, serial);
    }

private:
    QWindow* const window;
    ::xdg_surface* const surface;
    ::xdg_toplevel* const toplevel;
    const xdg_surface_listener* const qtSurface;
    void* const qtSurfaceData;
    const xdg_toplevel_listener* const qtToplevel;
    void* const qtToplevelData;
    Surface surfacePart;
    Toplevel toplevelPart;
    bool heldBack = false;
};

void Toplevel::xdg_toplevel_configure(int32_t width, int32_t height, wl_array* states)
{
    guard.configure(width, height, states);
}

void Toplevel::xdg_toplevel_close() { guard.close(); }

void Surface::xdg_surface_configure(uint32_t serial) { guard.configureSurface(serial); }

// Whether `object` is a live object of `interface` that still has Qt's listener.
bool qtObject(void* object, const char* interface)
{
    auto* proxy = static_cast<wl_proxy*>(object);
    return proxy != nullptr && std::strcmp(wl_proxy_get_class(proxy), interface) == 0
        && wl_proxy_get_listener(proxy) != nullptr;
}

} // namespace

namespace fixedsize {

void guard(QWaylandWindow* window)
{
    QWaylandShellSurface* shellSurface = window->shellSurface();
    if (shellSurface == nullptr
        || shellSurface->findChild<Guard*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* surface = native->nativeResourceForWindow("xdg_surface", window->window());
    void* toplevel = native->nativeResourceForWindow("xdg_toplevel", window->window());
    if (!qtObject(surface, "xdg_surface") || !qtObject(toplevel, "xdg_toplevel"))
        return;
    new Guard(shellSurface, window->window(), static_cast<::xdg_surface*>(surface),
        static_cast<::xdg_toplevel*>(toplevel));
}

} // namespace fixedsize
