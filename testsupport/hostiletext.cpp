/*
 * Supplies a fixed list of awkward texts and two helpers that tests pair up: PasteText puts a text
 * into a field as a user would, then FieldText reads back what the field shows, for comparison
 * with the text.
 */
#include "testsupport/hostiletext.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

const QList<HostileText> &HostileTexts()
{
    // The list is built once, on the first call, and then shared by reference. The NUL entry is
    // joined from pieces so that the zero character lies between a and b. The last entry is 50,000
    // wide characters plus 50,000 ASCII ones.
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

void PasteText(QWidget *field, const QString &text)
{
    QWidget *target = field;
    // An editable combo is pasted through its inner line edit; a combo without one gets the keys
    // itself.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        target = combo->lineEdit();
    target->setFocus();
    // Selecting everything first makes the paste replace the old content rather than insert at the
    // cursor.
    if (auto *line = qobject_cast<QLineEdit *>(target))
        line->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(target))
        rich->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        plain->selectAll();
    QGuiApplication::clipboard()->setText(text);
    // The key press goes through the widget's own paste handling, as for a user.
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
}

QString FieldText(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(field))
        return combo->currentText();
    // Any other kind of widget reads as empty.
    return {};
}
