#pragma once
#include <QString>

class QIcon;
struct MainCommand;

// The pictures of the main window's commands: SVG files of the Breeze icon
// theme, kept in the tree (shell/main/icons, licence in its README.md) and
// built in as resources, so that the program needs no icon theme installed.
// Ribbon buttons show a large picture (drawn for 32 px and more), items of the
// application menu "系统" a small one (drawn for 16 or 22 px).

// The resource path of the command's picture; empty when it has none.
QString CommandPicturePath(const MainCommand &command);

// The command's picture; a null icon when it has none.
QIcon CommandPicture(const MainCommand &command);
