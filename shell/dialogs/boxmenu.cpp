/*
 * Builds context menus for one-line and multi-line edit boxes from Qt's own captions, and finds
 * their paste item again. MenuItems adds each item with its caption translated in the named Qt
 * class's context. When the platform shows keys in context menus, the native key text follows
 * after a tab, and a theme icon is added where the theme has one. Paste is enabled by
 * ClipboardOffersText, which looks only at the clipboard's formats. BoxMenuPasteAction matches the
 * text before the tab against both translated captions.
 */
#include "shell/dialogs/boxmenu.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The Qt classes whose captions the menus use, as Qt's translation files
// name them.
constexpr const char *kLineBoxContext = "QLineEdit";
// These context strings must match Qt's translation contexts exactly, or translate() returns the
// English caption unchanged.
constexpr const char *kTextBoxContext = "QWidgetTextControl";

// Builds a menu item by item: Qt's caption in the program's language, the
// key where context menus show keys, the theme's icon where it has one.
class MenuItems {
public:
    MenuItems(QMenu *menu, const char *context) : menu_(menu), context_(context) {}

    QAction *add(const char *caption, bool enabled, std::function<void()> done,
                 QKeySequence::StandardKey key = QKeySequence::UnknownKey, const char *icon = nullptr)
    {
        // With no translation loaded, the caption stays as passed, e.g. "&Paste".
        QString text = QCoreApplication::translate(context_, caption);
        if (key != QKeySequence::UnknownKey && QGuiApplication::styleHints()->showShortcutsInContextMenus())
            text += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu_->addAction(text);
        action->setEnabled(enabled);
        if (icon) {
            if (const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon)); !themed.isNull())
                action->setIcon(themed);
        }
        // The menu's parent, the box, is the connection's context, so done is disconnected once
        // the box is destroyed.
        QObject::connect(action, &QAction::triggered, menu_->parentWidget(), std::move(done));
        return action;
    }
    void separator() { menu_->addSeparator(); }

private:
    // Not owned: the menu belongs to the box it was created for.
    QMenu *menu_;
    const char *context_;
};

// What a multi-line box's menu asks of the box and does with it.
template <class Box> QMenu *TextBoxMenu(Box *box)
{
    // The box's interaction flags decide the items: a box that is selectable but not editable gets
    // only Copy and Select All.
    const Qt::TextInteractionFlags flags = box->textInteractionFlags();
    const bool editable = flags & Qt::TextEditable;
    const bool selects = flags & (Qt::TextEditable | Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // No menu when the box neither edits nor selects text.
    if (!selects)
        return nullptr;
    const bool selection = box->textCursor().hasSelection();
    // A child of the box, so it is freed with the box unless the caller deletes it first.
    auto *menu = new QMenu(box);
    MenuItems items(menu, kTextBoxContext);
    if (editable) {
        items.add("&Undo", box->document()->isUndoAvailable(), [box] { box->undo(); }, QKeySequence::Undo, "edit-undo");
        items.add("&Redo", box->document()->isRedoAvailable(), [box] { box->redo(); }, QKeySequence::Redo, "edit-redo");
        items.separator();
        items.add("Cu&t", selection, [box] { box->cut(); }, QKeySequence::Cut, "edit-cut");
    }
    items.add("&Copy", selection, [box] { box->copy(); }, QKeySequence::Copy, "edit-copy");
    if (editable) {
        items.add("&Paste", ClipboardOffersText(), [box] { box->paste(); }, QKeySequence::Paste, "edit-paste");
        // Removes the selection through the cursor and does not touch the clipboard.
        items.add("Delete", selection, [box] { box->textCursor().removeSelectedText(); }, QKeySequence::UnknownKey,
                  "edit-delete");
    }
    items.separator();
    // Enabled whenever the document has text, even when all of it is already selected.
    items.add("Select All", !box->document()->isEmpty(), [box] { box->selectAll(); }, QKeySequence::SelectAll,
              "edit-select-all");
    return menu;
}

} // namespace

bool ClipboardOffersText()
{
    // hasText() looks at the formats the owner offers (text/plain, or a
    // list of links); the text is not fetched
    const QMimeData *offered = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // A null mime data counts as no text.
    return offered && offered->hasText();
}

QMenu *LineBoxContextMenu(QLineEdit *box, std::function<void()> paste)
{
    auto *menu = new QMenu(box);
    // The same object name that Qt gives its own QLineEdit menu.
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    MenuItems items(menu, kLineBoxContext);
    const bool editable = !box->isReadOnly();
    // Password, NoEcho and PasswordEchoOnEdit all turn off Cut and Copy.
    const bool shown = box->echoMode() == QLineEdit::Normal; // a password is never cut or copied
    const bool selection = box->hasSelectedText();
    if (editable) {
        items.add("&Undo", box->isUndoAvailable(), [box] { box->undo(); }, QKeySequence::Undo, "edit-undo");
        items.add("&Redo", box->isRedoAvailable(), [box] { box->redo(); }, QKeySequence::Redo, "edit-redo");
        items.separator();
        items.add("Cu&t", selection && shown, [box] { box->cut(); }, QKeySequence::Cut, "edit-cut");
    }
    items.add("&Copy", selection && shown, [box] { box->copy(); }, QKeySequence::Copy, "edit-copy");
    if (editable) {
        // Paste runs the caller's function rather than box->paste().
        items.add("&Paste", ClipboardOffersText(), std::move(paste), QKeySequence::Paste, "edit-paste");
        items.add("Delete", !box->text().isEmpty() && selection, [box] { box->del(); }, QKeySequence::UnknownKey,
                  "edit-delete");
    }
    items.separator();
    // For the text "abc" with 3 characters selected, allSelected is true and Select All is
    // disabled; empty text disables it too.
    const bool allSelected = !box->text().isEmpty() && box->selectionLength() == box->text().size();
    items.add("Select All", !box->text().isEmpty() && !allSelected, [box] { box->selectAll(); },
              QKeySequence::SelectAll, "edit-select-all");
    return menu;
}

QMenu *MemoBoxContextMenu(QTextEdit *box)
{
    return TextBoxMenu(box);
}

QMenu *MemoBoxContextMenu(QPlainTextEdit *box)
{
    return TextBoxMenu(box);
}

// A null menu gives no action.
QAction *BoxMenuPasteAction(const QMenu *menu)
{
    if (!menu)
        return nullptr;
    // the caption, then a tab and the key where context menus show keys
    const QString captions[] = {QCoreApplication::translate(kLineBoxContext, "&Paste"),
                                QCoreApplication::translate(kTextBoxContext, "&Paste")};
    for (QAction *action : menu->actions()) {
        // Drops the key text, so "&Paste\tCtrl+V" compares as "&Paste".
        const QString caption = action->text().section(u'\t', 0, 0);
        // Both contexts are tried because the menu may belong to either kind of box.
        if (caption == captions[0] || caption == captions[1])
            return action;
    }
    return nullptr;
}
