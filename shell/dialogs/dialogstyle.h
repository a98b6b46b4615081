#pragma once

class QDialog;
class QLineEdit;
class QPushButton;
class QString;

// The look shared by the small settings dialogs: white page, rounded fields
// and the save button in blue. Also makes the dialog fixed-size with only the
// system menu and the close box.
void StyleFormDialog(QDialog *dialog, QPushButton *primary);

// Gives the field its own style sheet (a bold colour, say) for the text typed
// into it only: while it is empty its placeholder reads as every placeholder
// does, grey and regular (a style sheet's colour would also tint the
// placeholder and its weight would make it bold).
void StyleTypedText(QLineEdit *edit, const QString &style);
