#pragma once
#include "core/util/infobox.h"

#include <QString>

class QWidget;

// The common questions: modal boxes with the title "询问" (kAskBoxTitle) and
// the question icon. While a question handler is installed
// (SetQuestionHandler, core/util/infobox.h) they go to it instead.

// Yes and No, No preselected. True for Yes.
bool AskYesNo(QWidget *parent, const QString &question);

// Yes, No and Cancel, Yes preselected; Esc and the close box answer Cancel.
QuestionAnswer AskYesNoCancel(QWidget *parent, const QString &question);

// Yes and No, No preselected; Esc and the close box answer Cancel (the
// question is withdrawn, whatever asked it goes no further).
QuestionAnswer AskYesNoOrWithdraw(QWidget *parent, const QString &question);

// A warning to confirm: the title "提示", no icon, OK and Cancel (OK
// preselected). True for OK. A question handler sees it as a question with
// Cancel, Yes standing for OK.
bool AskOkCancel(QWidget *parent, const QString &warning);
