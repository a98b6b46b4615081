#pragma once

class QWidget;

// Enter (or the keypad's Enter) in `from` moves the focus to `to` instead of
// reaching the dialog's buttons. The caret goes to the end of a line edit.
void MoveFocusOnEnter(QWidget *from, QWidget *to);

// Gives the focus to a widget and, for a line edit, puts the caret after its
// last character.
void FocusAtEnd(QWidget *widget);
