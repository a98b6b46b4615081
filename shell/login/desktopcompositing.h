#pragma once
#include <QMargins>
#include <QPoint>

#include <optional>

class QWindow;

// Whether the desktop composes windows, so that a window may be translucent
// (the login window's rounded card and its shadow). Without a compositor a
// translucent window shows black where it is transparent: such windows are
// drawn opaque then.
bool DesktopComposites();

// Whether a window manager frames the top-level windows (title bar and
// border around the client area). Bare X servers and the offscreen platform
// have none.
bool DesktopFramesWindows();

// Where the window system really shows the window's client area (X11: asked
// of the server); nothing where it cannot be asked.
std::optional<QPoint> WindowSystemPosition(const QWindow *window);

// The frame the window manager has put around the window, as it announces
// it (X11: _NET_FRAME_EXTENTS); nothing before it has framed the window or
// where it cannot be asked.
std::optional<QMargins> WindowSystemFrame(const QWindow *window);
