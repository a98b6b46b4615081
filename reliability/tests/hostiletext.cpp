/*
 * Supplies the fixed list of hostile texts that tests type into the program's fields, each with a
 * short label naming what makes it hostile.
 */
#include "hostiletext.h"

// Returns a function-local static built on the first call, so every caller shares one list.
const QList<HostileText> &HostileTexts()
{
    // The last text has 100,000 characters, so the search test checks it against the box only when
    // it fits maxLength.
    static const QList<HostileText> texts{
        {"quote", QStringLiteral("O'Brien\"s")},
        {"percent", QStringLiteral("100%")},
        {"underscore", QStringLiteral("a_b")},
        {"bracket", QStringLiteral("[a-z]")},
        {"backslash", QStringLiteral("C:\\dir\\")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"CR/LF", QStringLiteral("line1\r\nline2")},
        {"right-to-left mark", QStringLiteral("\u202Eabc\u200F")},
        {"outside the BMP", QStringLiteral("𠀋😀")},
        {"SQL", QStringLiteral("x'); drop table ss_sale;--")},
        {"100,000 characters", QString(50000, QChar(u'长')) + QString(50000, QChar(u'x'))},
    };
    return texts;
}
