// A bare Qt Widgets program for the start-up benchmark: a modal window of a
// title, two fields and two buttons, with no database, settings or
// resources of ours. It says "[startup] login idle" on stderr when the same
// watch as the program's finds it at rest, and waits there to be ended.
#include "app/firstidle.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstIdleWatch watch([] {
        std::fputs("[startup] login idle\n", stderr);
        std::fflush(stderr);
    });
    QDialog window;
    window.setWindowTitle(QStringLiteral("登录"));
    auto *form = new QFormLayout(&window);
    form->addRow(new QLabel(QStringLiteral("物业收费管理系统")));
    form->addRow(QStringLiteral("操作员"), new QLineEdit);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("退出"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    form->addRow(buttons);
    window.exec();
    return 0;
}
