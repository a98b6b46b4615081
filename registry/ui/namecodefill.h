#pragma once

class QLineEdit;

// Leaving the name box or the mnemonic-code box fills an empty mnemonic code
// with the pinyin initials of the name (MakeNameCode); a typed code is never
// replaced.
void FillNameCodeOnExit(QLineEdit *name, QLineEdit *nameCode);
