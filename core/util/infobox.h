#pragma once
#include <QString>

#include <functional>

// The common information box: a modal message box with the text, the title
// "提示", the information icon and an OK button. The window layer installs
// the box at start-up (shell/dialogs/infobox.h); core code only calls
// ShowInfoBox. It may be called from any thread: the box is shown on the UI
// thread while the caller waits. Without an installed box the text goes to
// the debug output.
inline const QString kInfoBoxTitle = QStringLiteral("提示");

using InfoBoxHandler = std::function<void(const QString &text)>;

// Installs (or, with an empty handler, removes) the box; returns the
// previous one.
InfoBoxHandler SetInfoBoxHandler(InfoBoxHandler handler);

void ShowInfoBox(const QString &text);
