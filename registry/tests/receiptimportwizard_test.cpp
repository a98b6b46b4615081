// 批量导入收据 as the program opens it: the main window's command, after the
// windows are registered, opens the import wizard with the receipts
// category; a workbook of several receipts is mapped and imported through
// the wizard's widgets, and the result page lists what was saved and what
// failed.
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "receipts/housestate.h"
#include "registry/receiptimport.h"
#include "importtext.h"
#include "importwizardsupport.h"
#include "registry/ui/frm_aa_inputdata1.h"
#include "registry/ui/importmappingeditor.h"
#include "registry/ui/registrywindows.h"
#include "registrytestsupport.h"
#include "shell/main/windowregistry.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/qtprinters.h"

#include "ui_TFrm_AA_InputData1.h"

#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// Each test starts with operator 1 published, pointAmt 2, the registry windows and the house-state
// recompute registered, and two charge items and two houses in the fixture database; TearDown sets
// each of those globals back to its empty or default value.
class ReceiptImportWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        PublishTestOperator(1, Q("管理员"), true);
        SystemSettings s;
        s.pointAmt = 2;
        ReplaceSettings(s);
        // The registry is reset before registering, so the import command finds the windows
        // registered here.
        ResetWindowRegistry();
        RegisterRegistryWindows();
        // Installs a handler that TearDown removes again with
        // SetUpdateHouseChargeItemStateHandler({}).
        RegisterHouseStateRecompute();
        SqlConnection db = fx.data();
        // Charge items are found by tablecode: WY and SF exist, so the workbook's NOPE line can
        // only fail.
        db.exec(Q("insert into aa_chargeitem(chargeitemid,tablecode,name,chargeflag,cycleflag,dfrate) values"
                  "(1,'WY','物业费',0,1,1),(2,'SF','水费',1,4,2)"));
        // Houses 1-101 and 1-102 exist; the workbook's 9-999 does not.
        db.exec(Q("insert into aa_house(houseid,tablecode,name,marea,units,floors,yjamt,useflag) values"
                  "(1,'1-101','张三',88,1,1,0,0),(2,'1-102','李四',90,1,1,0,0)"));
    }
    void TearDown() override
    {
        SetUpdateHouseChargeItemStateHandler({});
        ResetWindowRegistry();
        PublishOperator({});
        gLoggedIn = false;
        ReplaceSettings(SystemSettings{});
    }
    // The workbook: its header repeats the template's labels.
    QString writeWorkbook()
    {
        const QString path = fx.file(QStringLiteral("receipts.xlsx"));
        // libxlsxwriter takes a local 8-bit file name, hence QFile::encodeName.
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "收据");
        // Columns 0 to 10 in this order; the mapping page's expected choices are these indexes.
        const char *const header[] = {"*明细行数", "单据编号", "开单日期", "*门牌号", "*收费编号", "*收费名称",
                                      "起始日期", "起码", "止码", "数量", "单价"};
        for (int c = 0; c < int(std::size(header)); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
        // Receipts are read by their *明细行数 count. Row 1 says 2, so rows 1 and 2 form receipt 1.
        // Row 3 is receipt 2, with an unknown house. Row 4 is receipt 3, with the count x. Row 5
        // is receipt 4, with charge NOPE. Row 6 is receipt 5, numbered HAND-8. Row 7 is receipt 6,
        // which asks for 3 lines when only one row is left.
        const QList<QStringList> rows = {
            {"2", "", "2024-03-01", "1-101", "WY", "物业费", "2024-01-01", "", "", "3", "2.5"},
            {"", "", "", "", "SF", "水费", "", "100", "120", "", "3"},
            {"1", "", "2024-03-02", "9-999", "WY", "物业费", "2024-01-01", "", "", "1", "2.5"},
            {"x", "", "", "1-102", "WY", "物业费", "", "", "", "1", "1"},
            {"1", "HAND-7", "2024-03-03", "1-102", "NOPE", "未知", "", "", "", "1", "1"},
            {"1", "HAND-8", "2024-03-04", "1-102", "WY", "物业费", "2024-02-01", "", "", "1", "2.5"},
            {"3", "", "", "1-101", "WY", "物业费", "2024-04-01", "", "", "1", "2.5"},
        };
        // Empty strings are not written, so blank cells are absent from the sheet.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                           nullptr);
        // This uses EXPECT rather than ASSERT because gtest's fatal assertions need a void
        // function, and this one returns the path.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Returns WaitFor's result, which each step asserts.
    static bool settle(TFrm_AA_InputData1 &w) { return WaitFor([&w] { return !w.isBusy(); }); }

    FixtureDb fx;
    MessageBoxAnswerer boxes;
};

TEST_F(ReceiptImportWizard, TheCommandImportsReceiptsAndListsTheirResults)
{
    const QString path = writeWorkbook();
    // The lambda works on the wizard that the command opened; the database checks below run after
    // RunImportCommand returns.
    RunImportCommand(QStringLiteral("B_Y_Input_Bill"), [&](TFrm_AA_InputData1 &wizard) {
        TFrm_AA_InputData1 *w = &wizard;
        Ui::TFrm_AA_InputData1 *ui = w->form();
        EXPECT_EQ(w->windowTitle(), Q("导入收据资料"));
        ASSERT_EQ(ui->Box_InputFlag->count(), 1);
        EXPECT_EQ(ui->Box_InputFlag->itemText(0), Q("收据资料"));
        w->ChooseWorkbook(path);
        ASSERT_TRUE(settle(*w));
        // BitBtn2 advances one page; here it goes from the file page to the mapping page, index 1.
        click(ui->BitBtn2);
        ASSERT_TRUE(settle(*w));
        ASSERT_EQ(ui->PageControl1->currentIndex(), 1);
        ImportMappingEditor *m = w->mapping();
        // There is one mapping row per template field; choice is the workbook column picked for
        // the row, or -1 when none matched.
        ASSERT_EQ(m->rowCount(), 26);
        EXPECT_EQ(m->label(0), Q("*明细行数"));
        EXPECT_EQ(m->choice(0), 0);
        EXPECT_EQ(m->choice(16), 4); // *收费编号
        EXPECT_EQ(m->choice(1), 1);  // 单据编号
        EXPECT_EQ(m->choice(5), -1); // 业主姓名: no such column
        // A fixed size gives the screenshot the same dimensions on each run.
        w->resize(852, 520);
        SaveScreenshot(*w, "registry-receipt-import-mapping.png");
        // The second press imports and shows the results page, index 2.
        click(ui->BitBtn2);
        ASSERT_TRUE(settle(*w));
        ASSERT_EQ(ui->PageControl1->currentIndex(), 2);
        // Successes are numbered by receipt: 1 (two detail lines, house 1-101) and 5 (HAND-8,
        // house 1-102).
        EXPECT_EQ(Captions(ui->ListView3),
                  QStringList({Q("导入成功！第(1)笔收据！"), Q("导入成功！第(5)笔收据！")}));
        // Receipt 2 names house 9-999, receipt 3 has the count x, receipt 4 uses charge code NOPE,
        // and receipt 6 asks for 3 lines when one row is left.
        EXPECT_EQ(Captions(ui->ListView2),
                  QStringList({Q("导入失败！第(2)笔收据！门牌号不存在！"), Q("导入失败！第(3)笔收据！明细行数错误！"),
                               Q("导入失败！第(4)笔收据！收费编号不存在！"),
                               Q("导入失败！第(6)笔收据！明细行数错误！")}));
        w->resize(852, 520);
        SaveScreenshot(*w, "registry-receipt-import-results.png");
    });
    SqlConnection db = fx.data();
    EXPECT_EQ(db.scalar(Q("select count(*) from ss_sale")).toInt(), 2);
    // Receipt 5 keeps the number written in its row.
    EXPECT_EQ(db.scalar(Q("select billcode from ss_sale where houseid=2")).toString(), Q("HAND-8"));
    // House 1's receipt sums its two lines: 3 × 2.5 = 7.5 for WY, plus 120 for the SF meter line.
    EXPECT_DOUBLE_EQ(db.scalar(Q("select totalamt from ss_sale where houseid=1")).toDouble(), 7.5 + 120);
    EXPECT_EQ(db.scalar(Q("select enddate from aa_housechargeitem where houseid=2 and chargeitemid=1")).isNull(), false);
    // every failure line went to the error log
    int logged = 0;
    // Counts only the entries that carry both C_10000 and the receipt wording, one per failure
    // listed above.
    for (const QString &entry : fx.errorLogEntries())
        logged += entry.contains(QStringLiteral("C_10000")) && entry.contains(Q("笔收据！")) ? 1 : 0;
    EXPECT_EQ(logged, 4);
}

} // namespace
