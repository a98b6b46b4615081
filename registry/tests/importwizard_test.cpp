// The import wizard opened as the program opens it (the main window's
// 导入业主 command after the windows are registered), driven through its
// widgets on a fresh database with workbooks written by the test.
#include "core/export/biff8writer.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "registry/importtemplates.h"
#include "registry/ownerimport.h"
#include "importtext.h"
#include "importwizardsupport.h"
#include "registry/ui/frm_aa_inputdata1.h"
#include "registry/ui/importmappingeditor.h"
#include "registry/ui/registrywindows.h"
#include "registrytestsupport.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fifowatchdog.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/urlcatcher.h"

#include "ui_TFrm_AA_InputData1.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A worksheet to write: rows[0] is the header, and writeXls leaves empty cells unwritten.
struct FixtureSheet {
    QString name;
    QList<QStringList> rows; // the header row first
};

// Gives one visibility flag per tab; the wizard is expected to show only the current page's tab.
QList<bool> VisibleTabs(QTabWidget *pages)
{
    QList<bool> out;
    for (int i = 0; i < pages->count(); ++i)
        out << pages->isTabVisible(i);
    return out;
}

class ImportWizard : public ::testing::Test {
protected:
    // The test operator, default settings and a freshly filled window registry come first, so that
    // the main window's import command can open the wizard. File URLs go to `opened` instead of
    // the desktop. The one category, named 住宅, gets key 7, which the import test later expects on
    // its imported house.
    void SetUp() override
    {
        PublishTestOperator(1, Q("管理员"), true);
        ReplaceSettings(SystemSettings{});
        ResetWindowRegistry();
        RegisterRegistryWindows();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        SqlConnection conn = fx.data();
        conn.exec(QStringLiteral("insert into aa_housetype(housetypeid,name,levelcode) values(7,?,'0001')"), {Q("住宅")});
    }
    // Undoes SetUp's global changes, so the next test starts with default URL handling, an empty
    // registry and no logged-in operator.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ResetWindowRegistry();
        PublishOperator({});
        gLoggedIn = false;
    }

    // Opens the wizard through the main window's command, runs `drive` on it
    // and closes it.
    void runWizard(const std::function<void(TFrm_AA_InputData1 &)> &drive)
    {
        // Goes through RunImportCommand with the command's name rather than constructing the
        // window, so the wizard is reached the way the main window reaches it.
        RunImportCommand(QStringLiteral("B_B_Input_Goods"), drive);
    }

    // Writes the sheets as an .xls workbook into the fixture's folder and returns its path. It
    // uses EXPECT rather than ASSERT because the helper returns a value.
    QString writeXls(const QString &name, const QList<FixtureSheet> &sheets)
    {
        xls::Workbook book;
        for (const FixtureSheet &s : sheets) {
            xls::Sheet &sheet = book.addSheet(s.name);
            for (int r = 0; r < s.rows.size(); ++r)
                for (int c = 0; c < s.rows[r].size(); ++c)
                    if (!s.rows[r][c].isEmpty())
                        sheet.setText(r, c, s.rows[r][c]);
        }
        const QString path = fx.file(name);
        EXPECT_TRUE(book.save(path));
        return path;
    }

    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Loading a workbook and running the import both finish after the call returns, so each step
    // waits here until the wizard is no longer busy; this returns false if WaitFor gives up.
    static bool settle(TFrm_AA_InputData1 &w) { return WaitFor([&w] { return !w.isBusy(); }); }
    // Page 1 filled with the workbook and 下一步: the mapping page.
    static void toMapping(TFrm_AA_InputData1 &w, const QString &path)
    {
        // Choosing the workbook fills the sheet list. BitBtn2 (下一步) is clicked only after that
        // settles; page index 1 is the mapping.
        w.ChooseWorkbook(path);
        ASSERT_TRUE(settle(w));
        click(w.form()->BitBtn2);
        ASSERT_TRUE(settle(w));
        ASSERT_EQ(w.form()->PageControl1->currentIndex(), 1);
    }
    // ... and on to the import: the results page once it is done.
    static void toResults(TFrm_AA_InputData1 &w, const QString &path)
    {
        toMapping(w, path);
        // 下一步 on the mapping page starts the import; index 2 is the results page.
        click(w.form()->BitBtn2);
        ASSERT_TRUE(settle(w));
        ASSERT_EQ(w.form()->PageControl1->currentIndex(), 2);
    }
    int houseCount() { return fx.data().scalar(QStringLiteral("select count(*) from aa_house")).toInt(); }
    // Only the error-log entries that contain C_10000 count as the import's entries in these
    // tests.
    QStringList importLogEntries()
    {
        QStringList out;
        for (const QString &entry : fx.errorLogEntries())
            if (entry.contains(QStringLiteral("C_10000")))
                out << entry;
        return out;
    }

    FixtureDb fx;
    // Answers each message box and returns the texts shown during a run, so refusals can be
    // compared without blocking the test.
    MessageBoxAnswerer boxes;
    // Receives, in order, the file URLs the wizard asks the desktop to open.
    UrlCatcher opened;
};

TEST_F(ImportWizard, PageOneRefusesMissingChoicesAndFilesAndOpensTheTemplate)
{
    // a.xls has two sheets and b.xls has one, so the second choice can be seen to replace the
    // sheet list; bad.xlsx holds a few bytes that are no workbook.
    const QString first = writeXls(QStringLiteral("a.xls"), {{Q("业主"), {{Q("门牌号")}}}, {Q("其他"), {{Q("x")}}}});
    const QString second = writeXls(QStringLiteral("b.xls"), {{Q("二号"), {{Q("门牌号")}}}});
    QFile bad(fx.file(QStringLiteral("bad.xlsx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PK\x03\x04 not a workbook");
    bad.close();

    runWizard([&](TFrm_AA_InputData1 &w) {
        Ui::TFrm_AA_InputData1 *ui = w.form();
        EXPECT_EQ(w.windowTitle(), Q("导入业主资料"));
        // Only the owners' category is offered, page 1 is the only visible tab, and 上一步 is
        // disabled on the first page.
        ASSERT_EQ(ui->Box_InputFlag->count(), 1);
        EXPECT_EQ(ui->Box_InputFlag->itemText(0), Q("业主资料"));
        EXPECT_EQ(VisibleTabs(ui->PageControl1), QList<bool>({true, false, false}));
        EXPECT_FALSE(ui->BitBtn1->isEnabled());
        EXPECT_TRUE(ui->BitBtn2->isEnabled());
        EXPECT_TRUE(ui->LB_ShowExcel->isHidden());
        EXPECT_TRUE(ui->LB_LoadExcel->isHidden());

        // 下一步 with no file chosen refuses before anything is read.
        EXPECT_EQ(boxes.run([&] { click(ui->BitBtn2); }), QStringList{Q("请选择您要导入的文件！")});

        // the template: missing, then written as the creation step writes it
        EXPECT_EQ(boxes.run([&] { QTest::mouseClick(ui->Label5, Qt::LeftButton); }), QStringList{Q("导入模板不存在！")});
        QString error;
        // InstallImportTemplates writes the templates into the program folder as the creation step
        // does. The second click on Label5 shows no box and hands the template's file URL to the
        // catcher.
        ASSERT_TRUE(InstallImportTemplates(fx.path(), &error)) << error.toStdString();
        EXPECT_TRUE(boxes.run([&] { QTest::mouseClick(ui->Label5, Qt::LeftButton); }).isEmpty());
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(fx.file(Q("Template/业主资料导入模板.xls"))));

        EXPECT_EQ(boxes.run([&] { w.ChooseWorkbook(fx.file(QStringLiteral("none.xlsx"))); }),
                  QStringList{Q("您要导入的文件不存在，请重新选择！")});

        // a FIFO named like a workbook: refused at once in the words of every
        // chosen file that is none, never waited for
        ASSERT_TRUE(MakeFifo(fx.file(QStringLiteral("pipe.xlsx"))));
        {
            // The watchdog lives only for this block, and the check after the choice expects
            // fired() to stay false, meaning the wizard never waited on the pipe.
            FifoWatchdog watchdog(fx.file(QStringLiteral("pipe.xlsx")));
            EXPECT_EQ(boxes.run([&] {
                w.ChooseWorkbook(fx.file(QStringLiteral("pipe.xlsx")));
                settle(w);
            }),
                      QStringList{Q("不能读取“pipe.xlsx”：它是设备、管道等特殊文件，不是普通文件，请另选文件！")});
            EXPECT_FALSE(watchdog.fired()) << "the wizard waited on the FIFO";
        }
        EXPECT_EQ(ui->Box_Sheet->count(), 0);
        QFile::remove(fx.file(QStringLiteral("pipe.xlsx")));

        // through the file dialog; a second workbook replaces the sheet list
        auto answer = AnswerFileDialog(fx.path(), QStringLiteral("a.xls"), Q("Excel文件(*.xls,*.xlsx) (*.xls *.xlsx)"));
        // SpeedButton1 opens the file dialog, which the answerer fills with a.xls; the edit then
        // shows the full path and the first sheet becomes current.
        click(ui->SpeedButton1);
        ASSERT_TRUE(settle(w));
        EXPECT_EQ(ui->Edit1->text(), first);
        ASSERT_EQ(ui->Box_Sheet->count(), 2);
        EXPECT_EQ(ui->Box_Sheet->itemText(1), Q("其他"));
        EXPECT_EQ(ui->Box_Sheet->currentText(), Q("业主"));
        // A fixed size keeps the screenshot the same from run to run.
        w.resize(852, 520);
        SaveScreenshot(w, "registry-import-file.png");
        w.ChooseWorkbook(second);
        ASSERT_TRUE(settle(w));
        ASSERT_EQ(ui->Box_Sheet->count(), 1);
        EXPECT_EQ(ui->Box_Sheet->currentText(), Q("二号"));

        // removed between the choice and 下一步
        ASSERT_TRUE(QFile::remove(second));
        // The file is checked again at 下一步, not only when chosen, so removing it keeps the wizard
        // on page 0.
        EXPECT_EQ(boxes.run([&] { click(ui->BitBtn2); }), QStringList{Q("您要导入的文件不存在，请重新选择！")});
        EXPECT_EQ(ui->PageControl1->currentIndex(), 0);

        // a damaged workbook: its reason, no sheets
        const QStringList damaged = boxes.run([&] {
            w.ChooseWorkbook(bad.fileName());
            settle(w);
        });
        ASSERT_EQ(damaged.size(), 1);
        // The prefix is 21 characters, so a length over 22 means at least two characters of detail
        // from the reader follow it.
        EXPECT_TRUE(damaged[0].startsWith(Q("您要导入的文件错误，请重新选择！详细信息：")) && damaged[0].size() > 22)
            << damaged[0].toStdString();
        EXPECT_EQ(ui->Box_Sheet->count(), 0);
        // With no sheet to choose, 下一步 refuses on the sheet rather than on the file.
        EXPECT_EQ(boxes.run([&] { click(ui->BitBtn2); }), QStringList{Q("请选择您要导入的工作表！")});
        EXPECT_EQ(ui->PageControl1->currentIndex(), 0);
    });
    // the template holds the mapping labels as its header row
    WorkbookReader reader;
    // Read after the wizard closes: the template's header row is the mapping's labels in order,
    // and the template has no data rows.
    ASSERT_TRUE(reader.open(fx.file(Q("Template/业主资料导入模板.xls")))) << reader.errorText().toStdString();
    WorkbookTable table;
    ASSERT_TRUE(reader.readSheet(0, &table));
    QStringList labels;
    for (const ImportMappingRow &row : OwnerImportMapping())
        labels << row.label;
    EXPECT_EQ(table.columns, labels);
    EXPECT_TRUE(table.rows.empty());
}

TEST_F(ImportWizard, MappingPageMatchesColumnsAndRequiresTheStarredRows)
{
    // The header tests the matching. 门牌号 finds the starred *门牌号 row, *业主姓名 matches as written and
    // 联系电话 finds row 2, while neither 面积 with its trailing space nor 电话 is given to any row.
    const QString path = writeXls(QStringLiteral("owners.xls"),
                                  {{Q("Sheet1"),
                                    {{Q("门牌号"), Q("*业主姓名"), Q("面积 "), Q("联系电话"), Q("电话")},
                                     {Q("1-1"), Q("甲"), Q("1"), Q("2"), Q("3")}}}});
    runWizard([&](TFrm_AA_InputData1 &w) {
        Ui::TFrm_AA_InputData1 *ui = w.form();
        toMapping(w, path);
        ImportMappingEditor *m = w.mapping();
        ASSERT_EQ(m->rowCount(), 22);
        EXPECT_EQ(m->label(0), Q("*门牌号"));
        // Every row starts unmatched (-1) except the three rows the header finds.
        QList<int> expected(22, -1);
        expected[0] = 0; // 门牌号 for *门牌号
        expected[1] = 1; // *业主姓名 as it is
        expected[2] = 3; // 联系电话
        EXPECT_EQ(m->choices(), expected);
        EXPECT_EQ(m->choiceText(1), Q("*业主姓名"));
        EXPECT_EQ(w.gImportFieldNames, OwnerImportFieldNames());
        EXPECT_EQ(VisibleTabs(ui->PageControl1), QList<bool>({false, true, false}));
        EXPECT_TRUE(ui->BitBtn1->isEnabled());
        EXPECT_TRUE(ui->BitBtn2->isEnabled());
        w.resize(852, 520);
        SaveScreenshot(w, "registry-import-mapping.png");

        // Backspace empties a row: 下一步 refuses
        QTableWidget *grid = ui->ValueListEditor1;
        // Backspace on the label cell of row 0 clears that row's choice. Since the row is starred,
        // 下一步 then refuses and the mapping page stays.
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_Backspace);
        EXPECT_EQ(m->choice(0), -1);
        EXPECT_TRUE(m->choiceText(0).isEmpty());
        EXPECT_EQ(boxes.run([&] { click(ui->BitBtn2); }), QStringList{Q("带*号的为必选字段，请重新选择！")});
        EXPECT_EQ(ui->PageControl1->currentIndex(), 1);

        // picked again from the row's list: the empty entry, then the file's columns
        grid->setCurrentCell(0, 1);
        // Editing the choice cell opens a combo named PickList with six entries: an empty one and
        // the file's five columns, up to 20 of them shown at once.
        grid->edit(grid->model()->index(0, 1));
        // A QPointer is used because choosing ends the edit, after which the combo may already be
        // deleted; the check further down accepts it either gone or hidden.
        QPointer<QComboBox> pick = grid->findChild<QComboBox *>(QStringLiteral("PickList"));
        ASSERT_NE(pick, nullptr);
        EXPECT_EQ(pick->count(), 6);
        EXPECT_EQ(pick->maxVisibleItems(), 20);
        // End picks the last entry, 电话, which is the file's column 4.
        QTest::keyClick(pick, Qt::Key_End); // a choice ends the edit
        EXPECT_EQ(m->choiceText(0), Q("电话"));
        EXPECT_EQ(m->choice(0), 4);
        EXPECT_TRUE(!pick || !pick->isVisible());

        // Delete on the name row
        grid->setFocus();
        grid->setCurrentCell(1, 0);
        QTest::keyClick(grid, Qt::Key_Delete);
        EXPECT_EQ(m->choice(1), -1);
        EXPECT_EQ(boxes.run([&] { click(ui->BitBtn2); }), QStringList{Q("带*号的为必选字段，请重新选择！")});

        // 上一步 to page 1; 下一步 rebuilds the mapping
        click(ui->BitBtn1);
        // Going back hides the mapping tab and disables 上一步. 下一步 then builds the mapping afresh
        // from the file, so the cleared and changed rows match again as they did at first.
        EXPECT_EQ(ui->PageControl1->currentIndex(), 0);
        EXPECT_EQ(VisibleTabs(ui->PageControl1), QList<bool>({true, false, false}));
        EXPECT_FALSE(ui->BitBtn1->isEnabled());
        click(ui->BitBtn2);
        ASSERT_TRUE(settle(w));
        EXPECT_EQ(ui->PageControl1->currentIndex(), 1);
        EXPECT_EQ(m->choices(), expected);
    });
    // The import never ran, so no house was written.
    EXPECT_EQ(houseCount(), 0);
}

TEST_F(ImportWizard, ImportListsResultsExportsThemAndRunsAgain)
{
    // Row 2 is a new number with category 住宅, row 3 repeats that number, and row 4 has no number
    // and a name with an apostrophe.
    const QString path = writeXls(QStringLiteral("owners.xls"),
                                  {{Q("业主"),
                                    {{Q("*门牌号"), Q("*业主姓名"), Q("类别"), Q("面积")},
                                     {Q("1-101"), Q("张三"), Q("住宅"), Q("88.5")},
                                     {Q("1-101"), Q("李四"), QString(), QString()},
                                     {QString(), Q("O'Neil"), QString(), QString()}}}});
    QByteArray successFile;
    runWizard([&](TFrm_AA_InputData1 &w) {
        Ui::TFrm_AA_InputData1 *ui = w.form();
        toResults(w, path);
        EXPECT_EQ(VisibleTabs(ui->PageControl1), QList<bool>({false, false, true}));
        EXPECT_TRUE(ui->BitBtn1->isEnabled());
        EXPECT_FALSE(ui->BitBtn2->isEnabled());
        // Result lines carry the sheet row, counting the header as row 1.
        EXPECT_EQ(Captions(ui->ListView3), QStringList({Q("导入成功！行(2)"), Q("导入成功！行(4)")}));
        EXPECT_EQ(Captions(ui->ListView2), QStringList{Q("导入失败！行(3)门牌号重复！")});
        EXPECT_TRUE(ui->ProgressBar1->isHidden());
        // The bar's maximum is the three data rows; after the run it is hidden and back at 0.
        EXPECT_EQ(ui->ProgressBar1->maximum(), 3);
        EXPECT_EQ(ui->ProgressBar1->value(), 0);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
        w.resize(852, 520);
        SaveScreenshot(w, "registry-import-results.png");

        // the popup's two exports into the program folder, then opened
        EXPECT_EQ(ui->ListView3->contextMenuPolicy(), Qt::CustomContextMenu);
        // N1 writes the success lines and N2 the failure lines into the program folder, and each
        // file is then opened, in that order.
        ui->N1->trigger();
        ui->N2->trigger();
        ASSERT_EQ(opened.urls.size(), 2);
        EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(fx.file(QStringLiteral("InSuccessInfo.txt"))));
        EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(fx.file(QStringLiteral("InErrorInfo.txt"))));
        QFile f(fx.file(QStringLiteral("InSuccessInfo.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        successFile = f.readAll();

        // back to the mapping and again: only the second run's lines (the
        // empty number is generated anew)
        click(ui->BitBtn1);
        // 上一步 from the results returns to the mapping. Running again clears the lists, so the
        // second run's lines show row 2 failing on the number the first run stored and row 4
        // succeeding with a newly generated number.
        EXPECT_EQ(ui->PageControl1->currentIndex(), 1);
        click(ui->BitBtn2);
        ASSERT_TRUE(settle(w));
        EXPECT_EQ(Captions(ui->ListView3), QStringList{Q("导入成功！行(4)")});
        EXPECT_EQ(Captions(ui->ListView2), QStringList({Q("导入失败！行(2)门牌号重复！"), Q("导入失败！行(3)门牌号重复！")}));

        // a result file that cannot be written says so and opens nothing
        ASSERT_TRUE(QFile::remove(fx.file(QStringLiteral("InErrorInfo.txt"))));
        // A folder in place of the error file makes writing it fail: one box starting with 导出失败！
        // and no further URL.
        ASSERT_TRUE(QDir(fx.path()).mkdir(QStringLiteral("InErrorInfo.txt")));
        const QStringList shown = boxes.run([&] { ui->N2->trigger(); });
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(Q("导出失败！"))) << shown[0].toStdString();
        EXPECT_EQ(opened.urls.size(), 2);
    });
    // Read after the wizard closed: CP936 lines, each ended by CR CR LF.
    EXPECT_EQ(successFile, ToCp936(Q("导入成功！行(2)")) + "\r\r\n" + ToCp936(Q("导入成功！行(4)")) + "\r\r\n");
    EXPECT_EQ(houseCount(), 3);
    // The category is matched by name to the key 7 inserted in SetUp.
    EXPECT_EQ(fx.data().scalar(QStringLiteral("select housetypeid from aa_house where tablecode='1-101'")).toInt(), 7);
    // Both runs stored the numberless O'Neil row, which gives three houses in all.
    EXPECT_EQ(fx.data().scalar(QStringLiteral("select count(*) from aa_house where name=?"), {Q("O'Neil")}).toInt(), 2);
    // every failure line of both runs in the error log
    const QStringList logged = importLogEntries();
    // One failure comes from the first run and two from the second, with the first run's failure
    // logged first.
    ASSERT_EQ(logged.size(), 1 + 2);
    EXPECT_TRUE(logged[0].contains(Q("导入失败！行(3)门牌号重复！"))) << logged[0].toStdString();
}

// An exception while a row is processed (here the category look-up, its
// table gone) gives that row's failure line and its error-log entry and ends
// the import; the wizard is usable again.
TEST_F(ImportWizard, AnExceptionInARowIsReportedAndEndsTheImport)
{
    const QString path = writeXls(QStringLiteral("owners.xls"),
                                  {{Q("Sheet1"),
                                    {{Q("*门牌号"), Q("*业主姓名"), Q("类别")},
                                     {Q("1-1"), Q("甲"), Q("住宅")},
                                     {Q("1-2"), Q("乙"), Q("住宅")}}}});
    // Dropping the category table makes the look-up on the first data row throw.
    fx.data().exec(QStringLiteral("drop table aa_housetype"));
    QStringList failures;
    runWizard([&](TFrm_AA_InputData1 &w) {
        toResults(w, path);
        EXPECT_TRUE(Captions(w.form()->ListView3).isEmpty());
        failures = Captions(w.form()->ListView2);
        // the reason is read whole, never cut with "…"
        QTreeWidget *errors = w.form()->ListView2;
        ASSERT_EQ(errors->topLevelItemCount(), 1);
        const QString whole = errors->topLevelItem(0)->text(0);
        EXPECT_EQ(errors->textElideMode(), Qt::ElideNone);
        // The column is at least as wide as the whole text, and the tooltip repeats that text.
        EXPECT_GE(errors->header()->sectionSize(0), errors->fontMetrics().horizontalAdvance(whole));
        EXPECT_EQ(errors->topLevelItem(0)->toolTip(0), whole);
        // After the failure the wizard is enabled again and the bar is hidden.
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(w.form()->ProgressBar1->isHidden());
    });
    ASSERT_EQ(failures.size(), 1);
    // The prefix 导入失败！行(2) is nine characters, so a longer line means a reason follows. Row 3 is
    // never tried, and no house is written.
    EXPECT_TRUE(failures[0].startsWith(Q("导入失败！行(2)")) && failures[0].size() > 9) << failures[0].toStdString();
    EXPECT_EQ(houseCount(), 0);
    const QStringList logged = importLogEntries();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(failures[0]));
}

TEST_F(ImportWizard, AHeaderOnlySheetRunsFromZeroToZeroAndWritesNothing)
{
    const QString path = writeXls(QStringLiteral("empty.xls"), {{Q("Sheet1"), {{Q("*门牌号"), Q("*业主姓名")}}}});
    runWizard([&](TFrm_AA_InputData1 &w) {
        Ui::TFrm_AA_InputData1 *ui = w.form();
        toResults(w, path);
        // With no data rows the bar runs to a maximum of 0.
        EXPECT_EQ(ui->ProgressBar1->maximum(), 0);
        EXPECT_TRUE(ui->ProgressBar1->isHidden());
        EXPECT_EQ(ui->ListView3->topLevelItemCount() + ui->ListView2->topLevelItemCount(), 0);
        // Exporting empty lists writes no file and opens nothing, as checked after the wizard
        // closes.
        ui->N1->trigger();
        ui->N2->trigger();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(houseCount(), 0);
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_FALSE(QFile::exists(fx.file(QStringLiteral("InSuccessInfo.txt"))));
    EXPECT_FALSE(QFile::exists(fx.file(QStringLiteral("InErrorInfo.txt"))));
    EXPECT_TRUE(importLogEntries().isEmpty());
}

// While an import runs, page 3 and its result lists are painted under the
// busy window (no pieces of the mapping page stay on screen), and the result
// menu shows its separator as a line without a text beside it.
TEST_F(ImportWizard, TheResultsPagePaintsWhileTheImportRunsAndItsMenuHasAPlainSeparator)
{
    // Forty rows keep the import running long enough to look at the results page before it
    // finishes.
    QList<QStringList> rows{{Q("*门牌号"), Q("*业主姓名")}};
    for (int i = 1; i <= 40; ++i)
        rows << QStringList{QStringLiteral("9-%1").arg(i), Q("业主")};
    const QString path = writeXls(QStringLiteral("many.xls"), {{Q("Sheet1"), rows}});
    runWizard([&](TFrm_AA_InputData1 &w) {
        Ui::TFrm_AA_InputData1 *ui = w.form();
        toMapping(w, path);
        click(ui->BitBtn2);
        // Right after the click the wizard is busy yet already on page 3, with both lists visible
        // and updating.
        EXPECT_TRUE(w.isBusy());
        EXPECT_EQ(ui->PageControl1->currentIndex(), 2);
        for (QTreeWidget *list : {ui->ListView3, ui->ListView2}) {
            EXPECT_TRUE(list->updatesEnabled()) << list->objectName().toStdString();
            EXPECT_TRUE(list->isVisible()) << list->objectName().toStdString();
        }
        ASSERT_TRUE(settle(w));
        EXPECT_EQ(ui->ListView3->topLevelItemCount(), 40);

        auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupMenu1"));
        ASSERT_TRUE(menu);
        QStringList shown;
        for (QAction *a : menu->actions())
            shown << (a->isSeparator() ? QStringLiteral("[line]") + a->text() : a->text());
        EXPECT_EQ(shown, QStringList({Q("导出成功信息(Txt)"), Q("[line]"), Q("导出错误信息(Txt)")}));
    });
    EXPECT_EQ(houseCount(), 40);
}

// 查看导入模板 with a template that nothing on the desktop opens says so.
TEST_F(ImportWizard, ATemplateTheDesktopCannotOpenIsSaid)
{
    // An empty file is put at category 0's template path, which is relative to the program folder.
    const ImportCategory *c = FindImportCategory(0);
    ASSERT_TRUE(c);
    const QString path = QDir(fx.path()).filePath(c->templatePath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file")); // the offscreen desktop opens nothing
    runWizard([&](TFrm_AA_InputData1 &w) {
        // The box names the path with the platform's separators.
        EXPECT_EQ(boxes.run([&] { w.onShowTemplate(); }), QStringList{Q("无法打开：") + QDir::toNativeSeparators(path)});
    });
}

// A wizard destroyed while its import waits to hand a row's result over
// neither blocks nor touches the dead window; the run stops there.
TEST_F(ImportWizard, AWizardDestroyedWhileItsImportWaitsIsLeftAlone)
{
    QList<QStringList> rows{{Q("*门牌号"), Q("*业主姓名")}};
    for (int i = 1; i <= 40; ++i)
        rows << QStringList{QStringLiteral("8-%1").arg(i), Q("业主")};
    const QString path = writeXls(QStringLiteral("gone.xls"), {{Q("Sheet1"), rows}});
    // Built directly instead of through the command, with Category set before the window is shown.
    auto *w = new TFrm_AA_InputData1;
    w->Category = 0;
    w->show();
    toMapping(*w, path);
    click(w->form()->BitBtn2);
    // The import has started and is still running when the window is deleted.
    EXPECT_TRUE(w->isBusy());
    delete w; // at once: the worker's steps are still to come
    // Fewer than 40 houses shows that the run ended before its last row, and no box was shown.
    EXPECT_LT(houseCount(), 40);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
}

} // namespace
