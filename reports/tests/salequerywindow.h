/*
 * Opens the receipt query through the main window's registered command and drives it the way a
 * user would. Every helper that starts a load waits on Settle before it returns, so a test can
 * read the grid, the pager and the database straight away. Failures closes the failed-records
 * dialog by itself and hands back its text.
 */
#pragma once
// The receipt query opened by the main window's command as the program
// registers it, with helpers that drive its tree, search box and ticks.
#include "reports/ui/frm_ss_salequery1.h"
#include "reports/ui/salelines.h"
#include "salewindowfixture.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"

#include "ui_TFrm_SS_SaleQuery1.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

class SaleQueryWindow : public SaleWindowTest {
protected:
    TFrm_SS_SaleQuery1 *Open()
    {
        main.RunCommand(QStringLiteral("B_Y_BillCx"));
        TFrm_SS_SaleQuery1 *w = nullptr;
        // If more than one receipt query is open, the last one in the sub-window list is returned.
        for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
            if (auto *q = qobject_cast<TFrm_SS_SaleQuery1 *>(sub->widget()))
                w = q;
        EXPECT_NE(w, nullptr);
        if (w) {
            // A missing window is returned as null without waiting, and the caller's ASSERT_NE
            // stops the test.
            EXPECT_TRUE(Settle(w));
        }
        return w;
    }
    void ClickNode(TFrm_SS_SaleQuery1 *w, const QString &text)
    {
        QTreeWidget *tree = w->form()->TreeView1;
        const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // The node text must match exactly one item anywhere in the tree. A failed ASSERT here
        // only leaves this helper.
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tree->setCurrentItem(found.first());
        // Setting the current item does not emit itemClicked, so the click is emitted by hand.
        emit tree->itemClicked(found.first(), 0);
        ASSERT_TRUE(Settle(w));
    }
    void Search(TFrm_SS_SaleQuery1 *w, const QString &mode, const QString &text)
    {
        w->form()->ComboBox1->setCurrentText(mode);
        w->form()->Edit1->setText(text);
        QTest::keyClick(w->form()->Edit1, Qt::Key_Return);
        ASSERT_TRUE(Settle(w));
    }
    void Tick(TFrm_SS_SaleQuery1 *w, const QList<int> &rows)
    {
        // All ticks are cleared first, so an empty list leaves no row ticked.
        w->form()->cxGrid1->setAllTicked(false);
        for (int r : rows)
            w->form()->cxGrid1->setTicked(r, true);
    }
    // Runs a command and returns the failed-records text it showed ("" for none).
    QString Failures(TFrm_SS_SaleQuery1 *w, const std::function<void()> &command)
    {
        QString shown;
        // The dialog is rejected at once so the command does not block. If no dialog opens, shown
        // stays "".
        auto watch = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&shown](TFrm_Clt_ShowBillInfo *d) {
            shown = d->text();
            d->reject();
        });
        command();
        EXPECT_TRUE(Settle(w));
        QTest::qWait(30); // a failure dialog comes right after the busy window
        EXPECT_TRUE(Settle(w));
        return shown;
    }
    QList<qint64> LineSaleIds(TFrm_SS_SaleQuery1 *w)
    {
        QList<qint64> ids;
        // An inactive detail table yields an empty list rather than stale rows.
        for (int r = 0; w->FDM_Detail1.isActive() && r < w->FDM_Detail1.rowCount(); ++r)
            ids << w->FDM_Detail1.value(r, u"saleid").toLongLong();
        return ids;
    }
    int State(qint64 saleId) { return db.scalar(QStringLiteral("select billstate from ss_sale where saleid=?"), {saleId}).toInt(); }
    QList<qint64> Newest(QList<qint64> ids)
    {
        // Takes a copy and reverses it, so {1,2,3} becomes {3,2,1}, the grid's newest-first order.
        std::reverse(ids.begin(), ids.end());
        return ids;
    }
};
