#pragma once
// The right-click menu of the program's editable boxes: the one-line boxes
// (a QLineEdit, the box of an editable drop-down) and the multi-line ones
// (MemoBox, PlainMemoBox). Qt's own menu reads the clipboard's text to
// decide whether its 粘贴 is offered, and the paste then reads it again: a
// clipboard whose owner answers once (a program that serves one request and
// goes) gave the paste nothing. These menus have Qt's items, in Qt's
// captions (so the program's Chinese translation of Qt applies: 撤消, 重做,
// 剪切, 复制, 粘贴, 删除, 全选), each enabled as Qt enables it, except 粘贴:
// it is offered when the clipboard offers a text, which asks the owner for
// its formats only (on X11 the TARGETS list; the text itself is fetched by
// the paste alone), and it reads the text once, through the box's own paste.
// The menus hold no item for links: the boxes hold plain text.
#include <functional>

class QAction;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

// Whether the clipboard offers a text, asked of its formats only.
bool ClipboardOffersText();

// The menu of an editable one-line box; its 粘贴 calls `paste`, which reads
// the clipboard once.
QMenu *LineBoxContextMenu(QLineEdit *box, std::function<void()> paste);

// The menu of a multi-line box; its 粘贴 calls the box's paste(), which
// reads the clipboard once (insertFromMimeData). None when the box neither
// takes nor selects text, as Qt's.
QMenu *MemoBoxContextMenu(QTextEdit *box);
QMenu *MemoBoxContextMenu(QPlainTextEdit *box);

// The 粘贴 of such a menu (Qt's "&Paste" in the program's language, of a
// one-line or a multi-line box); none when the menu has none.
QAction *BoxMenuPasteAction(const QMenu *menu);
