// The batch-row runner on a grid of five rows: the walk from the last
// selected row to the first, refusals listed by their place in the grid as
// shown, an exception that ends the walk, the rows done removed or changed on
// the UI thread, the current row kept, and no run without rows.
#include "shell/dialogs/batchrows.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridcolumn.h"
#include "shell/window/windowworkers.h"
#include "gridtestdata.h"
#include "testsupport/guisupport.h"

#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace {

class BatchRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillTable(rows, {{"id", FieldKind::Integer}, {"name", FieldKind::Text}, {"qty", FieldKind::Real}},
                  {{1, QStringLiteral("甲"), 1}, {2, QStringLiteral("乙"), 2}, {3, QStringLiteral("丙"), 3},
                   {4, QStringLiteral("丁"), 4}, {5, QStringLiteral("戊"), 5}});
        grid = new DataGrid(&window);
        grid->setMemTable(&rows);
        grid->setColumns({MakeGridColumn("name", "名称", 90), MakeGridColumn("qty", "数量", 60)});
        grid->setCheckBoxSelection(true);
        window.resize(300, 200);
        window.show();
    }
    void TearDown() override { grid->setMemTable(nullptr); }

    BatchRowsRun run(std::function<QString(const BatchRow &)> perRow)
    {
        BatchRowsRun r;
        r.grid = grid;
        r.rows = &rows;
        r.keyColumn = QStringLiteral("id");
        r.perRow = [this, perRow](const BatchRow &row) {
            {
                std::lock_guard lock(mutex);
                walked << row.key.toInt();
                onUiThread = onUiThread || QThread::currentThread() == qApp->thread();
            }
            return perRow(row);
        };
        return r;
    }
    // Runs and waits; answers the lines of the failed-records dialog.
    QString runAndWait(BatchRowsRun r, bool expectDialog)
    {
        QString listed;
        auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
            listed = d->text();
            d->close();
        });
        bool finished = false;
        r.finished = [&](const BatchOutcome &) { finished = true; };
        EXPECT_TRUE(RunBatchRows(workers, &window, std::move(r)));
        EXPECT_TRUE(WaitFor([&] { return finished && !workers.isBusy(); }));
        if (expectDialog) {
            EXPECT_FALSE(listed.isEmpty());
        }
        return listed;
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, u"name").toString();
        return out;
    }

    QWidget window;
    DataGrid *grid = nullptr;
    MemTable rows;
    WindowWorkers workers{&window};
    MessageBoxAnswerer boxes;
    std::mutex mutex;
    QList<int> walked;
    bool onUiThread = false;
};

TEST_F(BatchRowsTest, WalksFromTheLastSelectedRowAndListsTheRefusedOnesByTheirPlace)
{
    grid->sortByColumn(grid->columnOfField(QStringLiteral("qty")), Qt::DescendingOrder); // shown: 戊 丁 丙 乙 甲
    for (int row : {0, 2, 3})                    // 甲 (place 5), 丙 (3), 丁 (2)
        grid->setTicked(row, true);
    grid->setCurrentSourceRow(4); // 戊
    BatchRowsRun r = run([](const BatchRow &row) {
        return row.key.toInt() == 3 ? QStringLiteral("该资料已被使用！") : QString();
    });
    r.removeDone = true;
    const QString listed = runAndWait(std::move(r), true);
    EXPECT_EQ(walked, QList<int>({1, 3, 4})); // the selection in view order (丁 丙 甲), reversed
    EXPECT_FALSE(onUiThread);
    EXPECT_EQ(listed, QStringLiteral("序号3：该资料已被使用！"));
    EXPECT_EQ(names(), QStringList({QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("戊")}));
    EXPECT_EQ(rows.value(grid->currentSourceRow(), u"name").toString(), QStringLiteral("戊"));
    EXPECT_EQ(grid->selectedSourceRows(), std::vector<int>{1}); // 丙 keeps its tick
}

TEST_F(BatchRowsTest, AnExceptionEndsTheWalkWithTheStopTextAndTheDoneRowsAreChanged)
{
    for (int row : {0, 1, 2, 3})
        grid->setTicked(row, true);
    BatchRowsRun r = run([](const BatchRow &row) -> QString {
        if (row.key.toInt() == 2)
            throw std::runtime_error("disk I/O error");
        return row.key.toInt() == 3 ? QStringLiteral("不存在") : QString();
    });
    r.stopText = kBatchUpdateStopText;
    r.colonAfterPrefix = true;
    r.capture = [this](int sourceRow) { return rows.value(sourceRow, u"qty").toDouble() * 10; };
    QList<double> captured;
    r.perRow = [inner = r.perRow, &captured, this](const BatchRow &row) {
        {
            std::lock_guard lock(mutex);
            captured << row.data.toDouble();
        }
        return inner(row);
    };
    r.applyDone = [this](int sourceRow) {
        rows.setRecNo(sourceRow);
        rows.edit();
        rows.setFieldValue(u"qty", 99);
        rows.post();
    };
    const QString listed = runAndWait(std::move(r), true);
    EXPECT_EQ(walked, QList<int>({4, 3, 2})); // 甲 is never reached
    EXPECT_EQ(captured, QList<double>({40, 30, 20}));
    EXPECT_EQ(listed, QStringLiteral("序号：3：不存在\n更新失败：disk I/O error！"));
    QList<double> qty;
    for (int row = 0; row < rows.rowCount(); ++row)
        qty << rows.value(row, u"qty").toDouble();
    EXPECT_EQ(qty, QList<double>({1, 2, 3, 99, 5}));
}

TEST_F(BatchRowsTest, WithoutTickedRowsTheCurrentRowOrNothing)
{
    grid->setCurrentIndex({});
    EXPECT_FALSE(RunBatchRows(workers, &window, run([](const BatchRow &) { return QString(); })));
    EXPECT_FALSE(workers.isBusy());
    grid->setCurrentSourceRow(1);

    BatchRowsRun current = run([](const BatchRow &) { return QString(); });
    current.removeDone = true;
    EXPECT_EQ(runAndWait(std::move(current), false), QString());
    EXPECT_EQ(walked, QList<int>({2}));
    EXPECT_EQ(rows.rowCount(), 4);

    rows.clearRows();
    EXPECT_FALSE(RunBatchRows(workers, &window, run([](const BatchRow &) { return QString(); })));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// lastDoneBecomesCurrent: after the walk the last row done is the current
// row (the receipt query's state walk), a refused one never.
TEST_F(BatchRowsTest, TheLastRowDoneBecomesTheCurrentRowWhenAsked)
{
    for (int row : {0, 2, 3}) // 甲 丙 丁, walked 丁 丙 甲
        grid->setTicked(row, true);
    grid->setCurrentSourceRow(4); // 戊
    BatchRowsRun r = run([](const BatchRow &row) { return row.key.toInt() == 1 ? QStringLiteral("不行") : QString(); });
    r.applyDone = [](int) {};
    r.lastDoneBecomesCurrent = true;
    runAndWait(std::move(r), true); // 甲 refused
    EXPECT_EQ(rows.value(grid->currentSourceRow(), u"name").toString(), QStringLiteral("丙"));
}

} // namespace
