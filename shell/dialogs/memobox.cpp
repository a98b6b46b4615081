#include "shell/dialogs/memobox.h"

#include <QMessageBox>
#include <QMimeData>
#include <QTextBoundaryFinder>

#include <algorithm>

QString PlainTextToInsert(const QMimeData *source)
{
    // text() asks for the plain text alone; a source whose owner has gone
    // answers nothing
    return source ? source->text() : QString();
}

QString PasteUnreadText()
{
    return QStringLiteral("没有从剪贴板读到文字，未粘贴。");
}

namespace {

// A message beside `box`'s window that does not wait for an answer.
void TellBeside(QWidget *box, const QString &objectName, const QString &text)
{
    auto *told = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, box->window());
    told->setObjectName(objectName);
    told->setAttribute(Qt::WA_DeleteOnClose);
    told->setWindowModality(Qt::NonModal);
    told->show();
}

} // namespace

QString PastedText(QWidget *box, const QMimeData *source)
{
    QString text = PlainTextToInsert(source);
    if (text.isEmpty() && source && source->hasText())
        TellBeside(box, QStringLiteral("pasteUnread"), PasteUnreadText());
    return text;
}

MemoBox::MemoBox(QWidget *parent) : PlainTextPaste<QTextEdit>(parent) {}

PlainMemoBox::PlainMemoBox(QWidget *parent) : PlainTextPaste<QPlainTextEdit>(parent) {}

QString PasteCutText(qsizetype pasted, int longest, qsizetype kept)
{
    return QStringLiteral("粘贴的内容过长（%1 个字），此处最多容纳 %2 个字，只粘贴了前 %3 个字！").arg(pasted).arg(longest).arg(kept);
}

QString TextThatFits(QWidget *box, const QString &text, qsizetype room, int longest)
{
    if (text.size() <= room)
        return text;
    // cut where a character as the clerk sees it ends: never inside a
    // surrogate pair, a flag (two regional indicators) or any other cluster
    qsizetype kept = std::max<qsizetype>(0, room);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(kept);
    if (!graphemes.isAtBoundary())
        kept = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    TellBeside(box, QStringLiteral("pasteCut"), PasteCutText(text.size(), longest, kept));
    return text.left(kept);
}
