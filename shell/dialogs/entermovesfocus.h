#pragma once
#include <QList>

#include <functional>

class QWidget;

// Enter is handled here, for every window: a window says what Enter does in
// a control with one of the calls below and handles no Enter key itself.
//
// Enter (or the keypad's Enter) in `from` moves the focus to `to` instead of
// reaching the dialog's buttons. The caret goes to the end of a line edit. A
// `to` on a page of a tab widget that is not shown brings its page up first
// (联系电话 of the house and staff editors leads to 基本信息).
void MoveFocusOnEnter(QWidget *from, QWidget *to);
// The same to the first of `candidates` that is enabled and shown within its
// window (neither it nor a panel around it hidden) at the time of the key:
// the save buttons a right may have disabled, the last one usually
// "取消退出" (the editors' last field, shell/window/editordialog.h); none (or
// only null ones): the key goes on as usual. The one Enter filter of the
// program.
void MoveFocusOnEnter(QWidget *from, const QList<QWidget *> &candidates);

// The variant for a control whose Enter is an action rather than a step:
// Enter in `from` runs `action` (and goes no further). With `from` a whole
// window it takes the Enter its controls leave (a line edit's, a check
// box's), and a push button that has the focus is clicked instead of the
// action (the login: Enter logs in, on 取消 it cancels). Used by 我的设置
// (the minutes box saves), the login, the lookups (the row is picked), the
// category drop-down (the node is picked) and the lists' search box.
void RunOnEnter(QWidget *from, std::function<void()> action);

// Gives the focus to a widget and, for a line edit, puts the caret after its
// last character.
void FocusAtEnd(QWidget *widget);
