// The house receipt history as the receipt entry opens it: 收据开单 from the
// main window, a house picked, 业主历史收据.
#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "reports/ui/frm_clt_historysalequery1.h"
#include "reports/ui/salelines.h"
#include "salewindowfixture.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/windowsizing.h"
#include "shell/window/pagerbar.h"

#include "ui_TFrm_Clt_HistorySaleQuery1.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Adds a helper that reaches the receipt entry window with a house already chosen.
class SaleHistoryWindow : public SaleWindowTest {
protected:
    // Opens receipt entry with the B_Y_NewShd command and opens the house lookup with the Down
    // key. It types the text, waits for exactly one match and picks it with Return. Returns
    // nullptr if any wait fails.
    TFrm_SS_SaleInfo1 *EntryWithHouse(const QString &typed)
    {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_SS_SaleInfo1 *f = nullptr;
        // If several subwindows hold a TFrm_AA_ModalAdd1, the last one in the list is used.
        for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
            if (auto *w = qobject_cast<TFrm_AA_ModalAdd1 *>(sub->widget()))
                f = w->Frame;
        if (!f || !boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }))
            return nullptr;
        auto *box = f->findChild<PopupEditBox *>(QStringLiteral("Box_House"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        TFrm_AA_TwoQuery *two = f->twoColumnLookup();
        if (!boxes.waitUntil([two] { return !two->isLoading(); }))
            return nullptr;
        auto *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, typed);
        // Waiting for a single row makes sure Return picks the intended house and not the first of
        // several matches.
        if (!boxes.waitUntil([two] { return !two->isLoading() && two->FDM_Pop.rowCount() == 1; }))
            return nullptr;
        QTest::keyClick(search, Qt::Key_Return);
        return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }) ? f : nullptr;
    }
};

TEST_F(SaleHistoryWindow, ShowsEveryReceiptOfTheHousePageByPage)
{
    // Three quarters of 1401 × 900 is 1050.75 × 675, which the expected window size of 1050 × 675
    // reflects.
    gMainClientWidth = 1401; // three quarters: 1050 x 675
    gMainClientHeight = 900;
    TFrm_SS_SaleInfo1 *f = EntryWithHouse(QStringLiteral("2-03"));
    ASSERT_NE(f, nullptr);
    struct Seen {
        QString caption;
        QSize size;
        QList<qint64> page1, page2;
        QStringList panels1, panels2;
        QString buttons1, buttons2;
        QColor voidBack, voidAmount, validAmount;
        int lines = 0;
        qint64 linesOf = 0;
        bool hidden = false, menuHasNoExport = false;
        QSize minimum;
    } seen;
    int doubleClicks = 0;
    // Runs while the history dialog is modal: it records what it sees into seen, pages forward,
    // then closes the dialog with SpBtClose so the click below can return.
    auto watch = WhenModalOpens<TFrm_Clt_HistorySaleQuery1>([&](TFrm_Clt_HistorySaleQuery1 *h) {
        EXPECT_TRUE(Settle(h));
        EXPECT_TRUE(boxes.waitUntil([h] { return !h->lines().isLoading(); }));
        seen.caption = h->windowTitle();
        seen.size = h->size();
        seen.page1 = SaleIds(h->FDM_Master1);
        PagerBar *bar = h->form()->StatusBar1;
        seen.panels1 = Panels(bar);
        seen.buttons1 = Buttons(bar);
        seen.lines = h->FDM_Detail1.rowCount();
        seen.linesOf = h->CurrentSaleId();
        // Both the delete button and the print button must be invisible in this window.
        seen.hidden = !h->form()->SpBtDelete->isVisible() && !h->form()->SpeedButton19->isVisible();
        seen.menuHasNoExport = h->action("N8") && !h->action("N8")->isVisible() && h->action("N9");
        // the fifth newest is void (every fifth of the house)
        DataGrid *g = h->form()->cxGrid1;
        seen.voidBack = Role(g, 0, "billcode", Qt::BackgroundRole).value<QBrush>().color();
        seen.voidAmount = Role(g, 0, "totalamt", Qt::ForegroundRole).value<QBrush>().color();
        seen.validAmount = Role(g, 1, "totalamt", Qt::ForegroundRole).value<QBrush>().color();
        const int before = h->list().rows().rowCount();
        emit g->rowDoubleClicked(1);
        // A double-click must neither raise a message box nor change the row count; each of these
        // adds one to the total.
        doubleClicks = boxes.texts().size() + (h->list().rows().rowCount() != before);
        SaveScreenshot(h, QStringLiteral("reports-house-history.png"));
        QTest::mouseClick(bar->button(PageAction::Next), Qt::LeftButton);
        EXPECT_TRUE(Settle(h));
        seen.page2 = SaleIds(h->FDM_Master1);
        seen.panels2 = Panels(bar);
        seen.buttons2 = Buttons(bar);
        // Asking for 400 × 300 is held at the window's minimum size, which is expected to be 835 ×
        // 500.
        h->resize(400, 300);
        seen.minimum = h->size();
        QTest::mouseClick(h->form()->SpBtClose, Qt::LeftButton);
    });
    // Clears the boxes so that only messages raised while the history window is open are counted.
    boxes.clear();
    QTest::mouseClick(f->findChild<QToolButton *>(QStringLiteral("SpdBillCnt")), Qt::LeftButton);
    EXPECT_EQ(seen.caption, QStringLiteral("2-0301历史收据"));
    EXPECT_EQ(seen.size, QSize(1050, 675));
    // The history is reversed to newest first. At 30 a page, the 35 receipts fill page 1 with 30
    // and page 2 with 5.
    QList<qint64> newest = history;
    std::reverse(newest.begin(), newest.end());
    EXPECT_EQ(seen.page1, newest.mid(0, 30));
    EXPECT_EQ(seen.page2, newest.mid(30));
    EXPECT_EQ(seen.panels1, QStringList({"总记录：35", "总页数：2", "当前页：1"}));
    EXPECT_EQ(seen.panels2, QStringList({"总记录：35", "总页数：2", "当前页：2"}));
    // The digits cover 首页 上一页 下一页 尾页 全部: on the first page only forward moves are enabled, and on
    // the last page only backward moves and 全部.
    EXPECT_EQ(seen.buttons1, "00111");
    EXPECT_EQ(seen.buttons2, "11001");
    // The lines shown belong to the focused first row, which is the newest receipt; it has one
    // line.
    EXPECT_EQ(seen.linesOf, newest.first());
    EXPECT_EQ(seen.lines, 1);
    EXPECT_TRUE(seen.hidden);
    EXPECT_TRUE(seen.menuHasNoExport);
    EXPECT_EQ(seen.voidBack, QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(seen.voidAmount, QColor(Qt::white)); // not red here
    EXPECT_EQ(seen.validAmount, QColor(Qt::white));
    EXPECT_EQ(doubleClicks, 0);
    EXPECT_EQ(seen.minimum, QSize(835, 500));
}

} // namespace
