/*
 * Drives the real message boxes behind ShowInfoBox, AskYesNoCancel, AskYesNo and
 * AskYesNoOrWithdraw, and records what each box showed. The boxes are modal and block the caller,
 * so each answer is arranged before the call. PressOkWhenShown queues a zero-delay timer, and
 * WhenModalOpens returns a watch whose value is held in a scope around one call. The last test
 * installs a MessageBoxAnswerer instead, which answers without a box and records the titles and
 * texts.
 */
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/infobox.h"
#include "testsupport/guisupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Inspects the open box, saves its picture and presses OK.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Counts every button of the box, visible or not.
    int buttons = 0;
};

void PressOkWhenShown(BoxSeen &seen, const QString &png)
{
    // The zero-delay timer fires only once the modal box's own event loop is running, so the
    // active modal widget is the box. seen is captured by reference and must outlive the box.
    QTimer::singleShot(0, [&seen, png] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        if (!png.isEmpty())
            box->grab().save(png);
        // Clicking OK closes the box and lets ShowInfoBox return.
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

TEST(InfoBoxWidget, ModalBoxWithTitleIconAndOk)
{
    // Routes ShowInfoBox to the widget box; SetInfoBoxHandler({}) at the end resets the handler to
    // an empty one.
    InstallInfoBox();
    BoxSeen seen;
    PressOkWhenShown(seen, QDir::temp().filePath("propfee_infobox.png"));
    ShowInfoBox(QStringLiteral("数据文件丢失！"));
    EXPECT_EQ(seen.title, QStringLiteral("提示"));
    EXPECT_EQ(seen.text, QStringLiteral("数据文件丢失！"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, 1);

    BoxSeen empty;
    PressOkWhenShown(empty, QString());
    // An empty message still opens a box with the usual title.
    ShowInfoBox(QString());
    EXPECT_EQ(empty.title, QStringLiteral("提示"));
    EXPECT_EQ(empty.text, QString());
    SetInfoBoxHandler({});
}

TEST(AskBoxWidget, YesNoCancelQuestionWithItsTitleIconAndDefault)
{
    ASSERT_FALSE(CurrentQuestionHandler()); // the real box
    BoxSeen seen;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Builds a watcher for one answer; with escape set, it sends Esc instead of clicking which.
    auto press = [&](QMessageBox::StandardButton which, bool escape = false) {
        return WhenModalOpens<QMessageBox>([&seen, &defaultButton, which, escape](QMessageBox *box) {
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = int(box->buttons().size());
            defaultButton = box->standardButton(box->defaultButton());
            // Only the three-button question is saved as a screenshot.
            if (seen.buttons == 3)
                box->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/askyesnocancel.png"));
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(which)->click();
        });
    };
    // The folder must exist before grab().save can write into it.
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    {
        // The watch lives only inside the braces, so each call gets its own answerer.
        auto watch = press(QMessageBox::No);
        EXPECT_EQ(AskYesNoCancel(nullptr, QStringLiteral("当前数据已更改，是否保存？")), QuestionAnswer::No);
    }
    EXPECT_EQ(seen.title, QStringLiteral("询问"));
    EXPECT_EQ(seen.text, QStringLiteral("当前数据已更改，是否保存？"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, 3);
    // Yes is preselected when Cancel is offered; AskYesNo, checked below, preselects No.
    EXPECT_EQ(defaultButton, QMessageBox::Yes);
    {
        auto watch = press(QMessageBox::Yes);
        EXPECT_EQ(AskYesNoCancel(nullptr, QStringLiteral("当前数据已更改，是否保存？")), QuestionAnswer::Yes);
    }
    {
        // Esc, not a click, answers this question, and it gives Cancel.
        auto watch = press(QMessageBox::Cancel, true);
        EXPECT_EQ(AskYesNoCancel(nullptr, QStringLiteral("当前数据已更改，是否保存？")), QuestionAnswer::Cancel);
    }
    {
        auto watch = press(QMessageBox::Yes);
        EXPECT_TRUE(AskYesNo(nullptr, QStringLiteral("是否确定删除？")));
    }
    // seen now describes the AskYesNo box: two buttons, with No as the default.
    EXPECT_EQ(seen.buttons, 2);
    EXPECT_EQ(defaultButton, QMessageBox::No);
}

// A question that Esc or the close box withdraws: two buttons, No
// preselected, and neither key nor close box answers No.
TEST(AskBoxWidget, EscOrTheCloseBoxWithdrawTheQuestion)
{
    ASSERT_FALSE(CurrentQuestionHandler()); // the real box
    const QString question = QStringLiteral("是否换了新表？");
    int visibleButtons = 0;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    enum class How { Yes, No, Esc, Close };
    const auto answer = [&](How how) {
        auto watch = WhenModalOpens<QMessageBox>([&, how](QMessageBox *box) {
            // Counts only the buttons the clerk can see, unlike buttons().size() above.
            visibleButtons = 0;
            for (QAbstractButton *b : box->buttons())
                visibleButtons += b->isVisibleTo(box) ? 1 : 0;
            defaultButton = box->standardButton(box->defaultButton());
            switch (how) {
            case How::Yes: box->button(QMessageBox::Yes)->click(); break;
            case How::No: box->button(QMessageBox::No)->click(); break;
            case How::Esc: QTest::keyClick(box, Qt::Key_Escape); break;
            case How::Close: box->close(); break;
            }
        });
        return AskYesNoOrWithdraw(nullptr, question);
    };
    EXPECT_EQ(answer(How::Yes), QuestionAnswer::Yes);
    EXPECT_EQ(visibleButtons, 2);
    EXPECT_EQ(defaultButton, QMessageBox::No);
    EXPECT_EQ(answer(How::No), QuestionAnswer::No);
    EXPECT_EQ(answer(How::Esc), QuestionAnswer::Cancel);
    EXPECT_EQ(answer(How::Close), QuestionAnswer::Cancel);
}

TEST(AskBoxWidget, AnInstalledHandlerAnswersInsteadOfTheBox)
{
    // The answerer is installed for its lifetime and answers every question with Cancel.
    MessageBoxAnswerer cancel(MessageBoxAnswerer::Answer::Cancel);
    EXPECT_EQ(AskYesNoCancel(nullptr, QStringLiteral("当前数据已更改，是否保存？")), QuestionAnswer::Cancel);
    EXPECT_FALSE(AskYesNo(nullptr, QStringLiteral("是否确定删除？"))); // Cancel is No where there is none
    ShowInfoBox(QStringLiteral("保存成功！"));
    EXPECT_EQ(cancel.texts(), QStringList({QStringLiteral("当前数据已更改，是否保存？"), QStringLiteral("是否确定删除？"),
                                           QStringLiteral("保存成功！")}));
    EXPECT_EQ(cancel.titles(), QStringList({QStringLiteral("询问"), QStringLiteral("询问"), QStringLiteral("提示")}));
    // Records for each question whether Cancel was offered: true for AskYesNoCancel, false for
    // AskYesNo.
    EXPECT_EQ(cancel.questionsWithCancel(), QList<bool>({true, false}));
    // The info box shows up in texts and titles, and separately in infoTexts.
    EXPECT_EQ(cancel.infoTexts(), QStringList{QStringLiteral("保存成功！")});
}
