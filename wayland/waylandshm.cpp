/*
 * Gives Qt's Wayland platform a client-buffer integration that allows decorations and sets up no
 * graphics; install() selects it through the environment, and Qt then has the plugin create it by
 * that key.
 */
#include "waylandshm.h"

#include <QtPlugin>
#include <QtWaylandClient/private/qwaylandclientbufferintegration_p.h>
#include <QtWaylandClient/private/qwaylandclientbufferintegrationplugin_p.h>

namespace {

using namespace QtWaylandClient;

constexpr char key[] = "tolvar-shm"; // as in waylandshm.json

// Windows in shared memory, decorated by Qt; the program makes no OpenGL surface or context.
class ShmIntegration : public QWaylandClientBufferIntegration {
public:
    void initialize(QWaylandDisplay*) override { }
    bool supportsWindowDecoration() const override { return true; }
    // Null here and for the context below: no OpenGL stands behind this integration to serve such
    // a request.
    QWaylandWindow* createEglWindow(QWindow*) override { return nullptr; }
    QPlatformOpenGLContext* createPlatformOpenGLContext(
        const QSurfaceFormat&, QPlatformOpenGLContext*) const override
    {
        return nullptr;
    }
};

class ShmIntegrationPlugin : public QWaylandClientBufferIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(
        IID QWaylandClientBufferIntegrationFactoryInterface_iid FILE "waylandshm.json")

public:
    QWaylandClientBufferIntegration* create(const QString&, const QStringList&) override
    {
        return new ShmIntegration;
    }
};

} // namespace

// Registers the built-in plugin; without it the key would name nothing Qt can find.
Q_IMPORT_PLUGIN(ShmIntegrationPlugin)

namespace waylandshm {

void install()
{
    // A variable set but empty counts as no choice and is replaced.
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", key);
}

} // namespace waylandshm

#include "waylandshm.moc"
