// The house editor on a real 1366×768 desktop under openbox: at its first
// size the page 固定收费项目 shows every column, 说明 (what tells two parking
// spaces or two meters apart) whole in the grid's view without scrolling, the
// whole window inside the screen's available area; enlarged, the grid grows
// with it.
#include "houseeditorfixture.h"

#include "testsupport/realdesktop.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>

namespace {

class HouseEditorOnADesktop : public HouseEditorTest {};

TEST_F(HouseEditorOnADesktop, ChargeItemsShowTheirRemarkAtTheFirstSizeAndTheGridGrowsWithTheWindow)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    // two parking spaces and two meters, told apart by 说明
    SqlConnection db = fx.data();
    db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag) values"
                           "(13,'S04','停车费',100,0,1)"));
    db.exec(QStringLiteral(
        "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
        "qty,price,amt,remark,sf_smsqty) values"
        "(3,1,13,'2024-01-01','2024-06-30',0,0,1,100,0,'东区车位 A-12',0),"
        "(4,1,13,'2024-01-01','2024-06-30',0,0,1,100,0,'西区车位 B-07',0),"
        "(5,1,11,'2024-01-01',null,1000,0,1,3.2,0,'新装水表',0)"));
    db.exec(QStringLiteral("update aa_housechargeitem set remark='厨房水表' where housechargeitemid=2"));

    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    ASSERT_TRUE(WaitUntilFramed(&e));
    auto *f = e.form();
    f->PageControl1->setCurrentWidget(f->TabSheet2);
    DataGrid *g = f->cxGrid2;
    ASSERT_TRUE(WaitFor([&] { return g->dataRowCount() == 5; }));
    QApplication::processEvents();

    // 说明 whole in the view, nothing to scroll
    const int remark = g->columnOfField(QStringLiteral("remark"));
    ASSERT_GE(remark, 0);
    const int left = g->header()->sectionViewportPosition(remark);
    const int right = left + g->header()->sectionSize(remark);
    EXPECT_GE(left, 0);
    EXPECT_LE(right, g->viewport()->width()) << "说明 ends at " << right << ", the view is " << g->viewport()->width()
                                            << " wide";
    EXPECT_FALSE(g->horizontalScrollBar()->isVisible() && g->horizontalScrollBar()->maximum() > 0);
    QStringList remarks;
    for (int row = 0; row < g->model()->rowCount(); ++row)
        remarks << g->model()->index(row, remark).data().toString();
    EXPECT_TRUE(remarks.contains(QStringLiteral("东区车位 A-12")) && remarks.contains(QStringLiteral("西区车位 B-07")))
        << remarks.join(u'|').toStdString();

    // the whole window inside the available area
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = RealFrameRect(&e);
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    const QString shots = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(SaveScreen(shots + QStringLiteral("/house-editor-charge-items-first-size-openbox.png")));

    // enlarged, the grid grows; its smallest size is the old fixed one
    EXPECT_LT(e.minimumWidth(), e.width());
    EXPECT_FALSE(e.minimumSize() == e.maximumSize());
    const int gridWidth = g->width(), gridHeight = g->height();
    e.resize(e.width(), e.height() + 120);
    ASSERT_TRUE(WaitFor([&] { return g->height() >= gridHeight + 100; }, kDesktopWaitMs)) << g->height();
    e.resize(e.minimumSize());
    ASSERT_TRUE(WaitFor([&] { return g->width() < gridWidth; }, kDesktopWaitMs)) << g->width();
    e.reject();
}

} // namespace
