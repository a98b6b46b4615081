// A one-line box takes at most its maxLength() characters: a paste longer
// than the room it has left goes in cut to that room and the clerk is told
// (as the multi-line boxes tell it), by every road a paste takes. Before,
// Qt's box dropped the rest without a word.
#include "shell/dialogs/boxmenu.h"
#include "shell/dialogs/lineboxpaste.h"
#include "shell/dialogs/memobox.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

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
    QAction *paste = BoxMenuPasteAction(menu);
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
        QMessageBox *told = OpenPasteCutMessage(&window);
        ASSERT_NE(told, nullptr) << "the cut was not told; the box holds " << box->text().toStdString();
        EXPECT_EQ(told->text(), PasteCutText(13, 8, 6));
        CloseCutMessages(&window);
        // one that fits: whole, and nothing said
        box->setText(QStringLiteral("ab"));
        box->setCursorPosition(2);
        QApplication::clipboard()->setText(QStringLiteral("一二"));
        road.paste(box, QStringLiteral("一二"));
        EXPECT_EQ(box->text(), QStringLiteral("ab一二"));
        EXPECT_EQ(OpenPasteCutMessage(&window), nullptr);
    }
    QApplication::clipboard()->clear();
}

// A paste that brings nothing although the clipboard offers a text is told,
// by the keys that read the clipboard (the context menu's 粘贴 is not
// offered for an empty text); a clipboard offering no text at all says
// nothing.
TEST(LineBoxes, APasteThatBringsNothingFromASourceOfferingTextIsTold)
{
    InstallLineBoxPasteCut();
    const LineBoxRoad roads[] = {
        {"Ctrl+V", [](QLineEdit *box, const QString &) { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [](QLineEdit *box, const QString &) { QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier); }},
    };
    for (const LineBoxRoad &road : roads) {
        for (bool offersText : {true, false}) {
            SCOPED_TRACE(std::string(road.what) + (offersText ? ", an empty text" : ", no formats"));
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *box = new QLineEdit(&window);
            layout->addWidget(box);
            box->setText(QStringLiteral("ab"));
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            box->setFocus();
            box->setCursorPosition(2);
            auto *source = new QMimeData;
            if (offersText)
                source->setText(QString());
            QApplication::clipboard()->setMimeData(source);
            road.paste(box, QString());
            EXPECT_EQ(box->text(), QStringLiteral("ab"));
            auto *told = window.findChild<QMessageBox *>(QStringLiteral("pasteUnread"));
            EXPECT_EQ(told && told->isVisible(), offersText);
            if (told) {
                EXPECT_EQ(told->text(), PasteUnreadText());
            }
        }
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
    QMessageBox *told = OpenPasteCutMessage(&window);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(), PasteCutText(5, 5, 1));
    CloseCutMessages(&window);
    QApplication::clipboard()->clear();
}

namespace {

// A clipboard whose owner answers one read of its text and then nothing
// (an owner that goes as soon as it has been read once).
class AnswersOnce : public QMimeData {
public:
    explicit AnswersOnce(QString text) : text_(std::move(text)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &format) const override { return format == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString &format, QMetaType) const override
    {
        if (format != QStringLiteral("text/plain") || answered_)
            return {};
        answered_ = true;
        return text_;
    }

private:
    QString text_;
    mutable bool answered_ = false;
};

} // namespace

// Every editable box cuts and tells: a plain one-line box and the box of an
// editable drop-down (the grids' drop-down cells, 收据开单's 备注), pasted
// into by Ctrl+V. A clipboard that answers once still pastes, cut or whole.
// A cut keeps a flag (two regional indicators) whole or drops it. Before,
// the drop-down kept what fitted without a word, a text that fitted was
// read twice (nothing pasted from an owner that answers once), and the cut
// left half a flag.
TEST(LineBoxes, EveryEditableBoxReadsThePasteOnceAndCutsItWholeAndTold)
{
    InstallLineBoxPasteCut();
    const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3"); // four UTF-16 units
    const struct {
        const char *what;
        bool dropDown;
        QString pasted;
        bool answersOnce;
        QString kept; // after "ab", in a box of 8
        bool told;
    } cases[] = {
        {"a drop-down, cut", true, QStringLiteral("一二三四五六七八九十甲乙丙"), false, QStringLiteral("ab一二三四五六"), true},
        {"a drop-down, whole", true, QStringLiteral("一二"), false, QStringLiteral("ab一二"), false},
        {"answers once, whole", false, QStringLiteral("一二"), true, QStringLiteral("ab一二"), false},
        {"answers once, cut", false, QStringLiteral("一二三四五六七八九"), true, QStringLiteral("ab一二三四五六"), true},
        {"a drop-down that answers once", true, QStringLiteral("一二"), true, QStringLiteral("ab一二"), false},
        {"a flag across the bound", false, QStringLiteral("一二三") + flag, false, QStringLiteral("ab一二三"), true},
        {"a flag within the bound", false, QStringLiteral("一二") + flag, false, QStringLiteral("ab一二") + flag, false},
        {"a flag in a drop-down", true, QStringLiteral("一二三") + flag + QStringLiteral("四"), false, QStringLiteral("ab一二三"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QLineEdit *box = nullptr;
        QWidget *focus = nullptr;
        if (c.dropDown) {
            auto *combo = new QComboBox(&window);
            combo->setEditable(true);
            combo->addItems({QStringLiteral("已收"), QStringLiteral("预收")});
            layout->addWidget(combo);
            box = combo->lineEdit();
            focus = combo;
        } else {
            box = new QLineEdit(&window);
            layout->addWidget(box);
            focus = box;
        }
        box->setMaxLength(8);
        box->setText(QStringLiteral("ab"));
        window.resize(300, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        focus->setFocus();
        box->setCursorPosition(2);
        if (c.answersOnce)
            QApplication::clipboard()->setMimeData(new AnswersOnce(c.pasted));
        else
            QApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), c.kept);
        QMessageBox *told = OpenPasteCutMessage(&window);
        EXPECT_EQ(told != nullptr, c.told) << box->text().toStdString();
        if (told && c.told) {
            EXPECT_EQ(told->text(), PasteCutText(c.pasted.size(), 8, c.kept.size() - 2));
        }
        CloseCutMessages(&window);
    }
    QApplication::clipboard()->clear();
}
