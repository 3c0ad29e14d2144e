/*
 * Registers a routine that Qt runs while the application object is being destroyed, and which then
 * makes one blocking round trip to the Wayland compositor.
 */
#include "cleanexit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandintegration_p.h>

namespace {

void roundTrip()
{
    // Post routines run as the application is destroyed, before its platform integration.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The platform name tested above is what makes this cast sound.
    auto* integration = static_cast<QtWaylandClient::QWaylandIntegration*>(
        QGuiApplicationPrivate::platformIntegration());
    if (integration != nullptr && integration->display() != nullptr)
        integration->display()->forceRoundTrip();
}

} // namespace

namespace cleanexit {

void install()
{
    // A second call finds the static set and registers no second round trip.
    static const bool installed = [] {
        qAddPostRoutine(roundTrip);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace cleanexit
