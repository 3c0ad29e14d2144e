/*
 * Runs the accessibility installer in every build, then those whose TOLVAR_ macro is nonzero.
 */
#include "platform.h"

#include "accessible.h"

#if TOLVAR_WAYLAND_SHM
#include "cleanexit.h"
#include "titlebar.h"
#include "waylandshm.h"
#endif
#if TOLVAR_INTERFACE_FONT
#include "interfacefont.h"
#endif
#if TOLVAR_WEB
#include "web.h"
#endif

namespace platform {

void install()
{
    accessible::install();
#if TOLVAR_WAYLAND_SHM
    waylandshm::install();
    titlebar::install();
    cleanexit::install();
#endif
#if TOLVAR_INTERFACE_FONT
    // A macro left undefined counts as 0 in #if, which drops the include and this call together.
    interfacefont::install();
#endif
#if TOLVAR_WEB
    web::install();
#endif
}

} // namespace platform
