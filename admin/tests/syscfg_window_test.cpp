// 系统设置 through the main window's command: editing an option and a
// scheme, the save with its log row and the reload, the checks of the rows,
// a failing save and leaving without a save.
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_syscfg.h"
#include "backupfixture.h"
#include "core/db/numbering.h"
#include "core/settings/systemsettings.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/guisupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Each test gets a fresh admin main window over the base fixture's folder. The settings reload is
// replaced by a counter, so a test can check whether a save asked for a reload without the real
// load running.
class SystemSettingsWindowTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        admin = std::make_unique<AdminMainWindow>();
        main = admin->get();
        // Returning true reports the reload as successful. `reloads` lets tests wait for exactly
        // one reload after a save, or check for none after Escape.
        main->services().loadSystemSettings = [this] {
            ++reloads;
            return true;
        };
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, so the window is destroyed before the base
        // fixture tears down its folder.
        admin.reset();
        BackupFolderTest::TearDown();
    }
    // Runs the command; `edit` works in the opened window once it loaded.
    void run(const std::function<void(TFrm_Clt_SysCfg *)> &edit)
    {
        auto driver = WhenModalOpens<TFrm_Clt_SysCfg>([&](TFrm_Clt_SysCfg *w) {
            // An ASSERT inside this lambda returns only from the lambda. If the window never
            // finishes loading, `edit` is skipped and the failure is recorded.
            ASSERT_TRUE(WaitFor([&] { return w->isLoaded() && !w->isBusy(); }));
            edit(w);
        });
        // `driver` is a local of `run`, so the handler stays in place for the whole command,
        // including the modal window's lifetime.
        main->RunCommand(QStringLiteral("B_S_SysSet"));
    }
    // This looks up the grid by object name and returns null if no child has that name.
    static DataGrid *grid(TFrm_Clt_SysCfg *w, const char *name) { return w->findChild<DataGrid *>(QString::fromLatin1(name)); }
    // Types a value into a cell the way an operator does: F2, the text, Tab.
    static void typeCell(TFrm_Clt_SysCfg *w, const char *gridName, const QString &keyField, const QVariant &key,
                         const QString &field, const QString &text)
    {
        DataGrid *g = grid(w, gridName);
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        // This switches to the tab holding the grid, so the grid is shown and can take the keys
        // that follow.
        tabs->setCurrentWidget(g->parentWidget());
        MemTable *t = g->memTable();
        // The row is found by its key value rather than its position, so the grid's row order does
        // not matter. A missing key fails here and returns from `typeCell`.
        const int row = t->findRow({keyField}, {key});
        ASSERT_GE(row, 0);
        // The memory table's row is mapped to the grid model's index for the field's column, since
        // the view's order can differ from the table's.
        const QModelIndex index = g->gridModel()->indexOfSourceRow(row, g->columnOfField(field));
        g->setFocus();
        g->setCurrentIndex(index);
        QTest::keyClick(g, Qt::Key_F2);
        QString seen;
        // `seen` collects what was found, so a missing editor can be reported in the failure
        // message below.
        QWidget *editor = CellEditor(g, index, &seen);
        ASSERT_NE(editor, nullptr) << seen.toStdString();
        // Selecting all makes the typed text replace the old value instead of being added to it.
        // Editors that are not line edits skip this.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
        // An empty text clears the cell with Delete, since there is nothing to type.
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            TypeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Tab); // commits and goes on to the next cell
    }
    static void save(TFrm_Clt_SysCfg *w)
    {
        // The save is triggered by clicking BitBtn4. The wait that follows lets the callers'
        // checks see the finished save.
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !w->isBusy(); }));
    }
    QString option(const char *key) const
    {
        // This reads the stored value from the database rather than from the window, so it shows
        // what a save actually wrote.
        return db().scalar("select cfgvalues from xt_accountset where cfgkey=?", {QString::fromLatin1(key)}).toString();
    }
    int settingsLogRows() const
    {
        // This counts the settings-change log rows. One save with edits should add exactly one.
        return db().scalar("select count(*) from xt_log where logflag=100 and opcontent='【修改】系统设置、编号设置'").toInt();
    }

    std::unique_ptr<AdminMainWindow> admin;
    TFrm_Main *main = nullptr;
    // Every message box is answered Yes, and its text is recorded for the checks.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    int reloads = 0;
};

} // namespace

TEST_F(SystemSettingsWindowTest, EditsSaveWithOneLogRowAndTheNextNumberFollows)
{
    const QDate today = QDate::currentDate();
    QString example;
    int savedFlag = -1;
    run([&](TFrm_Clt_SysCfg *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("系统设置"));
        // The options grid holds 25 rows and the schemes grid 4.
        EXPECT_EQ(w->FDM_Master1.rowCount(), 25); // the options without the system values
        EXPECT_EQ(w->FDM_Master2.rowCount(), 4);
        typeCell(w, "cxGrid1", "cfgkey", "pagesize", "cfgvalues", QStringLiteral("50"));
        typeCell(w, "cxGrid1", "cfgkey", "amtminus", "cfgvalues", QStringLiteral("是")); // yes/no: becomes 1
        typeCell(w, "cxGrid2", "billconfigid", 4, "billmark", QStringLiteral("收"));
        typeCell(w, "cxGrid2", "billconfigid", 4, "codetype", QStringLiteral("年月"));
        typeCell(w, "cxGrid2", "billconfigid", 4, "separator", QStringLiteral("-"));
        // The example is read from the window before the save. With the settings above, a day in
        // August 2023 gives 收-202308-0001.
        example = w->FDM_Master2.value(w->FDM_Master2.findRow({"billconfigid"}, {4}), u"example").toString();
        SaveScreenshot(w, QStringLiteral("system-settings.png"));
        // Insert and Delete change no rows
        QTest::keyClick(grid(w, "cxGrid2"), Qt::Key_Insert);
        QTest::keyClick(grid(w, "cxGrid2"), Qt::Key_Delete);
        // Insert and Delete on the schemes grid leave the row count at 4.
        EXPECT_EQ(w->FDM_Master2.rowCount(), 4);
        save(w);
        savedFlag = w->SavedFlag;
    });
    EXPECT_EQ(savedFlag, 1);
    EXPECT_EQ(example, QStringLiteral("收-") + today.toString(QStringLiteral("yyyyMM")) + QStringLiteral("-0001"));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(option("pagesize"), "50");
    EXPECT_EQ(option("amtminus"), "1");
    EXPECT_EQ(settingsLogRows(), 1) << db().scalar("select group_concat(opcontent||'/'||logflag) from xt_log").toString().toStdString();
    // The reload is waited for because it can arrive after the window has closed.
    EXPECT_TRUE(WaitFor([&] { return reloads == 1; }));
    EXPECT_EQ(db().scalar("select count(*) from xt_billconfig").toInt(), 4);
    SqlConnection c = db();
    // The next code the numbering gives for scheme 4 today equals the example shown before the
    // save.
    EXPECT_EQ(NextBillCode(c, 4, QString(), today), example);
}

TEST_F(SystemSettingsWindowTest, ASaveWithoutChangesWritesNothingButReloads)
{
    // Saving with no edits writes no log row, yet the settings are still reloaded once.
    run([&](TFrm_Clt_SysCfg *w) { save(w); });
    EXPECT_EQ(settingsLogRows(), 0);
    EXPECT_TRUE(WaitFor([&] { return reloads == 1; }));
}

TEST_F(SystemSettingsWindowTest, EscapeAfterEditsWritesNothing)
{
    run([&](TFrm_Clt_SysCfg *w) {
        typeCell(w, "cxGrid1", "cfgkey", "pagesize", "cfgvalues", QStringLiteral("80"));
        // Escape leaves the window without a save. The stored page size stays at the folder's 30,
        // and no reload happens.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(option("pagesize"), "30");
    EXPECT_EQ(settingsLogRows(), 0);
    EXPECT_EQ(reloads, 0);
}

TEST_F(SystemSettingsWindowTest, AFailingSaveKeepsTheWindowAndItsEdits)
{
    // The trigger aborts every update of xt_accountset, so the save below fails.
    db().exec("create trigger no_settings before update on xt_accountset begin select raise(abort,'locked'); end");
    bool stillOpen = false;
    QString kept;
    run([&](TFrm_Clt_SysCfg *w) {
        typeCell(w, "cxGrid1", "cfgkey", "pagesize", "cfgvalues", QStringLiteral("80"));
        save(w);
        // The window stays visible after the failed save, and its grid still holds the typed 80.
        stillOpen = w->isVisible();
        w->FDM_Master1.locate(u"cfgkey", QStringLiteral("pagesize"));
        kept = w->FDM_Master1.fieldText(u"cfgvalues");
        // the edits go again once the fault is gone
        SqlConnection c = BackupFolderTest::db();
        c.exec("drop trigger no_settings");
        save(w);
    });
    // Only one info box appears, and only one log row is found after a failed save and a good one.
    EXPECT_EQ(boxes.infoTexts(), QStringList{QStringLiteral("保存失败！")});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "80");
    EXPECT_EQ(option("pagesize"), "80");
    EXPECT_EQ(settingsLogRows(), 1);
}

// A new folder's start day (起始日期调整天数) is 0: the next period starts on
// the paid-up day. 系统设置 shows it on 功能设置 and changes it.
TEST_F(SystemSettingsWindowTest, TheStartDayIsZeroInANewFolderAndChangesHere)
{
    // This is the value in the new folder before the window opens.
    EXPECT_EQ(option("autoadd_startdays"), "0");
    run([&](TFrm_Clt_SysCfg *w) {
        DataGrid *g = grid(w, "cxGrid1");
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        // The options grid sits on the 功能设置 tab.
        EXPECT_EQ(tabs->tabText(tabs->indexOf(g->parentWidget())), QStringLiteral("功能设置"));
        const int row = w->FDM_Master1.findRow({QStringLiteral("cfgkey")}, {QStringLiteral("autoadd_startdays")});
        ASSERT_GE(row, 0);
        // Name and value are read through the grid model, which means they are read as shown
        // rather than from the table.
        const QModelIndex name = g->gridModel()->indexOfSourceRow(row, g->columnOfField(QStringLiteral("name")));
        const QModelIndex value = g->gridModel()->indexOfSourceRow(row, g->columnOfField(QStringLiteral("cfgvalues")));
        EXPECT_EQ(name.data().toString(), QStringLiteral("起始日期调整天数"));
        EXPECT_EQ(value.data().toString(), QStringLiteral("0"));
        // Selecting and scrolling to the cell puts the row into view for the screenshot.
        tabs->setCurrentWidget(g->parentWidget());
        g->setCurrentIndex(value);
        g->scrollTo(value);
        SaveScreenshot(w, QStringLiteral("system-settings-start-day.png")); // the guide's picture
        typeCell(w, "cxGrid1", "cfgkey", "autoadd_startdays", "cfgvalues", QStringLiteral("1"));
        save(w);
    });
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(option("autoadd_startdays"), "1");
}
