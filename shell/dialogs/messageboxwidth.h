#pragma once
// A message box is as wide as its title needs: the window system's title bar
// (the title, the icon and the close button) never cuts the title.

class QMessageBox;
class QString;

// The width a window needs so that its title bar shows `title` whole.
int TitleBarWidth(const QString &title);
// Gives the box that width at least (call before exec()).
void WidenForTitle(QMessageBox &box);
