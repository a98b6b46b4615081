/*
 * Answers what the window system offers the login window: whether it composes translucent windows,
 * whether a manager frames windows, and where a window and its frame really are. Each answer first
 * checks Qt's platform name. Only on xcb does it ask the X server, through the connection Qt
 * already holds. Every X11 query interns its atom with only_if_exists set, so a missing atom means
 * no manager ever announced that property and the answer is "no" or nothing. Each reply that XCB
 * allocates is released with std::free.
 */
#include "shell/login/desktopcompositing.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Null when Qt does not run on X11 or exposes no native X11 interface; every caller treats null as
// "cannot ask".
xcb_connection_t *X11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// An atom that exists on the server already; XCB_ATOM_NONE otherwise.
xcb_atom_t ExistingAtom(xcb_connection_t *conn, const QByteArray &name)
{
    // only_if_exists = 1: the server creates no atom, and it answers XCB_ATOM_NONE for a name
    // nobody has interned.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// X11: a compositing manager owns the selection _NET_WM_CM_S<screen>.
bool X11ComposingManagerRuns()
{
    xcb_connection_t *conn = X11Connection();
    // Only screen 0's compositing selection is asked.
    const xcb_atom_t atom = conn ? ExistingAtom(conn, "_NET_WM_CM_S0") : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return false;
    bool owned = false;
    if (xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom), nullptr)) {
        // The selection counts as owned when any window holds it.
        owned = owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    return owned;
}

// X11: a window manager that follows the desktop conventions names its
// window in the root window's property _NET_SUPPORTING_WM_CHECK.
bool X11WindowManagerRuns()
{
    xcb_connection_t *conn = X11Connection();
    const xcb_atom_t atom = conn ? ExistingAtom(conn, "_NET_SUPPORTING_WM_CHECK") : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return false;
    // The first screen's root window is the one asked.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    bool set = false;
    if (xcb_get_property_reply_t *prop = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
        // The property is read as one WINDOW-sized unit; a reply holding at least one window id
        // counts as set. The named window itself is not checked.
        set = xcb_get_property_value_length(prop) >= int(sizeof(xcb_window_t));
        std::free(prop);
    }
    return set;
}

} // namespace

bool DesktopComposites()
{
    const QString platform = QGuiApplication::platformName();
    // The Wayland platform names start with "wayland", so every Wayland variant is covered.
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // Wayland always composes
    if (platform == QLatin1String("xcb"))
        return X11ComposingManagerRuns();
    return false; // offscreen, minimal, VNC, frame buffers
}

bool DesktopFramesWindows()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // the compositor (or the client's decorations) frames them
    if (platform == QLatin1String("xcb"))
        return X11WindowManagerRuns();
    return false;
}

std::optional<QPoint> WindowSystemPosition(const QWindow *window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    xcb_connection_t *conn = X11Connection();
    if (!conn)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    // Translating the window's (0, 0) into root coordinates gives the client area's origin on the
    // screen, whatever frame surrounds it.
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        conn, xcb_translate_coordinates(conn, xcb_window_t(window->winId()), root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint at(reply->dst_x, reply->dst_y);
    std::free(reply);
    return at;
}

std::optional<QMargins> WindowSystemFrame(const QWindow *window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    xcb_connection_t *conn = X11Connection();
    const xcb_atom_t atom = conn ? ExistingAtom(conn, "_NET_FRAME_EXTENTS") : xcb_atom_t(XCB_ATOM_NONE);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    std::optional<QMargins> frame;
    if (xcb_get_property_reply_t *prop = xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)) {
        // The value must be exactly four 32-bit numbers (16 bytes); anything else gives nothing.
        if (prop->format == 32 && xcb_get_property_value_length(prop) == 4 * 4) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(prop));
            // The property lists left, right, top, bottom, while QMargins takes left, top, right,
            // bottom. For example, extents 2, 2, 30, 2 become QMargins(2, 30, 2, 2).
            frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
        }
        std::free(prop);
    }
    return frame;
}
