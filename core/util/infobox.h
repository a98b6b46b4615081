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

// The common questions (AskYesNo and AskYesNoCancel of the window layer,
// shell/dialogs/askbox.h): a modal box with the title "询问" and the question
// icon. While a question handler is installed the questions go to it
// instead of a box (tests answer them this way); the window layer asks it
// through CurrentQuestionHandler.
inline const QString kAskBoxTitle = QStringLiteral("询问");

enum class QuestionAnswer { Yes, No, Cancel };
// `withCancel`: the question offers Yes, No and Cancel (else Yes and No).
using QuestionHandler = std::function<QuestionAnswer(const QString &question, bool withCancel)>;

// Installs (or, with an empty handler, removes) it; returns the previous one.
QuestionHandler SetQuestionHandler(QuestionHandler handler);
QuestionHandler CurrentQuestionHandler();
