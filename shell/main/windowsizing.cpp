/*
 * Keeps the main window's client size in two globals, and from it and fixed limits sizes forms and
 * places popup menus under controls.
 */
#include "shell/main/windowsizing.h"

#include <QMenu>
#include <QWidget>

int gMainClientWidth = 0;
int gMainClientHeight = 0;

void EnforceMinFormSize(QWidget *w)
{
    if (w->width() < 835)
        w->resize(835, w->height());
    if (w->height() < 500)
        w->resize(w->width(), 500);
}

void SizeFormToMainWindow(QWidget *form)
{
    form->resize((gMainClientWidth / 4) * 3, (gMainClientHeight / 4) * 3);
}

void PopupMenuBelow(QWidget *control, QMenu *menu)
{
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}
