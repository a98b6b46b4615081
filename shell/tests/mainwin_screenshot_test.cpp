/*
 * Opens the main window at 1366×768 as an administrator with SMS on, a plain welcome label and a
 * sample house grid registered for the house-list command, then saves two pictures under the build
 * folder's screenshots directory. The first is taken after the start-up load has finished and the
 * ribbon button has opened the grid as a second tab. The second is taken with the welcome tab
 * brought forward. The window registry, the published operator and the login flag are shared
 * state, so they are reset at the end.
 */
#include "core/auth/operator.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/ribbon.h"
#include "shell/main/windowregistry.h"
#include "testsupport/tempprogramdir.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A list window as the lists of later subsystems look: a grid of houses.
QWidget *SampleHouseList(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    auto *grid = new QTableWidget(6, 6, w);
    grid->setHorizontalHeaderLabels({"门牌号", "业主姓名", "联系电话", "面积", "物业状态", "押金余额"});
    // Six rows of six cells, one per header label; the loops below use the fixed count 6 for both
    // rows and columns, so the table, the labels and the grid's size must stay equal.
    const char *rows[][6] = {
        {"1-1-101", "王建国", "13800001111", "89.50", "已入住", "500.00"},
        {"1-1-102", "李秀英", "13800002222", "120.00", "已入住", "0.00"},
        {"1-2-201", "张伟", "13900003333", "96.30", "装修中", "1000.00"},
        {"2-1-101", "刘芳", "13700004444", "75.00", "空置", "0.00"},
        {"2-1-302", "陈明", "13600005555", "142.80", "已入住", "300.00"},
        {"3-2-501", "杨丽", "13500006666", "88.00", "已入住", "0.00"},
    };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            grid->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    // Letting the last column stretch makes the grid fill the page's width in the screenshot.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setAlternatingRowColors(true);
    layout->addWidget(grid);
    return w;
}

TEST(MainWindowScreenshot, RibbonChildTabAndStatusBar)
{
    TempProgramDir dir;
    ResetWindowRegistry();
    OperatorInfo op;
    op.name = QStringLiteral("管理员");
    op.administrator = true;
    PublishOperator(op);
    SystemSettings s;
    s.smsEnabled = true;
    ReplaceSettings(s);
    // This label is what the welcome tab shows; with it open, clicking the list gives the two tabs
    // checked below.
    Extensions().createWelcomePage = [](QWidget *p) {
        auto *w = new QLabel(QStringLiteral("欢迎使用物业收费管理系统"), p);
        w->setAlignment(Qt::AlignCenter);
        return w;
    };
    RegisterChildWindow(QStringLiteral("B_B_HouseList"), SampleHouseList);

    TFrm_Main main;
    main.services().loadSystemSettings = [] { return true; };
    main.services().loadReceiptDefaults = {};
    // A fixed date keeps the status bar's date text, and so each screenshot, the same from run to
    // run.
    main.services().today = [] { return QDate(2023, 1, 22); };
    main.resize(1366, 768);
    bool loaded = false;
    QObject::connect(&main, &TFrm_Main::startupLoadFinished, [&] { loaded = true; });
    main.show();
    // QTRY_VERIFY spins the event loop until the start-up load has signalled its end, or until it
    // times out.
    QTRY_VERIFY(loaded);
    QToolButton *b = main.ribbon()->button(QStringLiteral("B_B_HouseList"));
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(main.tabStrip()->count(), 2);
    // The short wait lets the new child window lay itself out and paint before the grab.
    QTest::qWait(50);

    const QString out = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(out);
    const QImage image = main.grab().toImage();
    ASSERT_TRUE(image.save(out + QStringLiteral("/mainwindow.png")));
    // The grab covers the whole window, not only the visible part of the area.
    EXPECT_EQ(image.width(), main.width());

    // The welcome page in front: a page without a close button on its tab.
    main.tabStrip()->setCurrentIndex(0);
    // Index 0 is the welcome page, whose tab carries no close button.
    EXPECT_EQ(main.tabStrip()->tabButton(0, QTabBar::RightSide), nullptr);
    QTest::qWait(50);
    ASSERT_TRUE(main.grab().save(out + QStringLiteral("/mainwindow_welcome.png")));
    // Resetting the shared state stops it from leaking into later tests in the same process.
    ResetWindowRegistry();
    PublishOperator({});
    gLoggedIn = false;
}

} // namespace
