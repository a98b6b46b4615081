// The receipt picture export: the dialog's choices, the files of a selection
// on a list page, their names, formats and counting.
#include "print_fixture.h"
#include "core/db/datamodule.h"
#include "core/db/dataaccess.h"
#include "receipts/ui/frm_clt_frxexport1.h"
#include "receipts/ui/receiptexport.h"
#include "shell/grid/datagrid.h"
#include "shell/dialogs/showbillinfo.h"
#include "testsupport/guisupport.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Prints "found" when a cell of the first sheet holds the text argv[2].
const char *kSheetFinder = R"PY(
import sys
path, want = sys.argv[1], sys.argv[2]
if path.endswith(".xlsx"):
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    cells = [c.value for row in ws.iter_rows() for c in row]
else:
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    cells = [sh.cell(r, c).value for r in range(sh.nrows) for c in range(sh.ncols)]
print("found" if any(isinstance(v, str) and want in v for v in cells) else "missing")
)PY";

// Creates the screenshots folder under the build tree when it is missing and returns its path; the
// dialog test saves its grab there.
QString screenshots()
{
    const QString dir = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// A list of five receipts on page 2 standing in for the receipt query.
class ReceiptExportTest : public PrintFixture {
protected:
    // Builds five receipts, alternating the argument 1, 2, and installs a fresh TClt_DM1 as the
    // global Clt_DM1. The export reads its grid, table, key field and page number from that
    // global, so all of them are set before any test runs. printFixed is turned off so each
    // receipt gets its own file.
    ReceiptExportTest()
    {
        for (int i = 0; i < 5; ++i)
            ids.append(receipt(i % 2 + 1));
        // Owned by the fixture; the destructor clears the global before deleting it, so Clt_DM1
        // never points at a freed module.
        dm = new TClt_DM1;
        Clt_DM1 = dm;
        loadList();
        EXPECT_EQ(list.rowCount(), 5);
        grid.setMemTable(&list);
        grid.setColumns({MakeGridColumn(QStringLiteral("billcode"), QStringLiteral("单据编号"), 160),
                         MakeGridColumn(QStringLiteral("printqty"), QStringLiteral("打印次数"), 80)});
        grid.resize(400, 300);
        grid.show();
        Clt_DM1->ExportGrid = &grid;
        Clt_DM1->ExportTable = &list;
        Clt_DM1->ExportKeyField = QStringLiteral("saleid");
        // The page number becomes the first part of every file name, which is why the expected
        // names start with "2_".
        Clt_DM1->ExportPageNo = 2;
        // The trailing slash matters: file names are appended to out by plain concatenation, as
        // the unwritable-target test does.
        out = fx.file(QStringLiteral("导出打印图片/新建/"));
        gExportImageDir = out;
        gExportImageStyleId = 1;
        gExportImageFormat = 1;
        UpdateSettings([](SystemSettings &s) { s.printFixed = false; });
    }
    ~ReceiptExportTest() override
    {
        Clt_DM1 = nullptr;
        delete dm;
    }
    void loadList()
    {
        // Ordered by saleid ascending. The tests rely on row i of the list being ids[i], both for
        // selection and for the printqty read back.
        OpenQueryToMemTable(list, 0, QStringLiteral("ss_sale"), QStringLiteral("saleid,billcode,printqty"),
                            QStringLiteral("saleid asc"), 0, QString());
    }
    // Selects rows of the list (from 0), in this order.
    void select(const QList<int> &rows)
    {
        // The selection is cleared first so a row picked by an earlier call is not exported again.
        grid.selectionModel()->clearSelection();
        for (int r : rows)
            grid.selectionModel()->select(grid.model()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Runs the export and waits for its end.
    QStringList exportSelection()
    {
        // Collects the texts of the message boxes shown during the export; an empty list means the
        // export ended silently.
        MessageBoxAnswerer boxes;
        ExportPrintImages();
        // The export runs on a worker. Right after the call exactly one export is running and the
        // grid is disabled. It is enabled again only once the count drops to 0.
        EXPECT_EQ(RunningReceiptExports(), 1);
        EXPECT_FALSE(grid.isEnabled()); // behind the busy window
        EXPECT_TRUE(WaitFor([] { return RunningReceiptExports() == 0; }));
        EXPECT_TRUE(grid.isEnabled());
        return boxes.texts();
    }
    QStringList files() const
    {
        return QDir(out).entryList(QDir::Files, QDir::Name);
    }

    QList<qint64> ids;
    TClt_DM1 *dm = nullptr;
    MemTable list;
    DataGrid grid;
    QString out;
};

// The name is page, the row's number n, then the header's values joined by "_", then the
// extension. A "/" in a value becomes "_" ("A/../B" gives "A___B"). With every value empty, or no
// header at all, the timestamp takes their place.
TEST_F(ReceiptExportTest, FileNamesFollowThePageTheRowsAndTheReceipt)
{
    MemTable header;
    header.open({{QStringLiteral("单据编号"), FieldKind::Text}, {QStringLiteral("收款日期"), FieldKind::Text},
                 {QStringLiteral("门牌号"), FieldKind::Text}, {QStringLiteral("业主姓名"), FieldKind::Text}});
    struct Case {
        QStringList values;
        int n;
        report::ExportFormat format;
        QString name;
    };
    const QList<Case> cases{
        {{"SK001", "2023-08-18", "3-2-101", "张三"}, 4, report::ExportFormat::Pdf, "2_4_SK001_2023-08-18_3-2-101_张三.pdf"},
        {{"A/../B", "2023-08-18", "1", "x"}, 1, report::ExportFormat::Jpeg, "2_1_A___B_2023-08-18_1_x.jpg"},
        {{"", "", "", ""}, 5, report::ExportFormat::Xlsx, "2_5_20231201093000.xlsx"},
        {{QString(200, u'号'), "", "", ""}, 1, report::ExportFormat::Tiff, {}},
    };
    for (const Case &c : cases) {
        header.clearRows();
        // The header holds exactly one row, the receipt whose values name the file.
        const QVariant row[] = {c.values[0], c.values[1], c.values[2], c.values[3]};
        header.appendLoadedRow(row);
        const QString name = ExportFileName(2, c.n, &header, QStringLiteral("20231201093000"), c.format);
        // An empty expected name marks the case checked only by the length and slash rules below.
        if (!c.name.isEmpty()) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_FALSE(name.contains(u'/'));
    }
    EXPECT_EQ(ExportFileName(2, 1, nullptr, QStringLiteral("20231201093000"), report::ExportFormat::Pdf),
              QStringLiteral("2_1_20231201093000.pdf"));
}

// Rows 0, 3 and 4 give n = 1, 4 and 5, which is the row number plus one, not the place in the
// selection. Each written file raises printqty by one, both in the database and in the loaded
// list. Row 1, left unselected, stays at 0.
TEST_F(ReceiptExportTest, EachSelectedRowGivesItsFileCountedAfterItWasWritten)
{
    select({0, 3, 4});
    EXPECT_TRUE(exportSelection().isEmpty()); // full success stays silent
    const QStringList names = files();
    ASSERT_EQ(names.size(), 3) << names.join(u' ').toStdString();
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("2_1_") + billCode(ids[0]) + QStringLiteral("_2023-08-18_3-2-101_张三")));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("2_4_") + billCode(ids[3])));
    EXPECT_TRUE(names[2].startsWith(QStringLiteral("2_5_") + billCode(ids[4])));
    for (int i : {0, 3, 4}) {
        EXPECT_EQ(printQty(ids[i]), 1);
        EXPECT_EQ(list.value(i, u"printqty").toInt(), 1);
    }
    EXPECT_EQ(printQty(ids[1]), 0);
    EXPECT_EQ(printLog().size(), 3);
    // The first entry of the print log names ids[4], the last receipt of the selection.
    EXPECT_TRUE(printLog().first().startsWith(QStringLiteral("【导出打印图片】单据【收据】|") + billCode(ids[4])));
    EXPECT_EQ(fixtures::runTool(QStringLiteral("pdfinfo"), {QDir(out).filePath(names[1])}).contains(QStringLiteral("Pages:           1")), true);
}

// With printFixed on, one PDF holds every selected receipt, one page each. Its name carries n = 1
// and a 14-digit timestamp in place of receipt fields. Each receipt is still logged, so three
// entries.
TEST_F(ReceiptExportTest, TheCombinedModeWritesOneFileOfAllReceipts)
{
    UpdateSettings([](SystemSettings &s) { s.printFixed = true; });
    select({0, 3, 4});
    EXPECT_TRUE(exportSelection().isEmpty());
    const QStringList names = files();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2_1_\\d{14}\\.pdf$")).match(names[0]).hasMatch()) << names[0].toStdString();
    EXPECT_TRUE(fixtures::runTool(QStringLiteral("pdfinfo"), {QDir(out).filePath(names[0])})
                    .contains(QStringLiteral("Pages:           3")));
    EXPECT_EQ(printLog().size(), 3);
}

// Calls ExportWorker directly, without the dialog or the list, for each of the eight formats. PDFs
// are checked with pdfinfo and for the bill code, spreadsheets through kSheetFinder, and every
// other format as an image of fixed size. All eight exports count against the same receipt, so
// printqty ends at 8.
TEST_F(ReceiptExportTest, EveryFormatWritesAFileItsReaderOpens)
{
    const QString code = billCode(ids[0]);
    for (int format = 0; format < 8; ++format) {
        const auto f = report::ExportFormat(format);
        SCOPED_TRACE(report::exportFormatName(f).toStdString());
        ExportRequest request;
        request.targets = {{1, ids[0]}};
        request.pageNo = 1;
        request.styleId = 1;
        request.format = f;
        request.dir = fx.file(QStringLiteral("formats/"));
        request.print = WithSession({});
        const ExportOutcome o = ExportWorker(request);
        ASSERT_TRUE(o.failures.isEmpty()) << o.failures.toStdString();
        ASSERT_EQ(o.files.size(), 1);
        const QString file = o.files.first();
        EXPECT_TRUE(file.endsWith(report::exportExtension(f)));
        if (f == report::ExportFormat::Pdf) {
            EXPECT_TRUE(fixtures::runTool(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("Pages:           1")));
            EXPECT_TRUE(pdfText(file).contains(code));
        } else if (f == report::ExportFormat::Xls || f == report::ExportFormat::Xlsx) {
            EXPECT_EQ(fixtures::runTool(QStringLiteral("/usr/bin/python3"),
                                        {QStringLiteral("-c"), QString::fromUtf8(kSheetFinder), file, code})
                          .trimmed(),
                      QStringLiteral("found"));
        } else {
            QImageReader reader(file);
            EXPECT_EQ(reader.size(), QSize(911, 529)) << reader.errorString().toStdString();
        }
    }
    EXPECT_EQ(printQty(ids[0]), 8);
}

TEST_F(ReceiptExportTest, AnUnwritableTargetIsListedAndOnlyTheWrittenFilesCount)
{
    // a folder in the place of the second receipt's file
    MemTable header, lines;
    SqlConnection conn = fx.data();
    LoadReceiptPrintData(conn, ids[3], false, header, lines);
    // A directory is created at exactly the name the export will choose for row 3 (n = 4), so
    // writing that one file fails while rows 0 and 4 succeed.
    ASSERT_TRUE(QDir().mkpath(out + ExportFileName(2, 4, &header, {}, report::ExportFormat::Pdf)));
    select({0, 3, 4});
    QString listed;
    // The failure list comes up in a TFrm_Clt_ShowBillInfo. The handler copies its text and
    // rejects it, so exportSelection can return.
    auto failures = WhenModalOpens<TFrm_Clt_ShowBillInfo>([&](TFrm_Clt_ShowBillInfo *d) {
        listed = d->text();
        d->reject();
    });
    exportSelection();
    EXPECT_TRUE(WaitFor([&] { return !listed.isEmpty(); }));
    // The failed receipt is listed by its n, 4.
    EXPECT_TRUE(listed.startsWith(QStringLiteral("序号4："))) << listed.toStdString();
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(printQty(ids[0]), 1);
    EXPECT_EQ(printQty(ids[3]), 0);
    EXPECT_EQ(printQty(ids[4]), 1);
    EXPECT_EQ(list.value(3, u"printqty").toInt(), 0);
    EXPECT_EQ(printLog().size(), 2);
}

// A list window closed while the export's worker waits to hand the counts of
// a written file back to it: the close neither blocks until the rest of the
// selection is exported nor lets the worker touch the dead window's table;
// what was written is counted, and the export stops there.
TEST_F(ReceiptExportTest, ClosingTheListWhileItsWorkerHandsBackStopsTheExportWithoutTouchingTheList)
{
    // The window owns both its table and its grid, so deleting it destroys the table the worker
    // reports back to.
    struct ListWindow : QWidget {
        MemTable rows;
        DataGrid *grid = new DataGrid(this);
    };
    auto *window = new ListWindow;
    OpenQueryToMemTable(window->rows, 0, QStringLiteral("ss_sale"), QStringLiteral("saleid,billcode,printqty"),
                        QStringLiteral("saleid asc"), 0, QString());
    window->grid->setMemTable(&window->rows);
    window->grid->setColumns({MakeGridColumn(QStringLiteral("billcode"), QStringLiteral("单据编号"), 160)});
    window->resize(400, 300);
    window->show();
    for (int r = 0; r < 5; ++r)
        window->grid->selectionModel()->select(window->grid->model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Clt_DM1->ExportGrid = window->grid;
    Clt_DM1->ExportTable = &window->rows;
    MessageBoxAnswerer boxes;
    // Selects all five rows of the window's grid and starts the export against that window's
    // table, not the fixture's list.
    ExportPrintImages();
    ASSERT_EQ(RunningReceiptExports(), 1);
    auto counted = [&] {
        int n = 0;
        for (qint64 id : ids)
            n += printQty(id);
        return n;
    };
    // the UI thread serves nothing meanwhile: the worker, past the count of
    // its first file, waits for it to take the counts
    QElapsedTimer waited;
    waited.start();
    // msleep blocks the UI thread, so no events are served. The loop ends once the first count
    // lands in the database, or after 60 s.
    while (counted() == 0 && waited.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_EQ(counted(), 1);
    QElapsedTimer closing;
    closing.start();
    // The close must return within 20 s, leave no export running and stop the remaining files.
    // Files and log entries must then match the counts exactly, with no message box shown.
    delete window;
    EXPECT_LT(closing.elapsed(), 20000);
    EXPECT_EQ(RunningReceiptExports(), 0);
    const QStringList written = files();
    EXPECT_LT(written.size(), 5) << "the export went on after the list was closed";
    EXPECT_EQ(counted(), written.size()) << "each written file counted, nothing else";
    EXPECT_EQ(printLog().size(), written.size());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u' ').toStdString();
}

// Setting defaultstyle to 0 for printcfgid 1 makes the dialog list the default style "收押金" first,
// with "收据" at index 2. The folder chooser is swapped for a lambda returning answer, and the
// system one is restored at the end.
TEST_F(ReceiptExportTest, TheDialogProposesTheFolderTheDefaultStyleAndJpg)
{
    db.exec(QStringLiteral("update pr_printcfg set defaultstyle=0 where printcfgid=1"));
    TFrm_Clt_FrxExport1 dialog(&grid);
    auto &chooser = TFrm_Clt_FrxExport1::FolderChooser();
    const auto systemChooser = chooser;
    QString answer;
    chooser = [&](QWidget *, const QString &) { return answer; };
    dialog.show();
    auto *styles = dialog.findChild<QComboBox *>(QStringLiteral("BoxPrintStyle"));
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("BoxExportStyle"));
    auto *path = dialog.findChild<QLineEdit *>(QStringLiteral("Edit_OldPath"));
    ASSERT_TRUE(WaitFor([&] { return styles->count() == 3 && dialog.isEnabled(); }));
    EXPECT_EQ(styles->currentText(), QStringLiteral("收押金")); // the defaults first
    EXPECT_EQ(styles->itemText(2), QStringLiteral("收据"));
    EXPECT_EQ(types->currentText(), QStringLiteral("JPG"));
    const QString proposed = QDir(fx.path()).filePath(QStringLiteral("导出打印图片")) + u'/';
    EXPECT_EQ(path->text(), proposed);
    EXPECT_TRUE(dialog.grab().save(screenshots() + QStringLiteral("/receipt-export-dialog.png")));

    MessageBoxAnswerer boxes;
    QAction *button = path->findChild<QAction *>(QStringLiteral("Edit_OldPathButton"));
    ASSERT_NE(button, nullptr);
    // An empty answer and a 501-character answer are each refused with their own message and leave
    // the proposed path unchanged. A valid answer is shown with a "/" appended.
    answer.clear();
    button->trigger();
    answer = QString(501, u'a');
    button->trigger();
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("导出路径不能为空，请重新选择！"),
                                          QStringLiteral("导出路径太长，请重新选择！")}));
    EXPECT_EQ(path->text(), proposed);
    answer = fx.file(QStringLiteral("图片"));
    button->trigger();
    EXPECT_EQ(path->text(), answer + u'/');

    // Format index 7 and style index 2 are stored on accept: gExportImageFormat becomes 7 and
    // gExportImageStyleId becomes 1, the style behind "收据".
    types->setCurrentIndex(7);
    styles->setCurrentIndex(2);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(gExportImageConfirmed);
    EXPECT_EQ(gExportImageStyleId, 1);
    EXPECT_EQ(gExportImageFormat, 7);
    EXPECT_EQ(gExportImageDir, answer + u'/');
    chooser = systemChooser;
}

// With every print style deleted, constructing the dialog already resets gExportImageConfirmed.
// Clicking BitBtn2 then closes the dialog without confirming.
TEST_F(ReceiptExportTest, WithoutStylesTheDialogConfirmsNothing)
{
    db.exec(QStringLiteral("delete from pr_printcfg"));
    gExportImageConfirmed = true;
    TFrm_Clt_FrxExport1 dialog(&grid);
    EXPECT_FALSE(gExportImageConfirmed);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.isEnabled() && !dialog.findChild<QLineEdit *>(QStringLiteral("Edit_OldPath"))->text().isEmpty(); }));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(gExportImageConfirmed);
}
