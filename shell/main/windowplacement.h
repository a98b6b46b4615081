#pragma once
// Where top-level windows open, one rule for every window and dialog of the
// program:
// - a window is never larger than the available area of its screen (the
//   screen without panels and docks), the window manager's frame included;
// - a window the program has not placed itself opens centred on its parent
//   window, or on the screen when it has none; one it has placed keeps its
//   place as far as it fits;
// - the whole frame, title bar included, lies inside the available area.
// The position is given to the window system explicitly (a window manager
// then keeps it, and the program knows where its windows are: drop-downs
// and message boxes open at the right place).
// Before a window is framed its frame is estimated from the frames of the
// windows seen so far; once it is shown and framed, a window that still
// pokes out is pulled back in.

#include <QMargins>
#include <QRect>

class QWidget;

// The available area of the screen the window opens on: its parent window's
// screen, else its own.
QRect AvailableScreenArea(const QWidget *window);

// The frame a window manager puts around the window: its own once framed;
// before, none for a frameless window or without a window manager, else the
// frame last seen on one of the program's windows (or a usual title bar).
QMargins WindowFrameMargins(const QWidget *window);

// The client rectangle that puts the window of client size `size` and frame
// `frame` whole into `area`: shrunk to fit, centred on `centreOn` (a frame
// rectangle; the area when empty), or at `keepAt` (the client's top-left,
// when given) moved just enough to fit.
QRect PlacedClientRect(QSize size, const QMargins &frame, const QRect &area, const QRect &centreOn,
                       const QPoint *keepAt = nullptr);

// Places a top-level window by the rule above (before it shows or when it
// has been resized before it shows).
void PlaceWindowOnScreen(QWidget *window);

// From now on every top-level window of the program is placed by the rule
// when it shows (the program's start-up installs it).
void InstallWindowPlacement();
