// The program's multi-line boxes take only plain text from a paste, and a
// source they cannot read (no formats at all: a clipboard whose owner has
// gone; a picture; HTML alone) leaves them as they are. Qt's own boxes end
// the process on the first of these (their insertion reads the first of
// the source's formats without asking whether there is one).
#include "shell/dialogs/memobox.h"
#include "testsupport/turningthread.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct SourceCase {
    const char *what;
    std::function<QMimeData *()> make;
    QString pasted; // what the box holds after "ab|" + paste, the cursor at the end
};

const QList<SourceCase> &SourceCases()
{
    static const QList<SourceCase> cases{
        {"no formats (an owner that has gone)", [] { return new QMimeData; }, QStringLiteral("ab")},
        {"a picture only",
         [] {
             auto *m = new QMimeData;
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::blue);
             m->setImageData(image);
             return m;
         },
         QStringLiteral("ab")},
        {"HTML only",
         [] {
             auto *m = new QMimeData;
             m->setHtml(QStringLiteral("<b>粗体</b>"));
             return m;
         },
         QStringLiteral("ab")},
        {"an empty text",
         [] {
             auto *m = new QMimeData;
             m->setText(QString());
             return m;
         },
         QStringLiteral("ab")},
        {"a text beside HTML",
         [] {
             auto *m = new QMimeData;
             m->setHtml(QStringLiteral("<b>粗体</b>"));
             m->setText(QStringLiteral("粗体"));
             return m;
         },
         QStringLiteral("ab粗体")},
        {"two lines ending CR LF",
         [] {
             auto *m = new QMimeData;
             m->setText(QStringLiteral("第一行\r\n第二行"));
             return m;
         },
         QStringLiteral("ab第一行\n第二行")},
    };
    return cases;
}

// Ctrl+V, and the context menu's 粘贴 (the box's paste()), of each source.
template <class Box> void PasteEachSource(bool readOnly)
{
    for (const SourceCase &c : SourceCases()) {
        for (bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", Ctrl+V" : ", paste()"));
            Box box;
            box.setPlainText(QStringLiteral("ab"));
            box.moveCursor(QTextCursor::End);
            box.setReadOnly(readOnly);
            box.show();
            QApplication::clipboard()->setMimeData(c.make());
            if (byKey)
                QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
            else
                box.paste();
            EXPECT_EQ(box.toPlainText(), readOnly ? QStringLiteral("ab") : c.pasted);
            QApplication::clipboard()->clear();
        }
    }
}

// 10 MB with no line break pasted (Ctrl+V) into a box holding "ab" with
// "b" selected: the box keeps what fits (its bound, the selection
// replaced), the clerk is told in a message that does not wait, and the
// window thread keeps turning (before the bound, Qt laid the ten million
// characters out as one line: no repaint for a quarter of an hour).
template <class Box> void PasteTenMegabytes(int longest)
{
    SCOPED_TRACE(longest);
    QWidget window;
    auto *box = new Box(&window);
    if (longest != kMemoBoxLongest)
        box->setMaxLength(longest);
    box->setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    window.show();
    const QString huge(10 * 1024 * 1024, QChar(u'字'));
    QApplication::clipboard()->setText(huge);
    TurningThreadWatch watch(QStringLiteral("a paste of 10 MB"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(watch.turns());
    EXPECT_EQ(box->toPlainText().size(), longest);
    EXPECT_EQ(box->toPlainText().left(3), QStringLiteral("a字字"));
    auto *told = window.findChild<QMessageBox *>(QStringLiteral("pasteCut"));
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->isVisible());
    EXPECT_EQ(told->text(), PasteCutText(huge.size(), longest, longest - 1));
    told->close();
    // a paste that fits goes in whole, without a word
    box->setPlainText(QString());
    QApplication::clipboard()->setText(QStringLiteral("一行"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("一行"));
    EXPECT_TRUE(watch.turns());
    for (QMessageBox *m : window.findChildren<QMessageBox *>())
        EXPECT_FALSE(m->isVisible()) << m->text().toStdString();
    QApplication::clipboard()->clear();
}

TEST(MemoBoxes, APasteLongerThanTheBoxHoldsIsCutToItAndTold)
{
    PasteTenMegabytes<MemoBox>(kMemoBoxLongest);
    PasteTenMegabytes<PlainMemoBox>(kMemoBoxLongest);
    PasteTenMegabytes<PlainMemoBox>(500);
}

TEST(MemoBoxes, TakeOnlyPlainTextFromAPasteAndNothingFromASourceWithout)
{
    PasteEachSource<MemoBox>(false);
    PasteEachSource<PlainMemoBox>(false);
}

TEST(MemoBoxes, AReadOnlyBoxTakesNothing)
{
    PasteEachSource<MemoBox>(true);
    PasteEachSource<PlainMemoBox>(true);
}

// A paste that brings nothing although its source offers a text (the
// program that copied it offered an empty one, or did not answer in time:
// a large copy from a slow program comes back empty) is told, in a message
// that does not wait; a source offering no text at all says nothing.
template <class Box> void PasteOfNothing()
{
    for (bool offersText : {true, false}) {
        SCOPED_TRACE(offersText ? "a source offering an empty text" : "a source without formats");
        QWidget window;
        auto *box = new Box(&window);
        box->setPlainText(QStringLiteral("ab"));
        box->moveCursor(QTextCursor::End);
        window.show();
        auto *source = new QMimeData;
        if (offersText)
            source->setText(QString());
        QApplication::clipboard()->setMimeData(source);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), QStringLiteral("ab"));
        auto *told = window.findChild<QMessageBox *>(QStringLiteral("pasteUnread"));
        EXPECT_EQ(told && told->isVisible(), offersText);
        if (told) {
            EXPECT_EQ(told->text(), PasteUnreadText());
        }
        QApplication::clipboard()->clear();
    }
}

TEST(MemoBoxes, APasteThatBringsNothingFromASourceOfferingTextIsTold)
{
    PasteOfNothing<MemoBox>();
    PasteOfNothing<PlainMemoBox>();
}

TEST(MemoBoxes, PlainTextToInsertReadsOnlyText)
{
    EXPECT_EQ(PlainTextToInsert(nullptr), QString());
    for (const SourceCase &c : SourceCases()) {
        std::unique_ptr<QMimeData> source(c.make());
        EXPECT_EQ(QStringLiteral("ab") + PlainTextToInsert(source.get()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  c.pasted)
            << c.what;
    }
}

} // namespace
