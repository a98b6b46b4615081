#pragma once

class QLineEdit;

// Leaving the name box or the mnemonic-code box fills an empty mnemonic code
// with the pinyin initials of the name (MakeNameCode); a typed code is never
// replaced. The editors of houses, staff, charge items and dictionary
// entries use it.
void FillNameCodeOnExit(QLineEdit *name, QLineEdit *nameCode);
// The same fill at once (after the name was set another way).
void FillNameCode(QLineEdit *name, QLineEdit *nameCode);
