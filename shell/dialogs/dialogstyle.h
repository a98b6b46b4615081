#pragma once

class QDialog;
class QPushButton;

// The look shared by the small settings dialogs: white page, rounded fields
// and the save button in blue. Also makes the dialog fixed-size with only the
// system menu and the close box.
void StyleFormDialog(QDialog *dialog, QPushButton *primary);
