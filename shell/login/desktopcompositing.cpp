#include "shell/login/desktopcompositing.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// X11: a compositing manager owns the selection _NET_WM_CM_S<screen>.
bool X11ComposingManagerRuns()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return false;
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        if (xcb_get_selection_owner_reply_t *owner =
                xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr)) {
            owned = owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
    }
    std::free(atom);
    return owned;
}

} // namespace

bool DesktopComposites()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // Wayland always composes
    if (platform == QLatin1String("xcb"))
        return X11ComposingManagerRuns();
    return false; // offscreen, minimal, VNC, frame buffers
}
