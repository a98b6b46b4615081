#include "shell/dialogs/askbox.h"

#include <QMessageBox>

bool AskYesNo(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Question, kAskBoxTitle, question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("AskBox"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
