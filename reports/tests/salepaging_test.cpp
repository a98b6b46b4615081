/*
 * Pages through 61 receipts of one house at 30 a page, driving each load the way the list does.
 * Each step presses a button through PressPageButton and loads with OpenPagedQuery. It then passes
 * the page count to PagerStateAfterLoad, which decides the page shown and the enabled buttons for
 * the next step. The page size is swapped in for the test and restored afterwards.
 */
#include "core/db/memtable.h"
#include "core/settings/systemsettings.h"
#include "reports/salequery.h"
#include "salefixture.h"
#include "shell/window/pager.h"

namespace {

// 61 receipts at 30 a page walked through the page buttons, each load
// counting and reading as the list does and feeding the buttons of the next.
class SalePaging : public SaleTest {
protected:
    SalePaging()
    {
        // The destructor restores these settings so other tests keep their own page size.
        saved = CurrentSettings();
        SystemSettings s = saved;
        s.pageSize = 30;
        ReplaceSettings(s);
        const qint64 house = AddHouse(QStringLiteral("1-0101"), QStringLiteral("王建国"));
        // A single transaction wraps all 61 inserts.
        SqlTransaction t(db);
        for (int i = 0; i < 61; ++i)
            db.exec(QStringLiteral("insert into ss_sale(billcode,billdate,houseid) values(?,'2024-05-10',?)"),
                    {QStringLiteral("SK%1").arg(i), house});
        t.commit();
    }
    ~SalePaging() override { ReplaceSettings(saved); }
    SystemSettings saved;
};

TEST_F(SalePaging, PageButtonsAndPageNumbersAfterEachLoad)
{
    // state and buttons carry over from step to step, so each row of the table depends on the ones
    // before it.
    PageState state;
    PagerButtons buttons;
    const struct {
        const char *what;
        std::optional<PageAction> pressed; // none: 刷新
        bool removeAll;                    // every receipt goes first
        int rows, records, pages, page;
        const char *buttons; // 首页 上一页 下一页 尾页 全部
    } steps[] = {
        {"first page", PageAction::First, false, 30, 61, 3, 1, "00111"},
        {"下一页", PageAction::Next, false, 30, 61, 3, 2, "11111"},
        {"下一页 again", PageAction::Next, false, 1, 61, 3, 3, "11001"},
        {"全部", PageAction::All, false, 61, 61, 1, 1, "00000"},
        {"a new search", PageAction::First, false, 30, 61, 3, 1, "00111"},
        {"尾页", PageAction::Last, false, 1, 61, 3, 3, "11001"},
        {"上一页", PageAction::Prior, false, 30, 61, 3, 2, "11111"},
        {"下一页 to the last", PageAction::Next, false, 1, 61, 3, 3, "11001"},
        // the page it was on is gone: page 1, never page 0
        {"刷新 after every row went", std::nullopt, true, 0, 0, 0, 1, "11001"},
        {"a search finding nothing", PageAction::First, false, 0, 0, 0, 1, "00000"},
        {"下一页 of none", PageAction::Next, false, 0, 0, 0, 1, "00000"},
    };
    for (const auto &s : steps) {
        if (s.removeAll)
            db.exec(QStringLiteral("delete from ss_sale"));
        if (s.pressed)
            state = PressPageButton(state, *s.pressed);
        MemTable rows;
        // After 全部, state.allRows loads all 61 rows in one go; otherwise only the current page is
        // loaded.
        const QueryCounts counts =
            OpenPagedQuery(rows, state.allRows ? kQueryAll : kQueryPage, SaleQuerySelect(), state.page, {});
        ASSERT_TRUE(counts.error.isEmpty()) << s.what << counts.error.toStdString();
        // The fresh page count must be stored before PagerStateAfterLoad runs, since that call
        // clamps the page: when all rows are deleted while on page 3, it shows page 1.
        state.pageCount = counts.pageCount;
        const PagerAfterLoad after = PagerStateAfterLoad(state.page, state.pageCount, state.action, buttons);
        buttons = after.buttons;
        state.page = after.page;
        std::string shown;
        // The buttons are read in the same order as each step's expected string, which also gives
        // three pages for 61 rows and 1 row on page 3.
        for (bool on : {buttons.first, buttons.prior, buttons.next, buttons.last, buttons.all})
            shown += on ? '1' : '0';
        EXPECT_EQ(rows.rowCount(), s.rows) << s.what;
        EXPECT_EQ(counts.recordCount, s.records) << s.what;
        EXPECT_EQ(counts.pageCount, s.pages) << s.what;
        EXPECT_EQ(state.page, s.page) << s.what;
        EXPECT_EQ(shown, s.buttons) << s.what;
    }
}

} // namespace
