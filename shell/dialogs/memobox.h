#pragma once
// The program's multi-line text boxes: MemoBox (a QTextEdit) and
// PlainMemoBox (a QPlainTextEdit). Every form uses them in place of Qt's own
// (forms/*.ui promote them; code makes them by these names).
//
// They take only plain text from a paste (Ctrl+V, Shift+Insert, the context
// menu: the program's own, boxmenu.h), the X selection (a middle click) or
// a drop, and a source without plain text leaves the box as it is. Qt's own insertion reads the first of
// the source's formats without asking whether it has one: on an X11 desktop
// without a clipboard manager, a clipboard whose owner has gone (a program
// copied a line and was closed) offers a source with no formats at all, and
// Ctrl+V in a multi-line box ended the program with SIGSEGV. These boxes
// never hand a source to Qt's insertion: they read its text once and insert
// that.
//
// A box takes at most maxLength() characters from a paste (a sane bound for
// free text, kMemoBoxLongest unless a form sets another): a longer text
// (10 MB with no line break, which Qt would lay out as one line for many
// minutes with the window frozen) is cut to what fits, and the clerk is
// told (a message beside the window, which does not wait for an answer).
#include "shell/dialogs/boxmenu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

class QMimeData;
class QWidget;

// The most characters a multi-line box holds after a paste, unless its form
// sets another bound.
inline constexpr int kMemoBoxLongest = 20000;

// "粘贴的内容过长（N 个字），此处最多容纳 M 个字，只粘贴了前 K 个字！"
QString PasteCutText(qsizetype pasted, int longest, qsizetype kept);

// `text` cut to at most `room` characters where a character as shown ends
// (never inside a surrogate pair, a flag or another grapheme cluster: the
// cluster goes whole or not at all); when it is cut, `box`'s window is told PasteCutText
// (a message that does not wait).
QString TextThatFits(QWidget *box, const QString &text, qsizetype room, int longest);

// The text a box takes from `source`: its plain text; empty for no source,
// a source without formats (an owner that has gone), or one holding only
// formats a box does not read (a picture, HTML alone).
QString PlainTextToInsert(const QMimeData *source);

// "没有从剪贴板读到文字，未粘贴。"
QString PasteUnreadText();

// The text a paste into `box` takes from `source` (PlainTextToInsert). When
// it brings nothing although the source offers a text, `box`'s window is
// told PasteUnreadText in a message that does not wait: the program that
// copied it offered an empty text, or did not answer within the desktop's
// wait (on X11 a copy is read from the program that made it, and a large
// one from a slow program comes back empty), and the clerk would otherwise
// take the box for pasted.
QString PastedText(QWidget *box, const QMimeData *source);

// What both boxes do with a paste, a selection or a drop: the source's
// plain text goes in at the cursor (where a drop put it) as typed text (the
// current character format, "\r\n" one line break); a read-only box takes
// nothing.
template <class Box> class PlainTextPaste : public Box {
public:
    using Box::Box;

    int maxLength() const { return maxLength_; }
    void setMaxLength(int longest) { maxLength_ = longest; }

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return !PlainTextToInsert(source).isEmpty();
    }
    // The program's menu (boxmenu.h): Qt's would read the clipboard's text
    // to offer its 粘贴, and the paste read it again.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (QMenu *menu = MemoBoxContextMenu(this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPos());
        }
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        if (this->isReadOnly())
            return;
        const QString text = PastedText(this, source);
        if (text.isEmpty())
            return;
        const qsizetype held = this->document()->characterCount() - 1 - this->textCursor().selectedText().size();
        this->insertPlainText(TextThatFits(this, text, maxLength_ - held, maxLength_));
        this->ensureCursorVisible();
    }

private:
    int maxLength_ = kMemoBoxLongest;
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
