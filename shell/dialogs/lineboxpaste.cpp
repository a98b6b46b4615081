#include "shell/dialogs/lineboxpaste.h"

#include "shell/dialogs/boxmenu.h"
#include "shell/dialogs/memobox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace {

// The characters a paste into `box` may bring: its bound less what it holds
// and keeps (a selection is replaced by the paste).
qsizetype LineBoxRoom(const QLineEdit *box)
{
    return box->maxLength() - (box->text().size() - box->selectedText().size());
}

// Whether `box` is one this watch serves: it takes typed text, and no
// mask decides what it takes.
bool ServedLineBox(const QLineEdit *box)
{
    return box && box->isEnabled() && !box->isReadOnly() && box->inputMask().isEmpty();
}

// The one-line box an event is for: the box itself, or the box of an
// editable drop-down (QComboBox hands its keys, drops and right clicks to
// its box directly, past the application's watch: its box takes no right
// click of its own, so the click comes to the drop-down).
QLineEdit *EditedLineBox(QObject *watched, QEvent::Type type)
{
    if (auto *box = qobject_cast<QLineEdit *>(watched))
        return box;
    auto *combo = qobject_cast<QComboBox *>(watched);
    if (!combo || !combo->isEditable()
        || (type != QEvent::KeyPress && type != QEvent::Drop && type != QEvent::ContextMenu))
        return nullptr;
    return combo->lineEdit();
}

// Puts `text` in at the cursor of `box` cut to its room, and tells the cut.
void InsertCutToRoom(QLineEdit *box, const QString &text)
{
    box->insert(TextThatFits(box, text, LineBoxRoom(box), box->maxLength()));
}

class LineBoxPasteCut : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            break;
        default:
            return false; // the common case, decided without a cast
        }
        QLineEdit *box = EditedLineBox(watched, event->type());
        if (!ServedLineBox(box))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)
                   && pasteOnce(box, QClipboard::Clipboard);
        case QEvent::MouseButtonRelease: {
            const auto *click = static_cast<QMouseEvent *>(event);
            if (click->button() != Qt::MiddleButton || !QApplication::clipboard()->supportsSelection())
                return false;
            // read once and put in here, whether it fits or not: an owner
            // that answers once has given its text
            const QString text = PastedText(box, QApplication::clipboard()->mimeData(QClipboard::Selection));
            box->deselect();
            box->setCursorPosition(box->cursorPositionAt(click->position().toPoint()));
            InsertCutToRoom(box, text);
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->source() == box || !drop->mimeData() || !drop->mimeData()->hasText())
                return false; // a move inside the box brings nothing new
            const QString text = drop->mimeData()->text();
            if (text.size() <= box->maxLength() - box->text().size())
                return false;
            box->deselect();
            box->setCursorPosition(box->cursorPositionAt(drop->position().toPoint()));
            InsertCutToRoom(box, text);
            drop->acceptProposedAction();
            return true;
        }
        case QEvent::ContextMenu:
            return showMenu(static_cast<QWidget *>(watched), box, static_cast<QContextMenuEvent *>(event));
        default:
            return false;
        }
    }

private:
    // A paste of the clipboard's text, read once, at the cursor: cut and
    // told when it is longer than the room. Done here even when it fits, so
    // that the clipboard is not read a second time by Qt's own paste (an
    // owner that answers once would give it nothing).
    static bool pasteOnce(QLineEdit *box, QClipboard::Mode mode)
    {
        InsertCutToRoom(box, PastedText(box, QApplication::clipboard()->mimeData(mode)));
        return true;
    }

    // The program's menu of a plain QLineEdit (boxmenu.h: Qt's items, its
    // 粘贴 offered from the clipboard's formats and going through the same
    // paste); a box of a class of its own keeps its own menu. `clicked`: the
    // box, or the drop-down holding it.
    static bool showMenu(QWidget *clicked, QLineEdit *box, QContextMenuEvent *event)
    {
        if (clicked->contextMenuPolicy() != Qt::DefaultContextMenu || box->metaObject() != &QLineEdit::staticMetaObject)
            return false;
        QMenu *menu = LineBoxContextMenu(box, [box] { pasteOnce(box, QClipboard::Clipboard); });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return true;
    }
};

} // namespace

void InstallLineBoxPasteCut()
{
    static QPointer<QObject> installed; // gone with the application it watched
    auto *app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new LineBoxPasteCut(app);
    app->installEventFilter(installed);
}
