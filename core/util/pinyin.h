#pragma once
#include <QByteArray>
#include <QString>

// The mnemonic code of a Chinese name: the upper-case pinyin initial of each
// GB2312 character. `cp936` is the name in code page 936. Level-1 characters
// are placed by their area-position code, level-2 characters by a table
// ("[" for radical components without a reading). Single bytes (ASCII
// letters, digits) pass unchanged, lower case included; other double-byte
// characters keep their bytes. 物业 followed by "A1" gives "WYA1".
QString PinyinInitials(const QByteArray &cp936);

// The same for a text (converted to code page 936 first).
QString PinyinInitialsOf(const QString &text);
