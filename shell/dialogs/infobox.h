#pragma once

// Installs the widget form of ShowInfoBox (core/util/infobox.h): a modal
// QMessageBox with the title "提示", the information icon and an OK button,
// owned by the active window. Called once at start-up.
void InstallInfoBox();
