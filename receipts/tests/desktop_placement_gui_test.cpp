// 打印配置 and the style designer on a real 1366×768 desktop under a window
// manager: each opens whole inside the screen's available area, 打印配置 at
// three quarters of the main window's client area and movable by its title
// bar, the designer with the bottom of its field list and of its 提醒 panel
// on the screen.
#include "entryhost.h"

#include "receipts/printtemplates.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/designer/reportdesigner.h"
#include "receipts/ui/styles/frm_pr_printcfglist.h"
#include "shell/main/windowplacement.h"
#include "shell/main/windowsizing.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a widget really is on the screen.
QRect RealRect(const QWidget *w)
{
    return QRect(RealScreenRect(w->window()).topLeft() + w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// 打印配置 opened from the main window, maximised as the program opens it.
TEST(PlacementOnADesktop, PrintStylesOpenWholeOnTheScreenAtThreeQuartersOfTheMainWindow)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    InstallWindowPlacement();
    FixtureDb fx;
    QString error;
    ASSERT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
    OperatorInfo op;
    op.id = 2;
    op.name = QStringLiteral("收款员");
    op.rights = QStringLiteral("0101802");
    PublishOperator(op);
    ResetWindowRegistry();
    RegisterReceiptWindows();
    {
        TFrm_Main main;
        main.services().loadSystemSettings = [] { return true; };
        main.services().loadReceiptDefaults = {};
        main.showMaximized();
        ASSERT_TRUE(WaitUntilFramed(&main));
        ASSERT_TRUE(WaitFor([&] { return RealFrameRect(&main).height() > ScreenArea().height() - 40; }, kDesktopWaitMs));

        bool ran = false;
        auto watch = WhenModalOpens<TFrm_PR_PrintCfgList>([&](TFrm_PR_PrintCfgList *w) {
            ran = true;
            ASSERT_TRUE(WaitUntilFramed(w));
            const QRect frame = RealFrameRect(w);
            const QRect client = RealScreenRect(w);
            EXPECT_TRUE(ScreenArea().contains(frame)) << Describe(frame).toStdString();
            EXPECT_EQ(client.size(),
                      QSize(std::max(gMainClientWidth / 4 * 3, 835), std::max(gMainClientHeight / 4 * 3, 500)))
                << "main client " << gMainClientWidth << "x" << gMainClientHeight;
            // moved by its title bar
            const QPoint title((frame.left() + frame.right()) / 2, (frame.top() + client.top()) / 2);
            ASSERT_TRUE(RealDrag(title, title + QPoint(-40, 30)));
            EXPECT_TRUE(WaitFor([&] { return RealScreenRect(w).topLeft() == client.topLeft() + QPoint(-40, 30); }, kDesktopWaitMs))
                << "after the drag at " << Describe(RealScreenRect(w)).toStdString();
            w->close();
        });
        main.RunCommand(QStringLiteral("B_T_Dypz"));
        EXPECT_TRUE(ran);
    }
    ResetWindowRegistry();
    PublishOperator({});
}

TEST(PlacementOnADesktop, TheDesignerFitsTheScreenWithItsFieldListAndRemindersInView)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    InstallWindowPlacement();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ss_sample_receipt.fr3"));
    ASSERT_TRUE(QFile::copy(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3")), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ReportDesigner d(path, fixtures::emptySources());
    d.show();
    ASSERT_TRUE(WaitUntilFramed(&d));
    const QRect area = ScreenArea();
    const QRect frame = RealFrameRect(&d);
    EXPECT_TRUE(area.contains(frame)) << Describe(frame).toStdString();
    for (const QWidget *part : {static_cast<const QWidget *>(d.fieldTree()), static_cast<const QWidget *>(d.warningList())})
        EXPECT_TRUE(area.contains(RealRect(part))) << part->objectName().toStdString() << " at "
                                                   << Describe(RealRect(part)).toStdString();
}

} // namespace
