#include "shell/dialogs/memobox.h"

#include <QMimeData>

QString PlainTextToInsert(const QMimeData *source)
{
    // text() asks for the plain text alone; a source whose owner has gone
    // answers nothing
    return source ? source->text() : QString();
}

MemoBox::MemoBox(QWidget *parent) : PlainTextPaste<QTextEdit>(parent) {}

PlainMemoBox::PlainMemoBox(QWidget *parent) : PlainTextPaste<QPlainTextEdit>(parent) {}
