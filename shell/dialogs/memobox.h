#pragma once
// The program's multi-line text boxes: MemoBox (a QTextEdit) and
// PlainMemoBox (a QPlainTextEdit). Every form uses them in place of Qt's own
// (forms/*.ui promote them; code makes them by these names).
//
// They take only plain text from a paste (Ctrl+V, Shift+Insert, the context
// menu), the X selection (a middle click) or a drop, and a source without
// plain text leaves the box as it is. Qt's own insertion reads the first of
// the source's formats without asking whether it has one: on an X11 desktop
// without a clipboard manager, a clipboard whose owner has gone (a program
// copied a line and was closed) offers a source with no formats at all, and
// Ctrl+V in a multi-line box ended the program with SIGSEGV. These boxes
// never hand a source to Qt's insertion: they read its text once and insert
// that.
#include <QPlainTextEdit>
#include <QTextEdit>

class QMimeData;

// The text a box takes from `source`: its plain text; empty for no source,
// a source without formats (an owner that has gone), or one holding only
// formats a box does not read (a picture, HTML alone).
QString PlainTextToInsert(const QMimeData *source);

// What both boxes do with a paste, a selection or a drop: the source's
// plain text goes in at the cursor (where a drop put it) as typed text (the
// current character format, "\r\n" one line break); a read-only box takes
// nothing.
template <class Box> class PlainTextPaste : public Box {
public:
    using Box::Box;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return !PlainTextToInsert(source).isEmpty();
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        if (this->isReadOnly())
            return;
        const QString text = PlainTextToInsert(source);
        if (text.isEmpty())
            return;
        this->insertPlainText(text);
        this->ensureCursorVisible();
    }
};

class MemoBox : public PlainTextPaste<QTextEdit> {
    Q_OBJECT
public:
    explicit MemoBox(QWidget *parent = nullptr);
};

class PlainMemoBox : public PlainTextPaste<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit PlainMemoBox(QWidget *parent = nullptr);
};
