#pragma once
#include <QString>

class QWidget;

// The common question: a modal Yes/No box with the title "询问" and the
// question icon, No preselected. True for Yes.
inline const QString kAskBoxTitle = QStringLiteral("询问");

bool AskYesNo(QWidget *parent, const QString &question);
