// A one-line box takes at most its maxLength() characters: a paste longer
// than the room it has left goes in cut to that room and the clerk is told
// (as the multi-line boxes tell it), by every road a paste takes. Before,
// Qt's box dropped the rest without a word.
#include "shell/dialogs/lineboxpaste.h"
#include "shell/dialogs/memobox.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The open message that tells a cut, or none.
QMessageBox *LineBoxCutMessage(QWidget *window)
{
    for (QMessageBox *m : window->findChildren<QMessageBox *>(QStringLiteral("pasteCut")))
        if (m->isVisible())
            return m;
    return nullptr;
}

void CloseCutMessages(QWidget *window)
{
    for (QMessageBox *m : window->findChildren<QMessageBox *>(QStringLiteral("pasteCut")))
        m->close();
}

// 粘贴 of the box's own context menu, the menu opened as a right click opens it.
void PasteFromContextMenu(QLineEdit *box, const QString &)
{
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &open);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no context menu opened";
    QAction *paste = LineBoxPasteAction(menu);
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
}

// A drop of a text from another program at the box's end.
void DropAtTheEnd(QLineEdit *box, const QString &text)
{
    QMimeData data;
    data.setText(text);
    const QPointF at(box->width() - 2, box->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
}

struct LineBoxRoad {
    const char *what;
    // pastes `text` (put on the clipboard first) into the box
    std::function<void(QLineEdit *, const QString &)> paste;
};

} // namespace

// A box of 8 holding "ab" (the cursor at its end): 13 characters pasted
// keep the 6 that fit and the clerk is told; a paste that fits goes in
// whole without a word. By Ctrl+V, Shift+Insert, the context menu and a
// drop.
TEST(LineBoxes, APasteLongerThanTheRoomIsCutToItAndTold)
{
    InstallLineBoxPasteCut();
    const LineBoxRoad roads[] = {
        {"Ctrl+V", [](QLineEdit *box, const QString &) { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](QLineEdit *box, const QString &) { QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"the context menu", PasteFromContextMenu},
        {"a drop", DropAtTheEnd},
    };
    const QString long13 = QStringLiteral("一二三四五六七八九十甲乙丙");
    for (const LineBoxRoad &road : roads) {
        SCOPED_TRACE(road.what);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QLineEdit(&window);
        layout->addWidget(box);
        box->setMaxLength(8);
        box->setText(QStringLiteral("ab"));
        window.resize(300, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        box->setCursorPosition(2);
        QApplication::clipboard()->setText(long13);
        road.paste(box, long13);
        EXPECT_EQ(box->text(), QStringLiteral("ab一二三四五六"));
        QMessageBox *told = LineBoxCutMessage(&window);
        ASSERT_NE(told, nullptr) << "the cut was not told; the box holds " << box->text().toStdString();
        EXPECT_EQ(told->text(), PasteCutText(13, 8, 6));
        CloseCutMessages(&window);
        // one that fits: whole, and nothing said
        box->setText(QStringLiteral("ab"));
        box->setCursorPosition(2);
        QApplication::clipboard()->setText(QStringLiteral("一二"));
        road.paste(box, QStringLiteral("一二"));
        EXPECT_EQ(box->text(), QStringLiteral("ab一二"));
        EXPECT_EQ(LineBoxCutMessage(&window), nullptr);
    }
    QApplication::clipboard()->clear();
}

// A selection is replaced by the paste, so its characters are room; a
// surrogate pair is never cut in two.
TEST(LineBoxes, TheRoomCountsTheSelectionAndKeepsSurrogatePairsWhole)
{
    InstallLineBoxPasteCut();
    QWidget window;
    auto *box = new QLineEdit(&window);
    box->setMaxLength(5);
    box->setText(QStringLiteral("abcde"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    box->setSelection(1, 2); // "bc": 2 characters of room
    const QString pairs = QStringLiteral("x\U0001F600\U0001F600"); // 5 UTF-16 units
    QApplication::clipboard()->setText(pairs);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("axde")); // not "x" and half a pair
    QMessageBox *told = LineBoxCutMessage(&window);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(), PasteCutText(5, 5, 1));
    CloseCutMessages(&window);
    QApplication::clipboard()->clear();
}
