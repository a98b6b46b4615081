#pragma once
#include <QList>

class QWidget;

// Enter (or the keypad's Enter) in `from` moves the focus to `to` instead of
// reaching the dialog's buttons. The caret goes to the end of a line edit.
void MoveFocusOnEnter(QWidget *from, QWidget *to);
// The same to the first of `candidates` that is enabled and shown within its
// window (neither it nor a panel around it hidden) at the time of the key:
// the save buttons a right may have disabled, the last one usually
// "取消退出" (the editors' last field, shell/window/editordialog.h); none (or
// only null ones): the key goes on as usual. The one Enter filter of the
// program.
void MoveFocusOnEnter(QWidget *from, const QList<QWidget *> &candidates);

// Gives the focus to a widget and, for a line edit, puts the caret after its
// last character.
void FocusAtEnd(QWidget *widget);
