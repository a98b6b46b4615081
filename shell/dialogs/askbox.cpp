/*
 * Builds the modal question boxes behind the askbox.h calls; the three Yes/No kinds go through
 * Ask, and the OK/Cancel warning builds its own box. An installed question handler is asked first,
 * and then no box is shown at all. Each box answers only once exec returns.
 */
#include "shell/dialogs/askbox.h"

#include "shell/dialogs/messageboxwidth.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

// `hiddenCancel`: Cancel is no button of its own, only what Esc and the
// close box answer.
QuestionAnswer Ask(QWidget *parent, const QString &question, bool withCancel, bool hiddenCancel = false)
{
    // The handler gets only withCancel, so it cannot tell a withdraw question from a Yes/No/Cancel
    // one.
    if (const QuestionHandler handler = CurrentQuestionHandler())
        return handler(question, withCancel);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, kAskBoxTitle, question, buttons, parent);
    box.setObjectName(QStringLiteral("AskBox"));
    WidenForTitle(box);
    // Yes is preselected only when Cancel is visible; AskYesNo and the withdraw form preselect No.
    box.setDefaultButton(withCancel && !hiddenCancel ? QMessageBox::Yes : QMessageBox::No);
    if (withCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    // button() finds Cancel here because hiddenCancel is only passed together with withCancel,
    // which added the button.
    if (hiddenCancel)
        box.button(QMessageBox::Cancel)->hide();
    switch (box.exec()) {
    case QMessageBox::Yes:
        return QuestionAnswer::Yes;
    case QMessageBox::No:
        return QuestionAnswer::No;
    // Any other result, such as Esc or the close box, is Cancel when the box has Cancel and No
    // when it has none.
    default:
        return withCancel ? QuestionAnswer::Cancel : QuestionAnswer::No;
    }
}

} // namespace

bool AskYesNo(QWidget *parent, const QString &question)
{
    return Ask(parent, question, false) == QuestionAnswer::Yes;
}

QuestionAnswer AskYesNoCancel(QWidget *parent, const QString &question)
{
    return Ask(parent, question, true);
}

QuestionAnswer AskYesNoOrWithdraw(QWidget *parent, const QString &question)
{
    return Ask(parent, question, true, true);
}

bool AskOkCancel(QWidget *parent, const QString &warning)
{
    // The handler answers as for a question with Cancel, and only Yes counts as OK.
    if (const QuestionHandler handler = CurrentQuestionHandler())
        return handler(warning, true) == QuestionAnswer::Yes;
    QMessageBox box(QMessageBox::NoIcon, kInfoBoxTitle, warning, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("OkCancelBox"));
    WidenForTitle(box);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}
