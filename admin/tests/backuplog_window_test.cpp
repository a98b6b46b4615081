// 备份日志 on a fixture program folder: the period tree and the pages, the
// delete of ticked rows with their archives, the export and the command of
// the main window.
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_baklog.h"
#include "backupfixture.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"
#include "shell/window/pagerbar.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

class BackupLogWindowTest : public BackupFolderTest {
protected:
    // PageSizeOf30 is held for the whole test, so the tests see pages of 30: today's 61 rows split
    // into 30, 30 and 1.
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        pageSize_ = std::make_unique<PageSizeOf30>();
    }
    void TearDown() override
    {
        // The page size is dropped before the base TearDown, in the reverse order of SetUp.
        pageSize_.reset();
        BackupFolderTest::TearDown();
    }

    // Adds a log row of kind 退出备份 or 手动备份 with its archive under
    // 自动备份数据 (written when `withFile`); returns the archive's path.
    QString addBackup(const QString &bakdate, const QString &kind = QStringLiteral("退出备份"), bool withFile = false,
                      SqlConnection *conn = nullptr)
    {
        // A bakdate of the form yyyy-MM-dd hh:mm:ss loses its dashes and colons, and its space
        // becomes _, giving yyyyMMdd_hhmmss in the archive name.
        const QString stamp = QString(bakdate).remove(u'-').remove(u':').replace(u' ', u'_');
        const QString path = file(QStringLiteral("自动备份数据/22.1_张三_%1_%2.zip").arg(kind, stamp));
        if (withFile)
            WriteBytes(path, "zip");
        // Without a caller's connection, one is opened for this call only and lives in the
        // optional until return. addPeriods passes its own connection so that all 65 inserts share
        // its transaction.
        std::optional<SqlConnection> own;
        if (!conn)
            conn = &own.emplace(db());
        // An empty table gives id 1000, and each later row gets the largest id plus one. The tests
        // rely on these ids, e.g. the fourth backup added gets 1003.
        const int id = conn->scalar(QStringLiteral("select coalesce(max(baklogid),999)+1 from xt_baklog")).toInt();
        conn->exec(QStringLiteral("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) "
                                  "values(?,?,?,?,'张三')"),
                   {id, kind, bakdate, path});
        return path;
    }
    // 61 backups today (ids 1000-1060 by time), one yesterday, two last
    // month, one last year.
    void addPeriods()
    {
        const QDate today = QDate::currentDate();
        SqlConnection c = db();
        SqlTransaction tx(c);
        const QString exit = QStringLiteral("退出备份");
        for (int i = 0; i < 61; ++i)
            addBackup(TimeOn(today, i), i % 2 ? QStringLiteral("手动备份") : exit, false, &c);
        yesterday_ = addBackup(TimeOn(today.addDays(-1), 0), exit, false, &c);
        // The 1st and the 21st of the previous month both lie in 上月 for any today. In January,
        // addMonths wraps to December of the year before.
        const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
        lastMonth_ = {addBackup(TimeOn(lastMonth, 0), exit, false, &c), addBackup(TimeOn(lastMonth.addDays(20), 0), exit, false, &c)};
        // 15 June of the year before lies in 去年 whatever today is.
        lastYear_ = addBackup(TimeOn(QDate(today.year() - 1, 6, 15), 0), exit, false, &c);
        tx.commit();
    }

    void open(TFrm_Clt_BakLog &w)
    {
        // The spy is made before show, so a load that finishes during show is still caught. The
        // wait then lasts until the list is no longer busy.
        QSignalSpy loaded(&w.list(), &ListController::loadFinished);
        w.show();
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(WaitFor([&] { return !w.list().isBusy(); }));
    }
    // Runs a step that loads the list and waits for the load.
    static void load(TFrm_Clt_BakLog &w, const std::function<void()> &step)
    {
        // The spy must exist before the step runs, or a fast load would end unseen and the wait
        // would time out.
        QSignalSpy loaded(&w.list(), &ListController::loadFinished);
        step();
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(WaitFor([&] { return !w.list().isBusy(); }));
    }
    static DataGrid *grid(TFrm_Clt_BakLog &w) { return w.findChild<DataGrid *>(QStringLiteral("cxGrid1")); }
    static PagerBar *pager(TFrm_Clt_BakLog &w) { return w.findChild<PagerBar *>(); }
    static QString panels(TFrm_Clt_BakLog &w)
    {
        // Joins the three pager panels with spaces, e.g. 总记录：61 总页数：3 当前页：1.
        return pager(w)->panelText(0) + u' ' + pager(w)->panelText(1) + u' ' + pager(w)->panelText(2);
    }
    // The files of the rows in the order shown.
    static QStringList shownFiles(TFrm_Clt_BakLog &w)
    {
        QStringList out;
        GridModel *m = grid(w)->gridModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << w.FDM_Master1.value(m->sourceRow(m->index(r, 0)), QStringLiteral("bakfile")).toString();
        return out;
    }
    static QList<int> shownIds(TFrm_Clt_BakLog &w)
    {
        QList<int> out;
        GridModel *m = grid(w)->gridModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << w.FDM_Master1.value(m->sourceRow(m->index(r, 0)), QStringLiteral("baklogid")).toInt();
        return out;
    }
    static void page(TFrm_Clt_BakLog &w, PageAction action)
    {
        load(w, [&] { QTest::mouseClick(pager(w)->button(action), Qt::LeftButton); });
    }
    static void period(TFrm_Clt_BakLog &w, const QString &word)
    {
        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        // An exact, recursive match finds a period node at any depth. The assert requires that the
        // word names exactly one node.
        const QList<QTreeWidgetItem *> items = tree->findItems(word, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << word.toStdString();
        // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
        // item's centre.
        const QPoint at = tree->visualItemRect(items[0]).center();
        load(w, [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); });
    }
    // Ticks a row by its check box in the indicator column.
    static void tick(TFrm_Clt_BakLog &w, int viewRow)
    {
        DataGrid *g = grid(w);
        const QModelIndex index = g->gridModel()->index(viewRow, 0);
        // visualRect is relative to the viewport, so the viewport's top is added to get a y in the
        // grid. The child at x=3 on that row is the indicator, clicked at x=8 in grid coordinates
        // mapped into it.
        const int y = g->viewport()->geometry().top() + g->visualRect(index).center().y();
        QWidget *indicator = g->childAt(3, y);
        ASSERT_NE(indicator, nullptr);
        QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->mapFrom(g, QPoint(8, y)));
    }
    // Presses 删除, answers the question, waits for the delete; returns
    // the failed-records text (empty when the dialog did not come).
    QString deleteTicked(TFrm_Clt_BakLog &w)
    {
        QString listed;
        // The failed-records dialog is read and closed as soon as it opens, so the modal loop
        // ends. listed stays empty if the dialog never appears.
        auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
            listed = d->text();
            d->close();
        });
        // Cleared so that questions() holds only the question from this press.
        boxes.clear();
        QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtDel")), Qt::LeftButton);
        // The delete is finished once the list is idle and the window is enabled again.
        EXPECT_TRUE(WaitFor([&] { return !w.list().isBusy() && w.isEnabled(); }));
        // Lets queued events run once more before the result is read.
        QTest::qWait(0);
        return listed;
    }

    // Answers each message box 是 until a test changes the answer, and records the texts it saw.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    QString yesterday_, lastYear_;
    QStringList lastMonth_;

private:
    std::unique_ptr<PageSizeOf30> pageSize_;
};

} // namespace

TEST_F(BackupLogWindowTest, TodayComesNewestFirstPageByPage)
{
    // addPeriods gives today ids 1000 to 1060. Newest first, the pages hold 1060 down to 1031,
    // then 1030 down to 1001, then 1000 alone.
    addPeriods();
    TFrm_Clt_BakLog w;
    open(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("备份日志"));
    EXPECT_GE(w.width(), 835);
    EXPECT_GE(w.height(), 500);
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("今日"));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("全部"));
    // 全部 is the top-level node with eight period nodes beneath it.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 8);

    // the columns: ID hidden
    QStringList captions;
    for (const GridColumn &c : grid(w)->columns())
        captions << c.caption;
    EXPECT_EQ(captions, QStringList({"备份时间", "类型", "操作员", "备份文件"}));

    QList<int> ids = shownIds(w);
    ASSERT_EQ(ids.size(), 30);
    EXPECT_EQ(ids.first(), 1060);
    EXPECT_EQ(ids.last(), 1031);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：61 总页数：3 当前页：1"));
    EXPECT_FALSE(pager(w)->button(PageAction::First)->isEnabled());

    page(w, PageAction::Next);
    EXPECT_EQ(shownIds(w).first(), 1030);
    EXPECT_EQ(shownIds(w).size(), 30);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：61 总页数：3 当前页：2"));
    page(w, PageAction::Next);
    EXPECT_EQ(shownIds(w), QList<int>{1000});
    EXPECT_EQ(panels(w), QStringLiteral("总记录：61 总页数：3 当前页：3"));
    EXPECT_FALSE(pager(w)->button(PageAction::Next)->isEnabled());
    // 全部 on the pager shows all 61 rows of the period on one page.
    page(w, PageAction::All);
    EXPECT_EQ(shownIds(w).size(), 61);

    // after 全部 every page button is off; a period pages again, and 刷新
    // (F5) reloads the same page with the same period
    EXPECT_FALSE(pager(w)->button(PageAction::First)->isEnabled());
    // Choosing a period again returns to page 1 of 30 rows.
    period(w, QStringLiteral("今日"));
    load(w, [&] { QTest::keyClick(grid(w), Qt::Key_F5); });
    EXPECT_EQ(shownIds(w).size(), 30);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：61 总页数：3 当前页：1"));
}

TEST_F(BackupLogWindowTest, TheTreeChoosesThePeriod)
{
    addPeriods();
    TFrm_Clt_BakLog w;
    open(w);
    const QDate today = QDate::currentDate();
    // On the first of a month, yesterday lies in the previous month, so 上月 holds three rows
    // instead of two.
    const bool yesterdayLastMonth = today.day() == 1;

    period(w, QStringLiteral("上月"));
    QStringList expected = lastMonth_;
    if (yesterdayLastMonth)
        expected.prepend(yesterday_);
    std::reverse(expected.begin(), expected.end());
    // Both lists are sorted before they are compared, so only which files show is checked, not
    // their order.
    QStringList shown = shownFiles(w);
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);

    period(w, QStringLiteral("昨日"));
    EXPECT_EQ(shownFiles(w), QStringList{yesterday_});

    period(w, QStringLiteral("去年"));
    // Uses contains because 去年 holds more rows in January, when last month and the 1st's yesterday
    // also fall in the previous year.
    EXPECT_TRUE(shownFiles(w).contains(lastYear_));

    period(w, QStringLiteral("全部"));
    // 61 today + 1 yesterday + 2 last month + 1 last year = 65 rows, paged as 30, 30 and 5.
    EXPECT_EQ(panels(w), QStringLiteral("总记录：65 总页数：3 当前页：1"));
    page(w, PageAction::Last);
    EXPECT_EQ(shownFiles(w).size(), 5);
    // The rows are ordered by id, not by time. The last page therefore holds 1004 down to 1000
    // (today's earliest), although the rows with ids 1061 to 1064 are older.
    EXPECT_EQ(shownIds(w).last(), 1000); // by key, the oldest last
}

TEST_F(BackupLogWindowTest, ADayWithoutBackupsShowsAnEmptyPage)
{
    // Three days ago lies outside 今日, the period the window opens on. The list is empty, yet the
    // pager reports page 1 of 0 pages.
    addBackup(TimeOn(QDate::currentDate().addDays(-3), 0));
    TFrm_Clt_BakLog w;
    open(w);
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
    EXPECT_EQ(panels(w), QStringLiteral("总记录：0 总页数：0 当前页：1"));
    // 删除 on an empty list asks nothing
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("SpBtDel")), Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Shown newest first, the ids are first 1003, second 1002, third 1001 and untouched 1000. The
// trigger refuses only 1002.
TEST_F(BackupLogWindowTest, TickedRowsGoWithTheirArchivesAndRefusalsAreListed)
{
    const QDate today = QDate::currentDate();
    const QString untouched = addBackup(TimeOn(today, 1), QStringLiteral("退出备份"), true);
    const QString third = addBackup(TimeOn(today, 2), QStringLiteral("退出备份"), true);
    const QString second = addBackup(TimeOn(today, 3), QStringLiteral("手动备份"), true); // baklogid 1002
    const QString first = addBackup(TimeOn(today, 4), QStringLiteral("手动备份"), true);
    db().exec("create trigger keep_second before delete on xt_baklog when old.baklogid=1002 "
              "begin select raise(abort,'kept'); end");
    TFrm_Clt_BakLog w;
    open(w);
    ASSERT_EQ(shownFiles(w), QStringList({first, second, third, untouched}));
    for (int row : {0, 1, 2})
        tick(w, row);
    EXPECT_EQ(grid(w)->tickedSourceRows().size(), 3u);

    // No keeps everything
    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    EXPECT_EQ(deleteTicked(w), QString());
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？备份文件将同时被删除，请慎重！")});
    EXPECT_EQ(logRows(), 4);

    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    // second is the second row shown and ticked, hence 序号2. The other two rows go together with
    // their archives.
    EXPECT_EQ(deleteTicked(w), QStringLiteral("序号2：删除失败！"));
    EXPECT_EQ(shownFiles(w), QStringList({second, untouched}));
    EXPECT_EQ(logRows(), 2);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(third));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(untouched));
    // not reloaded; the two rows deleted are counted no longer
    EXPECT_EQ(panels(w), QStringLiteral("总记录：2 总页数：1 当前页：1"));
}

TEST_F(BackupLogWindowTest, FilesThatAreNoArchivesStayWhileTheirRowsGo)
{
    const QDate today = QDate::currentDate();
    // withFile is false, so this row's archive never exists.
    const QString gone = addBackup(TimeOn(today, 1)); // removed by hand
    WriteBytes(file("TP_notes.db"), "db");
    WriteBytes(file("自动备份数据/real.zip"), "zip");
    QFile::link(file("自动备份数据/real.zip"), file("自动备份数据/link.zip"));
    SqlConnection c = db();
    // A .db file outside 自动备份数据 and a symlink get ids 2001 and 2002 of their own. Deleting their
    // rows shows which files a delete leaves in place.
    c.exec(QStringLiteral("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) values"
                          "(2001,'退出备份',?,?,'张三'),(2002,'退出备份',?,?,'张三')"),
           {TimeOn(today, 2), file("TP_notes.db"), TimeOn(today, 3), file("自动备份数据/link.zip")});
    TFrm_Clt_BakLog w;
    open(w);
    ASSERT_EQ(w.FDM_Master1.rowCount(), 3);
    for (int row : {0, 1, 2})
        tick(w, row);
    EXPECT_EQ(deleteTicked(w), QString());
    // With no failure, no message box appears at all.
    EXPECT_EQ(boxes.infoTexts(), QStringList());
    EXPECT_EQ(w.FDM_Master1.rowCount(), 0);
    EXPECT_EQ(logRows(), 0);
    EXPECT_TRUE(QFileInfo::exists(file("TP_notes.db")));
    EXPECT_TRUE(QFileInfo(file("自动备份数据/link.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(file("自动备份数据/real.zip")));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(BackupLogWindowTest, ExportWritesTheListUnderTheCaption)
{
    addBackup(TimeOn(QDate::currentDate(), 5), QStringLiteral("手动备份"));
    TFrm_Clt_BakLog w;
    open(w);
    QStringList items;
    for (QAction *a : w.list().gridMenu()->actions())
        if (!a->isSeparator())
            items << a->text() + u'|' + a->shortcut().toString();
    // The grid menu has two actions apart from separators: 刷新 on F5 and 导出数据 without a shortcut.
    EXPECT_EQ(items, QStringList({"刷新|F5", "导出数据|"}));

    QTemporaryDir out;
    QString suggested;
    // The file dialog is answered with the temporary folder, the name 备份日志 and the third export
    // filter, and the name it suggested is captured. The test then waits for 备份日志.txt.
    auto dialog = AnswerFileDialog(out.path(), QStringLiteral("备份日志"), ExportNameFilters().at(2), &suggested);
    w.list().exportAction()->trigger();
    // a worker writes the file and puts it in place whole
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out.filePath(QStringLiteral("备份日志.txt"))); }));
    // The suggested name is the caption followed by an underscore and more text.
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("备份日志_"))) << suggested.toStdString();
    const QString text = QString::fromUtf8(ReadBytes(out.filePath(QStringLiteral("备份日志.txt"))));
    EXPECT_TRUE(text.contains(QStringLiteral("备份文件")));
    EXPECT_TRUE(text.contains(QStringLiteral("手动备份")));
}

// --- the command ------------------------------------------------------------------------

class BackupLogCommandTest : public BackupLogWindowTest {
protected:
    void SetUp() override
    {
        BackupLogWindowTest::SetUp();
        admin = std::make_unique<AdminMainWindow>();
        // main is borrowed from admin and is valid only until admin is reset in TearDown.
        main = admin->get();
    }
    void TearDown() override
    {
        admin.reset();
        BackupLogWindowTest::TearDown();
    }
    std::unique_ptr<AdminMainWindow> admin;
    TFrm_Main *main = nullptr;
};

TEST_F(BackupLogCommandTest, AdministratorsSeeTheLogAndOthersAreRefused)
{
    const QDate today = QDate::currentDate();
    addBackup(TimeOn(today, 0), QStringLiteral("退出备份"));
    addBackup(TimeOn(today, 65), QStringLiteral("手动备份"));
    addBackup(TimeOn(today, 190), QStringLiteral("退出备份"));
    addBackup(TimeOn(today.addDays(-1), 600), QStringLiteral("退出备份"));
    // the window takes three quarters of the main window's client area
    const QSize mainClient(gMainClientWidth, gMainClientHeight);
    // A 1400×800 client area gives 1050×600, as checked below. The old sizes are kept so they can
    // be restored.
    gMainClientWidth = 1400;
    gMainClientHeight = 800;
    QStringList shown;
    QSize size;
    // The window runs modal, so it is driven from this callback. The callback waits for the load,
    // records the rows and size, and closes the window with Escape.
    auto driver = WhenModalOpens<TFrm_Clt_BakLog>([&](TFrm_Clt_BakLog *w) {
        ASSERT_TRUE(WaitFor([&] { return !w->list().isLoading() && !w->list().isBusy(); }));
        shown = shownFiles(*w);
        size = w->size();
        SaveScreenshot(w, QStringLiteral("backup-log.png"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->RunCommand(QStringLiteral("B_T_Bfrz"));
    // Restored right after the command, before any check, so later tests see the original sizes.
    gMainClientWidth = mainClient.width();
    gMainClientHeight = mainClient.height();
    EXPECT_EQ(size, QSize(1050, 600));
    // Only today's three rows show, because the row from yesterday lies outside 今日.
    EXPECT_EQ(shown.size(), 3);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(PROPFEE_BINARY_DIR "/screenshots/backup-log.png"));

    // After PublishClerk, the same command shows only the administrators-only text and opens no
    // window.
    PublishClerk();
    main->RunCommand(QStringLiteral("B_T_Bfrz"));
    EXPECT_EQ(boxes.texts(), QStringList{kAdministratorsOnlyText});
}
