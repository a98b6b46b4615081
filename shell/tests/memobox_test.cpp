// The program's multi-line boxes take only plain text from a paste, and a
// source they cannot read (no formats at all: a clipboard whose owner has
// gone; a picture; HTML alone) leaves them as they are. Qt's own boxes end
// the process on the first of these (their insertion reads the first of
// the source's formats without asking whether there is one).
#include "shell/dialogs/memobox.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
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
