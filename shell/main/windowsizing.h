#pragma once

class QMenu;
class QWidget;

// Client size of the main window, kept by its resize handler: child windows
// take it as their size, dialogs three quarters of it.
extern int gMainClientWidth;
extern int gMainClientHeight;

// A width below 835 becomes 835, a height below 500 becomes 500.
void EnforceMinFormSize(QWidget *w);

// Width and height := three quarters of the main window's client size, the
// division by four first (a client width of 1001 gives 750).
void SizeFormToMainWindow(QWidget *form);

// Pops the menu up below the control's bottom-left corner.
void PopupMenuBelow(QWidget *control, QMenu *menu);
