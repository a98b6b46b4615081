// 系统日志, 操作日志 and 升级日志 through the main window's commands on a
// fixture program folder.
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_oplog.h"
#include "admin/ui/frm_clt_syslog.h"
#include "admin/ui/frm_clt_updatelog.h"
#include "admin/upgradelog.h"
#include "backupfixture.h"
#include "core/auth/operator.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/window/pagerbar.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

namespace {

// Fixture that opens the admin main window on BackupFolderTest's program folder with pages of 30
// rows and waits until its start-up load has finished. Its helpers write xt_log rows straight into
// the database, find the window of the current sub-window and read the tab texts and the logids a
// list shows.
class LogWindowsTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the page-size object and the window are created after
        // it.
        BackupFolderTest::SetUp();
        // The system-log test expects a first page of exactly 30 of its 36 rows; this object lives
        // until TearDown.
        pageSize_ = std::make_unique<PageSizeOf30>();
        admin = std::make_unique<AdminMainWindow>();
        main = admin->get();
        main->resize(1200, 800);
        // The spy is attached before show(), so a startupLoadFinished raised while the window
        // shows is still caught.
        QSignalSpy started(main, &TFrm_Main::startupLoadFinished);
        main->show();
        ASSERT_TRUE(started.wait(10000)); // the start-up load holds the main window disabled
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the window goes first, then the page size,
        // then the base fixture.
        admin.reset();
        pageSize_.reset();
        BackupFolderTest::TearDown();
    }
    // Inserts one xt_log row with bound values, so a quote in the content needs no escaping;
    // billcode, billid and logflag default to empty, 0 and 0.
    void addLog(int id, const QString &opdate, const QString &op, const QString &content,
                const QString &billcode = {}, int billid = 0, int logflag = 0)
    {
        SqlConnection c = db();
        c.exec("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,?,?,?,?,?,?)",
               {id, op, opdate, content, billcode, billid, logflag});
    }
    template <class W>
    W *child() const
    {
        // Returns null when no sub-window is current or its widget is of another type, so a
        // refused command shows up as null.
        QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
        return sub ? qobject_cast<W *>(sub->widget()) : nullptr;
    }
    QStringList tabs() const
    {
        QStringList out;
        // Texts in tab-strip order; the tests count them to check that one window has one tab.
        for (int i = 0; i < main->tabStrip()->count(); ++i)
            out << main->tabStrip()->tabText(i);
        return out;
    }
    // Runs 系统日志 and waits for its first page.
    TFrm_Clt_SysLog *openSystemLog()
    {
        // A refused command opens no window, so w may be null; the caller asserts on it.
        main->RunCommand(QStringLiteral("B_S_SysLog"));
        auto *w = child<TFrm_Clt_SysLog>();
        if (!w)
            return nullptr;
        // Waits up to 10 s for the first loadFinished, then until the list is neither loading nor
        // busy.
        QSignalSpy first(&w->list(), &ListController::loadFinished);
        if (first.wait(10000))
            waitLoaded(w->list());
        return w;
    }
    static void waitLoaded(ListController &list)
    {
        ASSERT_TRUE(WaitFor([&] { return list.isLoading() == false && !list.isBusy(); }));
    }
    static void load(ListController &list, const std::function<void()> &step)
    {
        // The spy is created before step() runs, so a loadFinished raised inside step is not
        // missed.
        QSignalSpy loaded(&list, &ListController::loadFinished);
        step();
        ASSERT_TRUE(loaded.wait(10000));
        waitLoaded(list);
    }
    // Logids in the grid's display order: each view row is mapped to its source row in
    // list.rows(), so sorting in the grid shows in the result.
    static QList<int> ids(ListController &list)
    {
        QList<int> out;
        GridModel *m = list.grid()->gridModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << list.rows().value(m->sourceRow(m->index(r, 0)), QStringLiteral("logid")).toInt();
        return out;
    }

    std::unique_ptr<AdminMainWindow> admin;
    TFrm_Main *main = nullptr;
    // Answers every message box Yes and records its texts and questions, which the delete and
    // refusal tests check.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};

private:
    std::unique_ptr<PageSizeOf30> pageSize_;
};

} // namespace

TEST_F(LogWindowsTest, SystemLogByPeriodAndKeyword)
{
    const QDate today = QDate::currentDate();
    // Today holds 35 rows plus 200, which makes 36; with 300 from yesterday and 301 from two years
    // ago there are 38 in all.
    for (int i = 0; i < 35; ++i)
        addLog(100 + i, TimeOn(today, i), QStringLiteral("张三"), QStringLiteral("【新增】收款收据"),
               QStringLiteral("SK%1").arg(i));
    addLog(200, TimeOn(today, 40), QStringLiteral("李四"), QStringLiteral("【修改】业主 O'Brien 的资料"));
    addLog(300, TimeOn(today.addDays(-1), 0), QStringLiteral("张三"), QStringLiteral("【修改】系统设置、编号设置"));
    addLog(301, TimeOn(today.addYears(-2), 0), QStringLiteral("王五"), QStringLiteral("【删除】收款收据"));

    TFrm_Clt_SysLog *w = openSystemLog();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("系统日志"));
    ListController &list = w->list();
    QList<int> shown = ids(list);
    // 36 rows for today at 30 a page: the first page holds 30, and the pager counts all 36.
    ASSERT_EQ(shown.size(), 30);
    // Row 200 sits at the largest time offset of today, so newest first puts it at the top.
    EXPECT_EQ(shown.first(), 200); // today, newest first
    EXPECT_EQ(list.pagerBar()->panelText(0), QStringLiteral("总记录：36"));
    SaveScreenshot(main, QStringLiteral("system-log.png"));

    // a quote in the keyword matches itself; the period stays
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    edit->setText(QStringLiteral("O'Brien"));
    // Return in the keyword box runs the search; only row 200 holds O'Brien.
    load(list, [&] { QTest::keyClick(edit, Qt::Key_Return); });
    EXPECT_EQ(ids(list), QList<int>{200});
    edit->setText(QStringLiteral("系统设置"));
    // The button also runs the search. 系统设置 appears only in row 300, which lies outside today.
    load(list, [&] { QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpeedButton3")), Qt::LeftButton); });
    EXPECT_TRUE(ids(list).isEmpty()); // yesterday's row is outside 今日

    // a tree click drops the keyword; the box keeps its text
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    // Finds the period item by its exact text at any depth, clicks the centre of its rectangle and
    // waits for the reload.
    const auto click = [&](const QString &word) {
        QTreeWidgetItem *item = tree->findItems(word, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        ASSERT_NE(item, nullptr);
        load(list, [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center()); });
    };
    click(QStringLiteral("昨日"));
    // Row 300 is the only row of yesterday.
    EXPECT_EQ(ids(list), QList<int>{300});
    EXPECT_EQ(edit->text(), QStringLiteral("系统设置"));
    click(QStringLiteral("全部"));
    // 38 is every row. Had the keyword still applied, only row 300 would be counted.
    EXPECT_EQ(list.pagerBar()->panelText(0), QStringLiteral("总记录：38"));

    // the command again brings the same window forward
    main->RunCommand(QStringLiteral("B_S_SysLog"));
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(tabs().count(QStringLiteral("系统日志")), 1);
}

TEST_F(LogWindowsTest, SystemLogDeleteListsTheRowThatStayed)
{
    const QDate today = QDate::currentDate();
    // Ids 1 to 4 at rising times, so the list shows them newest first: 4, 3, 2, 1.
    for (int i = 1; i <= 4; ++i)
        addLog(i, TimeOn(today, i), QStringLiteral("张三"), QStringLiteral("事件%1").arg(i));
    // The trigger aborts any delete of logid 3, so that row stays and its delete fails.
    db().exec("create trigger keep_log before delete on xt_log when old.logid=3 "
              "begin select raise(abort,'kept'); end");
    TFrm_Clt_SysLog *w = openSystemLog();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->list().rows().rowCount(), 4);
    // View rows 0 to 2 are ids 4, 3 and 2. setTicked takes the source row, so each view row is
    // mapped first.
    for (int row : {0, 1, 2})
        w->list().grid()->setTicked(w->list().grid()->gridModel()->sourceRow(w->list().grid()->gridModel()->index(row, 0)),
                                    true);
    QString listed;
    // The handler copies the dialog's text and closes it; a non-empty text tells the wait below
    // that the delete has reported.
    auto dialog = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->close();
    });
    QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpBtDel")), Qt::LeftButton);
    // On a timeout the texts of every message box shown are printed.
    ASSERT_TRUE(WaitFor([&] { return !w->list().isBusy() && !listed.isEmpty(); }))
        << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(boxes.questions(), QStringList{QStringLiteral("是否确定删除？")});
    // Id 3 was the second ticked row, so the failure is listed as 序号2. Ids 4 and 2 are deleted,
    // leaving 3 and 1.
    EXPECT_EQ(listed, QStringLiteral("序号2：删除失败！"));
    EXPECT_EQ(ids(w->list()), (QList<int>{3, 1}));
    EXPECT_EQ(db().scalar("select count(*) from xt_log").toInt(), 2);
}

TEST_F(LogWindowsTest, OtherOperatorsAreRefusedTheSystemLog)
{
    // With a clerk published, the command shows only the administrators-only text.
    PublishClerk();
    main->RunCommand(QStringLiteral("B_S_SysLog"));
    EXPECT_EQ(boxes.texts(), QStringList{kAdministratorsOnlyText});
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
}

TEST_F(LogWindowsTest, TheOperationLogOfOneBillInWritingOrder)
{
    // Rows 10 to 12 share billid 7 and logflag 0. Row 13 has billid 7 with logflag 203, and row 14
    // has billid 8; only the first three belong to the bill.
    addLog(10, QStringLiteral("2024-05-10 09:00:00"), QStringLiteral("张三"), QStringLiteral("【新增】收款收据"),
           QStringLiteral("SK202405100001"), 7, 0);
    addLog(11, QStringLiteral("2024-05-09 08:00:00"), QStringLiteral("张三"), QStringLiteral("【打印】收款收据"),
           QStringLiteral("SK202405100001"), 7, 0); // an earlier time, written later
    addLog(12, QStringLiteral("2024-05-10 10:00:00"), QStringLiteral("李四"), QStringLiteral("【作废】收款收据"),
           QStringLiteral("SK202405100001"), 7, 0);
    addLog(13, QStringLiteral("2024-05-10 10:00:00"), QStringLiteral("李四"), QStringLiteral("【修改】业主资料"),
           QStringLiteral("A-101"), 7, 203); // a house with the same key
    addLog(14, QStringLiteral("2024-05-10 10:00:00"), QStringLiteral("李四"), QStringLiteral("【新增】收款收据"),
           QStringLiteral("SK202405100002"), 8, 0);
    QList<int> shown;
    QString title;
    // Runs while the modal window is open: it waits for the list, records the ids and the title,
    // then closes the window with Esc.
    auto driver = WhenModalOpens<TFrm_Clt_OpLog>([&](TFrm_Clt_OpLog *w) {
        ASSERT_TRUE(WaitFor([&] { return !w->list().isLoading() && !w->list().isBusy(); }));
        shown = ids(w->list());
        title = w->windowTitle();
        SaveScreenshot(w, QStringLiteral("operation-log.png"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The expectations below read what the handler stored while the window was open.
    ShowBillOpLog(7, 0);
    EXPECT_EQ(title, QStringLiteral("操作日志"));
    // The order is 10, 11, 12, the order of writing, although row 11's time is the earliest.
    EXPECT_EQ(shown, (QList<int>{10, 11, 12}));
}

namespace {

// The heading V22.1(Build2023081801)升级内容： appears twice, in the third line and the last, and only
// its first occurrence is expected to be styled.
const QString kLogText = QStringLiteral(
    "物业收费管理系统 升级日志\n"
    "本文件记录每个版本的变化。\n"
    "V22.1(Build2023081801)升级内容：\n"
    "增加：备份日志按日期查询，删除时一并删除备份文件。\n"
    "增加：系统日志按关键词查询。\n"
    "修正：收据打印时金额大写的舍入。\n"
    "说明：在线升级只启动经过签名校验的升级程序，详见 https://www.example.com/help/update.html 。\n"
    "2023-08-18 V22.1 正式版发布！\n"
    "V22.0(Build2023010101)升级内容：\n"
    "增加：短信提醒。\n"
    "V22.1(Build2023081801)升级内容：\n");

QTextCharFormat FormatAt(QTextDocument *d, int position)
{
    QTextCursor c(d);
    // charFormat() gives the format of the character before the cursor, so position + 1 yields the
    // format of the character at position.
    c.setPosition(position + 1); // the format of the character before
    return c.charFormat();
}

} // namespace

TEST_F(LogWindowsTest, TheUpgradeLogShowsEitherEncodingWithItsHeadings)
{
    // The same text is written once as UTF-8 with a byte-order mark and once in code page 936;
    // both must show the same document.
    QByteArray bom = "\xEF\xBB\xBF" + kLogText.toUtf8();
    for (const QByteArray &bytes : {bom, ToCp936(kLogText)}) {
        WriteBytes(UpgradeLogPath(), bytes);
        main->RunCommand(QStringLiteral("B_M_Updatelog"));
        auto *w = child<TFrm_Clt_UpdateLog>();
        ASSERT_NE(w, nullptr);
        auto *view = w->findChild<QTextBrowser *>(QStringLiteral("RichEdit1"));
        QTextDocument *d = view->document();
        EXPECT_EQ(d->toPlainText().trimmed(), kLogText.trimmed());
        // Ensures that the positions checked below, up to 253, lie inside the document.
        ASSERT_GT(d->characterCount(), 260);
        EXPECT_NE(FormatAt(d, 170).foreground().color(), QColor(0x00, 0x80, 0x00));
        EXPECT_EQ(FormatAt(d, 171).foreground().color(), QColor(0x00, 0x80, 0x00));
        EXPECT_EQ(FormatAt(d, 253).foreground().color(), QColor(0x00, 0x80, 0x00));

        // "V22.1(Build2023081801)升级内容：": 13 red bold characters from its
        // first occurrence, none at the second
        const int heading = int(kLogText.indexOf(QStringLiteral("V22.1(Build")));
        EXPECT_EQ(FormatAt(d, heading).foreground().color(), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(FormatAt(d, heading + 12).fontWeight(), QFont::Bold);
        EXPECT_NE(FormatAt(d, heading + 13).fontWeight(), QFont::Bold);
        const int again = int(kLogText.lastIndexOf(QStringLiteral("V22.1(Build")));
        EXPECT_NE(FormatAt(d, again).fontWeight(), QFont::Bold);
        // the release line: 14 maroon bold characters from its start
        const int release = int(kLogText.indexOf(QStringLiteral("2023-08-18 V22.1")));
        EXPECT_EQ(FormatAt(d, release).foreground().color(), QColor(0x80, 0x00, 0x00));
        EXPECT_EQ(FormatAt(d, release + 13).fontWeight(), QFont::Bold);
        EXPECT_NE(FormatAt(d, release + 14).fontWeight(), QFont::Bold);
        // the address is a link
        const int link = int(kLogText.indexOf(QStringLiteral("https://")));
        EXPECT_EQ(FormatAt(d, link + 3).anchorHref(), QStringLiteral("https://www.example.com/help/update.html"));
        SaveScreenshot(w, QStringLiteral("upgrade-log.png"));

        // again: the same tab; Esc closes the window and its tab
        main->RunCommand(QStringLiteral("B_M_Updatelog"));
        EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(tabs(), QStringList{QStringLiteral("升级日志")});
        QTest::keyClick(view, Qt::Key_Escape);
        // QTRY_VERIFY polls, because the sub-window and its tab may close only after the event
        // loop runs.
        QTRY_VERIFY(main->mdiArea()->subWindowList().isEmpty());
        QTRY_VERIFY(tabs().isEmpty());
    }

    QFile::remove(UpgradeLogPath());
    // With the file removed, the window still opens and shows nothing.
    main->RunCommand(QStringLiteral("B_M_Updatelog"));
    auto *w = child<TFrm_Clt_UpdateLog>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->findChild<QTextBrowser *>(QStringLiteral("RichEdit1"))->toPlainText().isEmpty());
}

// The entries of upgrades the database keeps are shown before the file's
// text where the file does not hold them: the file missing, or another one
// (a backup restored onto a new installation); an entry the file holds is
// not shown twice.
TEST_F(LogWindowsTest, TheUpgradeLogShowsTheEntriesTheDatabaseKeepsThatTheFileLacks)
{
    const QString older = QStringLiteral("2026-06-01 数据升级到第 17 版：\n升级前未备份数据。\n改动的行：无\n请核对的行（1 行）：\n"
                                         "1-101 水费：此行为 无 / 3（按有效收据为 无 / 220）；未改动，请核对\n");
    const QString newer = QStringLiteral("2026-12-16 数据升级到第 19 版：\n升级前未备份数据。\n改动的行：无\n请核对的行：无\n");
    {
        SqlConnection c = db();
        // Upgrade entries for versions 17 and 19 kept in the database; each entry text ends with a
        // line feed.
        c.exec("insert into xt_upgradelog(upgradedate,version,entry) values('2026-06-01',17,?),('2026-12-16',19,?)",
               {older, newer});
    }
    struct Case {
        const char *what;
        std::optional<QString> file; // none: no file
        QString shown;
    };
    // Without a file, both entries are shown newest first: 19, then 17.
    const QString noFile = QStringLiteral("以下 2 条数据升级记录保存在数据库里，升级日志文件不在或读不出：\n\n") + newer + u'\n' + older;
    // In the third case the file begins with the older entry, so only the newer one is counted as
    // missing (1 条). The text shown is the newer entry followed by the file's own text, which
    // itself starts with the older one.
    const QList<Case> cases = {
        {"no file", std::nullopt, noFile},
        {"another file", kLogText,
         QStringLiteral("以下 2 条数据升级记录保存在数据库里，升级日志文件里没有（文件是另一个，例如把备份恢复到新装的程序上）：\n\n") + newer +
             u'\n' + older + u'\n' + kLogText},
        {"the file holds the older", older + u'\n' + kLogText,
         QStringLiteral("以下 1 条数据升级记录保存在数据库里，升级日志文件里没有（文件是另一个，例如把备份恢复到新装的程序上）：\n\n") + newer +
             u'\n' + older + u'\n' + kLogText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, so the first case really has none.
        QFile::remove(UpgradeLogPath());
        if (c.file)
            WriteBytes(UpgradeLogPath(), "\xEF\xBB\xBF" + c.file->toUtf8());
        main->RunCommand(QStringLiteral("B_M_Updatelog"));
        auto *w = child<TFrm_Clt_UpdateLog>();
        ASSERT_NE(w, nullptr);
        auto *view = w->findChild<QTextBrowser *>(QStringLiteral("RichEdit1"));
        // The database's entries are read while the window shows; the text is compared only after
        // loading ends.
        ASSERT_TRUE(WaitFor([w] { return !w->isLoading(); })) << "the database's entries were not read";
        EXPECT_EQ(view->toPlainText().trimmed(), c.shown.trimmed());
        // Closing every window makes the next case's command open a fresh window rather than bring
        // this one forward.
        main->mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(main->mdiArea()->subWindowList().isEmpty());
    }
}

TEST(UpgradeLogFile, TheSetupInstallsTheProgramsOwnLogOnlyWhenMissing)
{
    QTemporaryDir folder;
    // The log's name is TP_updatelog followed by VersionText() and .txt, inside the given folder.
    const QString path = folder.filePath(QStringLiteral("TP_updatelog") + VersionText() + QStringLiteral(".txt"));
    QString error;
    ASSERT_TRUE(InstallUpgradeLog(folder.path(), &error)) << error.toStdString();
    const QByteArray written = ReadBytes(path);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(DecodeLogText(written), DefaultUpgradeLogText());
    EXPECT_TRUE(DefaultUpgradeLogText().contains(QStringLiteral("升级内容：")));
    EXPECT_TRUE(DefaultUpgradeLogText().contains(QStringLiteral("正式版发布！")));

    WriteBytes(path, "office notes");
    // A second install over an existing file succeeds and leaves its bytes unchanged.
    ASSERT_TRUE(InstallUpgradeLog(folder.path(), &error));
    EXPECT_EQ(ReadBytes(path), QByteArray("office notes")); // an existing log stays
}
