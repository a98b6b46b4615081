#pragma once
// Whether the desktop composes windows, so that a window may be translucent
// (the login window's rounded card and its shadow). Without a compositor a
// translucent window shows black where it is transparent: such windows are
// drawn opaque then.
bool DesktopComposites();
