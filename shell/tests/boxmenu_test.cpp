// The right-click menu of every editable box reads the clipboard once per
// paste: its 粘贴 is offered from the clipboard's formats and the paste
// reads the text. Before, Qt's menu read the text to offer 粘贴 and the
// paste read it again, so a clipboard whose owner answers once pasted
// nothing. The menus keep Qt's items, captions and enabling otherwise.
#include "shell/dialogs/boxmenu.h"
#include "shell/dialogs/lineboxpaste.h"
#include "shell/dialogs/memobox.h"
#include "testsupport/countedtextsource.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// One kind of editable box in a window: the widget a right click reaches,
// and the box's text.
struct BoxUnderTest {
    QWidget *clicked = nullptr;
    std::function<QString()> text;
};

struct BoxKind {
    const char *what;
    // makes the box in `window` holding "ab" with the cursor at its end
    std::function<BoxUnderTest(QWidget *window)> make;
};

template <class Memo> BoxUnderTest MakeMemo(QWidget *window)
{
    auto *box = new Memo(window);
    window->layout()->addWidget(box);
    box->setPlainText(QStringLiteral("ab"));
    box->moveCursor(QTextCursor::End);
    box->setFocus();
    return {box->viewport(), [box] { return box->toPlainText(); }};
}

const BoxKind kBoxKinds[] = {
    {"a one-line box",
     [](QWidget *window) {
         auto *box = new QLineEdit(window);
         window->layout()->addWidget(box);
         box->setMaxLength(8);
         box->setText(QStringLiteral("ab"));
         box->setFocus();
         return BoxUnderTest{box, [box] { return box->text(); }};
     }},
    {"the box of an editable drop-down",
     [](QWidget *window) {
         auto *combo = new QComboBox(window);
         combo->setEditable(true);
         combo->addItems({QStringLiteral("已收"), QStringLiteral("预收")});
         window->layout()->addWidget(combo);
         QLineEdit *box = combo->lineEdit();
         box->setMaxLength(8);
         box->setText(QStringLiteral("ab"));
         combo->setFocus();
         return BoxUnderTest{box, [box] { return box->text(); }};
     }},
    {"a MemoBox", MakeMemo<MemoBox>},
    {"a PlainMemoBox", MakeMemo<PlainMemoBox>},
};

// The box of `kind`, made in `window`, which is shown.
BoxUnderTest ShowBox(const BoxKind &kind, QWidget *window)
{
    new QVBoxLayout(window);
    const BoxUnderTest box = kind.make(window);
    window->resize(300, 200);
    window->show();
    return box;
}

// Opens the menu a right click on `widget` opens; the open menu, or none.
QMenu *OpenMenuOf(QWidget *widget)
{
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &open);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// A menu as the clerk reads it: each item's caption (without its key) and
// whether it can be chosen; "-" a separator.
QStringList MenuAsRead(const QMenu *menu)
{
    QStringList read;
    for (const QAction *action : menu->actions())
        read.append(action->isSeparator() ? QStringLiteral("-")
                                          : action->text().section(u'\t', 0, 0) + (action->isEnabled() ? "" : " (off)"));
    return read;
}

} // namespace

// For each kind of box, a paste from its menu of a text that fits, and of
// one that does not (a box of 8 for the one-line boxes, which cut it and
// tell), from an owner that answers every request and from one that
// answers once: 粘贴 is offered, the text is fetched exactly once, and it
// goes in.
TEST(BoxMenus, APasteFromTheMenuReadsTheClipboardOnce)
{
    InstallLineBoxPasteCut();
    for (const BoxKind &kind : kBoxKinds) {
        for (bool once : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (once ? ", an owner answering once" : ", an owner answering always"));
            QWidget window;
            const BoxUnderTest box = ShowBox(kind, &window);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            int reads = 0;
            QApplication::clipboard()->setMimeData(new CountedTextSource(QStringLiteral("一二"), once, &reads));
            QMenu *menu = OpenMenuOf(box.clicked);
            ASSERT_NE(menu, nullptr) << "no menu opened";
            QAction *paste = BoxMenuPasteAction(menu);
            ASSERT_NE(paste, nullptr) << MenuAsRead(menu).join(u'|').toStdString();
            EXPECT_TRUE(paste->isEnabled());
            EXPECT_EQ(reads, 0) << "the menu fetched the text to offer 粘贴";
            paste->trigger();
            menu->close();
            EXPECT_EQ(reads, 1);
            EXPECT_EQ(box.text(), QStringLiteral("ab一二"));
            for (QMessageBox *m : window.findChildren<QMessageBox *>())
                EXPECT_FALSE(m->isVisible()) << m->text().toStdString();
            QApplication::clipboard()->clear();
        }
    }
}

// A clipboard that offers no text: 粘贴 is there and cannot be chosen, as
// in Qt's menu; nothing is fetched.
TEST(BoxMenus, PasteIsOffIfTheClipboardOffersNoText)
{
    InstallLineBoxPasteCut();
    for (const BoxKind &kind : kBoxKinds) {
        SCOPED_TRACE(kind.what);
        QWidget window;
        new QVBoxLayout(&window);
        const BoxUnderTest box = kind.make(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto *picture = new QMimeData;
        picture->setData(QStringLiteral("image/png"), QByteArray("not read"));
        QApplication::clipboard()->setMimeData(picture);
        QMenu *menu = OpenMenuOf(box.clicked);
        ASSERT_NE(menu, nullptr);
        QAction *paste = BoxMenuPasteAction(menu);
        ASSERT_NE(paste, nullptr);
        EXPECT_FALSE(paste->isEnabled());
        menu->close();
        QApplication::clipboard()->clear();
    }
}

namespace {

// Qt's own menu of `box` and the program's, read alike.
template <class Box> void ExpectQtsItems(Box *box, QMenu *ours)
{
    std::unique_ptr<QMenu> qts(box->createStandardContextMenu());
    ASSERT_NE(qts, nullptr);
    EXPECT_EQ(MenuAsRead(ours), MenuAsRead(qts.get()));
}

} // namespace

// The program's menus have Qt's items in Qt's captions and order, each
// enabled where Qt's is: for a box with nothing typed, with a word typed
// (undo), with it selected, and selected whole; a clipboard with a text.
TEST(BoxMenus, TheMenusHaveQtsItemsEnabledAsQtEnablesThem)
{
    QApplication::clipboard()->setText(QStringLiteral("一二"));
    const std::function<void(QLineEdit *)> lineStates[] = {
        [](QLineEdit *) {},
        [](QLineEdit *box) { QTest::keyClicks(box, QStringLiteral("abc")); },
        [](QLineEdit *box) {
            QTest::keyClicks(box, QStringLiteral("abc"));
            box->setSelection(1, 1);
        },
        [](QLineEdit *box) {
            QTest::keyClicks(box, QStringLiteral("abc"));
            box->undo();
            box->setText(QStringLiteral("xyz"));
            box->selectAll();
        },
    };
    for (const auto &state : lineStates) {
        for (QLineEdit::EchoMode echo : {QLineEdit::Normal, QLineEdit::Password}) {
            QLineEdit box;
            box.setEchoMode(echo);
            box.show();
            state(&box);
            std::unique_ptr<QMenu> ours(LineBoxContextMenu(&box, [] {}));
            ExpectQtsItems(&box, ours.get());
        }
    }
    const std::function<void(QTextEdit *)> textStates[] = {
        [](QTextEdit *) {},
        [](QTextEdit *box) { QTest::keyClicks(box, QStringLiteral("abc")); },
        [](QTextEdit *box) {
            QTest::keyClicks(box, QStringLiteral("abc"));
            box->selectAll();
        },
        [](QTextEdit *box) {
            box->setPlainText(QStringLiteral("abc"));
            box->setReadOnly(true);
        },
    };
    for (const auto &state : textStates) {
        MemoBox memo;
        memo.show();
        state(&memo);
        std::unique_ptr<QMenu> ours(MemoBoxContextMenu(&memo));
        ASSERT_NE(ours, nullptr);
        ExpectQtsItems<QTextEdit>(&memo, ours.get());
    }
    PlainMemoBox plain;
    plain.show();
    QTest::keyClicks(&plain, QStringLiteral("abc"));
    plain.undo();
    std::unique_ptr<QMenu> ours(MemoBoxContextMenu(&plain));
    ExpectQtsItems<QPlainTextEdit>(&plain, ours.get());
    QApplication::clipboard()->clear();
}

// On a real X desktop, against the owner the menus are made for: a program
// that serves one request for the text and goes (`xclip -loops 1`; its
// list of formats is not a request it counts). For each kind of box the
// menu's 粘贴 is offered, takes the text whole, and the owner has served
// it. With 粘贴 offered from the text, as Qt's menu does, the opening of
// the menu took the owner's one answer and the paste brought nothing.
TEST(BoxMenuOnADesktop, APasteFromTheMenuTakesTheTextOfAnOwnerThatAnswersOnce)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::None);
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    ASSERT_FALSE(xclip.isEmpty()) << "xclip is not installed (scripts/install-deps.sh)";
    InstallLineBoxPasteCut();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString textFile = dir.filePath(QStringLiteral("text"));
    {
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("一二").toUtf8());
    }
    for (const BoxKind &kind : kBoxKinds) {
        SCOPED_TRACE(kind.what);
        QWidget window;
        const BoxUnderTest box = ShowBox(kind, &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QProcess owner;
        owner.setStandardOutputFile(QProcess::nullDevice());
        owner.setStandardErrorFile(QProcess::nullDevice());
        owner.start(xclip, {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                            QStringLiteral("-t"), QStringLiteral("UTF8_STRING"), QStringLiteral("-loops"),
                            QStringLiteral("1"), QStringLiteral("-i"), textFile});
        ASSERT_TRUE(owner.waitForStarted(kDesktopWaitMs)) << owner.errorString().toStdString();
        // the program sees the new owner's formats (which it asks of the
        // owner without taking its one answer)
        ASSERT_TRUE(WaitFor(
            [] {
                const QMimeData *source = QApplication::clipboard()->mimeData();
                return source && source->formats().contains(QStringLiteral("text/plain"));
            },
            kDesktopWaitMs))
            << "the program never saw xclip's text";
        ASSERT_EQ(owner.state(), QProcess::Running) << "asking for the formats took xclip's one answer";
        QMenu *menu = OpenMenuOf(box.clicked);
        ASSERT_NE(menu, nullptr) << "no menu opened";
        QAction *paste = BoxMenuPasteAction(menu);
        ASSERT_NE(paste, nullptr) << MenuAsRead(menu).join(u'|').toStdString();
        EXPECT_TRUE(paste->isEnabled());
        EXPECT_EQ(owner.state(), QProcess::Running) << "the menu took the text to offer 粘贴";
        paste->trigger();
        menu->close();
        EXPECT_EQ(box.text(), QStringLiteral("ab一二"));
        EXPECT_TRUE(owner.waitForFinished(kDesktopWaitMs)) << "xclip was never asked for the text";
        for (QMessageBox *m : window.findChildren<QMessageBox *>())
            EXPECT_FALSE(m->isVisible()) << m->text().toStdString();
        if (owner.state() != QProcess::NotRunning) {
            owner.kill();
            owner.waitForFinished(kDesktopWaitMs);
        }
    }
}
