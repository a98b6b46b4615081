// A row's history through the windows the office uses: 截止日期 or 单价 set
// by hand in 业主资料, the newest receipt deleted in 单据查询 and the keys
// refreshed (工具 → 刷新主键值) before the next receipt of 收据开单; an old
// receipt rewritten in 修改单据 after the clerk's date. What the clerk sees
// after each: the line the house pick proposes (the entry's grid) and the row
// as 业主资料 shows it (its 固定收费项目 grid).
#include "receiptentry_fixture.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "receipts/testing/entrysteps.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "reports/ui/frm_ss_salequery1.h"
#include "reports/ui/reportwindows.h"
#include "shell/main/commandtable.h"
#include "shell/main/ribbon.h"
#include "shell/dialogs/nullabledateedit.h"

#include "ui_TFrm_AA_HouseEdit1.h"
#include "ui_TFrm_SS_SaleQuery1.h"

#include <QDoubleSpinBox>
#include <QToolButton>

#include <ostream>
#include <string>

namespace {

// 5-0101 holds one parking space (row 11), paid to 2023-12-31 at 100.00 a month.
constexpr qlonglong kHouse = 9, kSpace = 11;
const QString kHouseCode = QStringLiteral("5-0101");

class RowHistoryWindows : public ReceiptEntry {
protected:
    RowHistoryWindows()
    {
        // 收据开单 and 修改单据, 单据查询 with its 删除, 业主资料
        publishClerk(QStringLiteral("0101002-0101003-0101004-0101007-0101202-0101205-0100803-0100804"), true);
        RegisterReportWindows();
        item(4, QStringLiteral("停车费"), ChargeKind::Periodic, 1, 100);
        house(kHouse, kHouseCode, QStringLiteral("孙大伟"), 90);
        stateRow(kSpace, kHouse, 4, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 100);
    }

    // The cells of `fields` of line `row` as `grid` shows them, joined by "|".
    static QString shown(DataGrid *grid, int row, const QStringList &fields)
    {
        QStringList cells;
        for (const QString &field : fields) {
            const int col = grid->columnOfField(field);
            cells << (col < 0 ? QStringLiteral("<no %1>").arg(field)
                              : grid->gridModel()->indexOfSourceRow(row, col).data().toString());
        }
        return cells.join(u'|');
    }
    // The lines of the entry's grid: 起始日期|截止日期|数量|单价|金额.
    QStringList shownLines(TFrm_SS_SaleInfo1 *f)
    {
        auto *grid = child<DataGrid>(f, "cxGrid2");
        QStringList out;
        for (int r = 0; r < f->FDM_Detail1.rowCount(); ++r)
            out << shown(grid, r, {QStringLiteral("startdate"), QStringLiteral("enddate"), QStringLiteral("qty"),
                                   QStringLiteral("price"), QStringLiteral("amt")});
        return out;
    }
    // What the house pick of 收据开单 proposes for 5-0101, as its grid shows it.
    QStringList proposed(TFrm_SS_SaleInfo1 *f)
    {
        pickHouse(f, kHouseCode);
        EXPECT_TRUE(idle(f));
        return shownLines(f);
    }
    // Picks 5-0101 in 收据开单, lets `change` type into the proposed line,
    // presses 保存 and answers the new receipt's key.
    qint64 saveNext(TFrm_SS_SaleInfo1 *f, const std::function<void()> &change = {})
    {
        pickHouse(f, kHouseCode);
        EXPECT_TRUE(idle(f));
        if (change)
            change();
        const qint64 before = newest();
        const QStringList said = pressSave(f);
        EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        const qint64 saved = newest();
        EXPECT_NE(saved, before) << "保存 saved nothing";
        return saved;
    }
    qint64 newest() { return one(QStringLiteral("select ifnull(max(saleid),0) from ss_sale")).toLongLong(); }

    // 业主资料 of 5-0101 opened as the house list opens it (its loads done).
    struct HouseEditor {
        MemTable houses;
        DataGrid list;
        TFrm_AA_HouseEdit1 e;
    };
    std::unique_ptr<HouseEditor> openHouseEditor()
    {
        auto h = std::make_unique<HouseEditor>();
        OpenQueryToMemTable(h->houses, kQueryAll, gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"), 1,
                            QStringLiteral("a.houseid=?"), {kHouse});
        h->list.setMemTable(&h->houses);
        h->list.setColumns({MakeGridColumn(QStringLiteral("tablecode"), QStringLiteral("门牌号"), 80)});
        h->list.setCurrentSourceRow(0);
        h->e.OpenMode = 1;
        h->e.setListView(&h->houses, &h->list);
        h->e.show();
        TFrm_AA_HouseEdit1 &e = h->e;
        EXPECT_TRUE(boxes.waitUntil([&e] { return !e.isBusy() && e.FDM_Detail1.rowCount() == 1; }))
            << "业主资料 did not load the house's row";
        e.form()->PageControl1->setCurrentWidget(e.form()->TabSheet2); // 固定收费项目
        return h;
    }
    // The space's row as 固定收费项目 shows it: 截止日期|数量|单价.
    QString rowInEditor()
    {
        const std::unique_ptr<HouseEditor> h = openHouseEditor();
        const int row = h->e.FDM_Detail1.findRow({QStringLiteral("housechargeitemid")}, {kSpace});
        if (row < 0)
            return QStringLiteral("<no row>");
        return shown(h->e.form()->cxGrid2, row, {QStringLiteral("enddate"), QStringLiteral("qty"), QStringLiteral("price")});
    }
    // In 业主资料 the clerk types `typed` into the space's cell of `field`
    // (截止日期 or 单价) and presses 保存退出.
    void setInEditor(const char *field, const QString &typed)
    {
        const std::unique_ptr<HouseEditor> h = openHouseEditor();
        TFrm_AA_HouseEdit1 &e = h->e;
        const int row = e.FDM_Detail1.findRow({QStringLiteral("housechargeitemid")}, {kSpace});
        ASSERT_GE(row, 0);
        DataGrid *items = e.form()->cxGrid2;
        if (QByteArrayView(field) == "enddate") {
            auto *editor = openCell<NullableDateEdit>(items, e.FDM_Detail1, row, field);
            ASSERT_NE(editor, nullptr);
            QTest::keyClick(editor, Qt::Key_Delete);
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            auto *editor = openCell<QDoubleSpinBox>(items, e.FDM_Detail1, row, field);
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        items->commitOpenEditor(); // Enter opened the next cell's editor
        boxes.texts().clear();
        QTest::mouseClick(e.form()->BitBtn2, Qt::LeftButton); // 保存退出
        ASSERT_TRUE(boxes.waitUntil([&e] { return !e.isBusy(); }));
        ASSERT_TRUE(e.Saved) << boxes.texts().join(u'|').toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    }
    // The clerk clicks the ribbon's button of command `name` (on its page).
    void clickRibbon(const QString &name)
    {
        QToolButton *b = main.ribbon()->button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        main.ribbon()->setCurrentPage(RibbonPages().indexOf(FindCommand(name)->page));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // 单据查询 (opened on today's receipts): the clerk clicks the receipt's
    // row, presses 删除 and answers the question with 是.
    void deleteInQuery(qint64 saleId)
    {
        ASSERT_NO_FATAL_FAILURE(clickRibbon(QStringLiteral("B_Y_BillCx")));
        TFrm_SS_SaleQuery1 *w = nullptr;
        for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
            if (auto *q = qobject_cast<TFrm_SS_SaleQuery1 *>(sub->widget()))
                w = q;
        ASSERT_NE(w, nullptr) << "单据查询 did not open: " << boxes.texts().join(u'|').toStdString();
        const auto settled = [w] { return !w->isBusy() && !w->list().isLoading(); };
        ASSERT_TRUE(boxes.waitUntil(settled));
        const int row = w->FDM_Master1.findRow({QStringLiteral("saleid")}, {saleId});
        ASSERT_GE(row, 0) << "the receipt is not listed";
        DataGrid *g = w->form()->cxGrid1;
        g->setAllTicked(false);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualRect(g->gridModel()->indexOfSourceRow(row, 1)).center());
        ASSERT_TRUE(boxes.waitUntil(settled));
        ASSERT_EQ(w->list().currentKey().toLongLong(), saleId);
        boxes.clear();
        QTest::mouseClick(w->form()->SpBtDelete, Qt::LeftButton);
        ASSERT_TRUE(boxes.waitUntil([&] {
            return settled() && w->FDM_Master1.findRow({QStringLiteral("saleid")}, {saleId}) < 0;
        })) << "the receipt stayed listed: " << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
        EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where saleid=?"), {saleId}).toInt(), 0);
        w->parentWidget()->close();
    }
    // 工具 → 刷新主键值 (the program's own refresh, on the main window's
    // worker); waits for its answer.
    void refreshKeys()
    {
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(clickRibbon(QStringLiteral("B_T_Sxzjz")));
        ASSERT_TRUE(boxes.waitUntil([&] { return !boxes.texts().isEmpty() && main.runningWorkers() == 0; }))
            << "刷新主键值 gave no answer";
        ASSERT_EQ(boxes.texts(), QStringList{QStringLiteral("刷新成功！")});
    }
    // The key of a receipt's (only) line.
    qint64 lineOf(qint64 saleId)
    {
        return one(QStringLiteral("select saledetailid from ss_saledetail where saleid=?"), {saleId}).toLongLong();
    }
};

// What the clerk sets by hand in 业主资料, and when the newest receipt is
// deleted: before that or after it.
struct HandChangeCase {
    const char *name;
    const char *field; // enddate (截止日期) or price (单价)
    const char *typed;
    bool deleteFirst;
    const char *priceOnLine; // typed into the new line's 单价 ("" none)
    QString next;            // the house pick after all that
    QString rowAfter;        // the row in 业主资料 after its receipt
    QString nextAfter;       // and the pick after that
};

// A table's case shows as its name (in the test's name and its printout).
template <class Case>
    requires requires(const Case &c) { c.name; }
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}
// Each case starts in 收据开单 with January's receipt saved.
template <class Case> class RowHistoryCases : public RowHistoryWindows, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        f = newReceipt();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(proposed(f), QStringList{"2024-01-01|2024-01-31|1|100|100.00"});
        january = saveNext(f);
    }
    TFrm_SS_SaleInfo1 *f = nullptr;
    qint64 january = 0;
};

using HandChangeThenKeysRefreshed = RowHistoryCases<HandChangeCase>;

} // namespace

// The clerk sets the space's 截止日期 (or 单价) by hand in 业主资料; the
// newest receipt is deleted in 单据查询, before the change or after it; 工具
// → 刷新主键值 gives the deleted lines' keys back to the next receipt. That
// receipt is still made after the clerk's change: the house pick goes on
// from the clerk's date, the receipt moves the row on (with the price it
// carries), and the next pick goes on from there.
TEST_P(HandChangeThenKeysRefreshed, TheNextReceiptIsMadeAfterTheClerksChange)
{
    const HandChangeCase &c = GetParam();
    ASSERT_EQ(proposed(f), QStringList{"2024-02-01|2024-02-29|1|100|100.00"});
    const qint64 february = saveNext(f);
    const qint64 februaryLine = lineOf(february);

    if (c.deleteFirst) {
        ASSERT_NO_FATAL_FAILURE(deleteInQuery(february));
    }
    ASSERT_NO_FATAL_FAILURE(setInEditor(c.field, QString::fromLatin1(c.typed)));
    if (!c.deleteFirst) {
        ASSERT_NO_FATAL_FAILURE(deleteInQuery(february));
    }
    ASSERT_NO_FATAL_FAILURE(refreshKeys());

    ASSERT_EQ(proposed(f), QStringList{c.next});
    const qint64 next = saveNext(f, [&] {
        if (*c.priceOnLine)
            TypeReceiptCell(f, 0, QStringLiteral("price"), QString::fromLatin1(c.priceOnLine));
    });
    ASSERT_EQ(lineOf(next), februaryLine) << "the refresh gave the deleted line's key back to the new one";
    EXPECT_EQ(rowInEditor(), c.rowAfter);
    EXPECT_EQ(proposed(f), QStringList{c.nextAfter});
}

INSTANTIATE_TEST_SUITE_P(
    RowHistoryWindows, HandChangeThenKeysRefreshed,
    ::testing::Values(
        HandChangeCase{"DateThenDelete", "enddate", "2024-03-31", false, "",
                       "2024-04-01|2024-04-30|1|100|100.00", "2024-04-30|1|100",
                       "2024-05-01|2024-05-31|1|100|100.00"},
        HandChangeCase{"DeleteThenDate", "enddate", "2024-02-29", true, "", "2024-03-01|2024-03-31|1|100|100.00",
                       "2024-03-31|1|100", "2024-04-01|2024-04-30|1|100|100.00"},
        HandChangeCase{"PriceThenDelete", "price", "120", false, "130", "2024-02-01|2024-02-29|1|120|120.00",
                       "2024-02-29|1|130", "2024-03-01|2024-03-31|1|130|130.00"},
        HandChangeCase{"DeleteThenPrice", "price", "120", true, "130", "2024-02-01|2024-02-29|1|120|120.00",
                       "2024-02-29|1|130", "2024-03-01|2024-03-31|1|130|130.00"}),
    CaseName<HandChangeCase>);

namespace {

// The 截止日期 the clerk sets after the January receipt, before 修改单据
// rewrites it to four months (2024-01-01..2024-04-30).
struct RewriteCase {
    const char *name;
    const char *clerksDate;
    QString rowAfter;  // the row in 业主资料 after the rewrite
    QString nextAfter; // the house pick after it
};

using ReceiptRewrittenAfterTheClerksDate = RowHistoryCases<RewriteCase>;

} // namespace

// A receipt for January saved, then the clerk sets the space's 截止日期 in
// 业主资料; 修改单据 rewrites that receipt to pay four months (数量 1 → 4: the
// line now ends 2024-04-30). The rewritten line is written now and meets the
// clerk's date: where its end is past that date it moves the row on from
// there, quantity and all (the next pick starts on 2024-05-01, no month
// charged twice); where the clerk's date already covers it, it is a back
// payment that changes nothing (the row keeps its date, 数量 1 and price, and
// no four-month line is proposed).
TEST_P(ReceiptRewrittenAfterTheClerksDate, TheRewrittenLineMeetsTheClerksDate)
{
    const RewriteCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(setInEditor("enddate", QString::fromLatin1(c.clerksDate)));
    ASSERT_EQ(rowInEditor(), QString::fromLatin1(c.clerksDate) + QStringLiteral("|1|100"));

    {
        TFrm_AA_ModalEdit1 edit;
        edit.SaleId = int(january);
        edit.show();
        ASSERT_NE(edit.Frame, nullptr);
        ASSERT_TRUE(idle(edit.Frame));
        ASSERT_EQ(shownLines(edit.Frame), QStringList{"2024-01-01|2024-01-31|1|100|100.00"});
        TypeReceiptCell(edit.Frame, 0, QStringLiteral("qty"), QStringLiteral("4"));
        EXPECT_EQ(shownLines(edit.Frame), QStringList{"2024-01-01|2024-04-30|4|100|400.00"});
        child<QLineEdit>(edit.Frame, "Box_Department")->setText(QStringLiteral("物业部"));
        boxes.texts().clear();
        QTest::mouseClick(child<QPushButton>(edit.Frame, "BitBtn1"), Qt::LeftButton);
        ASSERT_TRUE(boxes.waitUntil([&] { return !edit.isVisible(); })) << boxes.texts().join(u'|').toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString(); // saved without a word
    }
    EXPECT_EQ(one(QStringLiteral("select enddate||'|'||qty||'|'||amt from ss_saledetail where saleid=?"), {january})
                  .toString(),
              QStringLiteral("2024-04-30|4.0|400.0"));
    EXPECT_EQ(rowInEditor(), c.rowAfter);
    EXPECT_EQ(proposed(f), QStringList{c.nextAfter});
}

INSTANTIATE_TEST_SUITE_P(
    RowHistoryWindows, ReceiptRewrittenAfterTheClerksDate,
    ::testing::Values(RewriteCase{"EndsPastTheClerksDate", "2024-02-29", "2024-04-30|4|100",
                                  "2024-05-01|2024-08-31|4|100|400.00"},
                      RewriteCase{"EndsWithinTheClerksDate", "2024-06-30", "2024-06-30|1|100",
                                  "2024-07-01|2024-07-31|1|100|100.00"}),
    CaseName<RewriteCase>);
