/*
 * Registers a handler with the core info-box hook that shows each text in a modal message box,
 * widened so its title is never cut.
 */
#include "shell/dialogs/infobox.h"

#include "core/util/infobox.h"
#include "shell/dialogs/messageboxwidth.h"

#include <QApplication>
#include <QMessageBox>

void InstallInfoBox()
{
    SetInfoBoxHandler([](const QString &text) {
        QMessageBox box(QMessageBox::Information, kInfoBoxTitle, text, QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName(QStringLiteral("InfoBox"));
        WidenForTitle(box);
        box.exec();
    });
}
