// Hostile text typed into the search box of every list window the main window
// opens: the search runs or is refused with a message, no statement fails
// unreported (nothing new in the error log), no row of the database changes,
// and the box still holds the text as typed.
#include "testsupport/hostiletext.h"
#include "programwindow.h"

#include "shell/main/frm_main.h"

#include <QLineEdit>
#include <QTest>

namespace {

class HostileSearch : public ProgramWindowTest {};

TEST_F(HostileSearch, EverySearchBoxTakesEveryText)
{
    const QMap<QString, QStringList> before = allRows();
    int windows = 0, tried = 0;
    for (const MainCommand &command : MainCommands()) {
        if (command.kind != CommandKind::ChildWindow)
            continue;
        SCOPED_TRACE(command.caption.toStdString());
        QStringList messages;
        QWidget *window = openChild(command.name, &messages);
        if (!window)
            continue; // not part of this build: the wiring test names it
        const QList<QLineEdit *> boxes = window->findChildren<QLineEdit *>(QStringLiteral("Edit1"));
        if (boxes.isEmpty()) {
            closeChildren();
            continue;
        }
        ++windows;
        QLineEdit *box = boxes.first();
        for (const HostileText &h : HostileTexts()) {
            SCOPED_TRACE(h.what);
            box->setFocus();
            box->setText(h.text);
            const QStringList shown = answerer_->run([&] { QTest::keyClick(box, Qt::Key_Return); });
            ASSERT_TRUE(WaitFor([&] { return window->isEnabled(); }));
            ++tried;
            if (h.text.size() <= box->maxLength()) {
                EXPECT_EQ(box->text(), h.text);
            }
            EXPECT_EQ(newErrorLogEntries().join(u'\n').toStdString(), "") << shown.join(u'\n').toStdString();
        }
        if (windows == 1)
            screenshot(main(), QStringLiteral("hostile-search"));
        closeChildren();
    }
    EXPECT_GT(windows, 3);
    EXPECT_EQ(allRows(), before);
    RecordProperty("texts_tried", tried);
}

} // namespace
