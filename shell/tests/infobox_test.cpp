#include "core/util/infobox.h"
#include "shell/dialogs/infobox.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Inspects the open box, saves its picture and presses OK.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

void PressOkWhenShown(BoxSeen &seen, const QString &png)
{
    QTimer::singleShot(0, [&seen, png] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        if (!png.isEmpty())
            box->grab().save(png);
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

TEST(InfoBoxWidget, ModalBoxWithTitleIconAndOk)
{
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
    ShowInfoBox(QString());
    EXPECT_EQ(empty.title, QStringLiteral("提示"));
    EXPECT_EQ(empty.text, QString());
    SetInfoBoxHandler({});
}
