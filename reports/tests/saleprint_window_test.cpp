// Printing and the picture export of the receipt query through its real
// widgets: the print-style menu, one print per ticked receipt or one
// prepared report of all (printfixed), the counts and marks afterwards, and
// 导出打印图片 with its dialog on the second page of the list.
#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "receipts/printtemplates.h"
#include "receipts/testing/tools.h"
#include "receipts/ui/frm_clt_frxexport1.h"
#include "receipts/ui/printreceipt.h"
#include "receipts/ui/receiptexport.h"
#include "receipts/ui/reportpreview.h"
#include "salequerywindow.h"
#include "shell/window/pagerbar.h"
#include "shell/window/windowworkers.h"
#include "testsupport/fixturedb.h"
#include "testsupport/qtprinters.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

class SalePrintWindow : public SaleQueryWindow {
protected:
    SalePrintWindow()
    {
        QString error;
        EXPECT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
        UpdateSettings([](SystemSettings &s) {
            s.smsSendType = 0;
            s.printFixed = false;
        });
        SetTestPrintPreview(false);
        ReceiptPrinterLookup() = pdfPrinter();
        dm = std::make_unique<TClt_DM1>();
        Clt_DM1 = dm.get();
    }
    ~SalePrintWindow() override
    {
        ReceiptPrinterLookup() = PrinterLookup::system();
        SetTestPrintPreview(false);
        TFrm_Clt_FrxExport1::FolderChooser() = systemChooser;
        Clt_DM1 = nullptr;
    }

    // One installed printer; every print job goes to a PDF file of its own
    // (printed-1.pdf, printed-2.pdf, ...). The printer is also set up to
    // check that it exists, which writes nothing.
    PrinterLookup pdfPrinter()
    {
        PrinterLookup l;
        l.printerNames = [] { return QStringList{QStringLiteral("PDF")}; };
        l.defaultPrinterName = [] { return QStringLiteral("PDF"); };
        l.setUpPrinter = [this](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(Printed(Jobs() + 1));
        };
        return l;
    }
    QString Printed(int job) const { return fx.file(QStringLiteral("printed-%1.pdf").arg(job)); }
    // The print jobs so far.
    int Jobs() const
    {
        int n = 0;
        while (QFile::exists(Printed(n + 1)))
            ++n;
        return n;
    }
    QString PdfText(const QString &file) const
    {
        return fixtures::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    }
    int PdfPages(const QString &file) const
    {
        const QString info = fixtures::runTool(QStringLiteral("pdfinfo"), {file});
        const qsizetype at = info.indexOf(QStringLiteral("Pages:"));
        return at < 0 ? 0 : info.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
    }
    // The receipts' numbers in the order a text shows them.
    QStringList CodesIn(const QString &text, const QList<qint64> &ids)
    {
        QList<QPair<qsizetype, QString>> found;
        for (qint64 id : ids) {
            const QString code = Code(id);
            const qsizetype at = text.indexOf(code);
            if (at >= 0)
                found.append({at, code});
        }
        std::sort(found.begin(), found.end());
        QStringList codes;
        for (const auto &f : found)
            codes << f.second;
        return codes;
    }
    QString Code(qint64 id) { return db.scalar(QStringLiteral("select billcode from ss_sale where saleid=?"), {id}).toString(); }
    int PrintQty(qint64 id) { return db.scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {id}).toInt(); }
    // The log rows written for a receipt since the test began.
    QStringList Log(qint64 id)
    {
        QStringList rows;
        SqlQuery q = db.query(QStringLiteral("select opcontent from xt_log where billid=? order by logid"), {id});
        while (q.next())
            rows << q.textValue(0);
        return rows;
    }
    // Opens the style menu with the 打印 button and chooses the style.
    void ChooseStyle(TFrm_SS_SaleQuery1 *w, int printCfgId)
    {
        QTest::mouseClick(w->form()->SpeedButton19, Qt::LeftButton);
        ASSERT_TRUE(Settle(w)); // the styles are read on a worker
        ASSERT_NE(w->printMenu(), nullptr);
        QAction *style = w->printMenu()->findChild<QAction *>(QStringLiteral("DefaultName_%1").arg(printCfgId));
        ASSERT_NE(style, nullptr) << printCfgId;
        w->printMenu()->close();
        style->trigger();
    }

    std::unique_ptr<TClt_DM1> dm;
    const std::function<QString(QWidget *, const QString &)> systemChooser = TFrm_Clt_FrxExport1::FolderChooser();
};

TEST_F(SalePrintWindow, EveryStyleOfTheMenuPrintsTheTickedReceipt)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    QList<int> styles;
    QTest::mouseClick(w->form()->SpeedButton19, Qt::LeftButton);
    ASSERT_TRUE(Settle(w));
    for (QAction *a : w->printMenu()->actions())
        styles << a->data().toInt();
    w->printMenu()->close();
    ASSERT_EQ(styles.size(), 3);
    Tick(w, {4}); // today[0]
    for (int i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE(styles[i]);
        EXPECT_EQ(boxes.run([&] {
                      ChooseStyle(w, styles[i]);
                      EXPECT_TRUE(Settle(w));
                  }),
                  QStringList());
        EXPECT_EQ(w->PrintStyleId, styles[i]);
        ASSERT_EQ(Jobs(), i + 1);
        EXPECT_EQ(PdfPages(Printed(Jobs())), 1);
        EXPECT_TRUE(PdfText(Printed(Jobs())).contains(Code(today[0])));
        EXPECT_EQ(PrintQty(today[0]), i + 1);
    }
    EXPECT_EQ(w->FDM_Master1.value(4, u"printqty").toInt(), 3);
    EXPECT_EQ(Log(today[0]).size(), 3);
}

TEST_F(SalePrintWindow, EachTickedReceiptPrintsByItselfTheLastTickedFirst)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    DataGrid *g = w->form()->cxGrid1;
    // rows 0 today[4] and 1 today[3] never printed, row 3 today[1] printed once
    ASSERT_EQ(Shown(g, 0, "printqty"), "待打印");
    ASSERT_EQ(Shown(g, 1, "printqty"), "待打印");
    Tick(w, {0, 1, 3});
    EXPECT_EQ(boxes.run([&] {
                  ChooseStyle(w, 1);
                  EXPECT_TRUE(Settle(w));
              }),
              QStringList());
    ASSERT_EQ(Jobs(), 3);
    const QList<qint64> order{today[1], today[3], today[4]};
    for (int job = 1; job <= 3; ++job) {
        EXPECT_EQ(PdfPages(Printed(job)), 1);
        EXPECT_EQ(CodesIn(PdfText(Printed(job)), today), QStringList{Code(order[job - 1])}) << job;
    }
    EXPECT_EQ(PrintQty(today[4]), 1);
    EXPECT_EQ(PrintQty(today[3]), 1);
    EXPECT_EQ(PrintQty(today[1]), 2);
    EXPECT_EQ(PrintQty(today[0]), 0);
    for (qint64 id : order)
        EXPECT_EQ(Log(id).count(QStringLiteral("【打印】单据【收据】")), 1);
    // the marks go at once; a reload shows the same
    EXPECT_EQ(Shown(g, 0, "printqty"), "");
    EXPECT_EQ(Shown(g, 1, "printqty"), "");
    EXPECT_EQ(Shown(g, 4, "printqty"), "待打印");
    SaveScreenshot(&main, QStringLiteral("reports-sale-query-printed.png"));
    w->list().refreshAction()->trigger();
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(w->FDM_Master1.value(3, u"printqty").toInt(), 2);
    EXPECT_EQ(Shown(g, 0, "printqty"), "");
    EXPECT_EQ(Shown(g, 4, "printqty"), "待打印");
}

// The style menu is read and each print prepared and counted on the
// window's worker: the click returns with the window disabled, and while
// another writer holds the database the user-interface thread goes on and
// nothing is counted (the print itself may be handed over meanwhile: a
// print is counted only after it was); once the writer is done the receipt
// is printed and counted once, in the table and in the list.
TEST_F(SalePrintWindow, TheStyleMenuAndEachPrintRunOnAWorker)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    Tick(w, {4}); // today[0]
    QTest::mouseClick(w->form()->SpeedButton19, Qt::LeftButton);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->printMenu(), nullptr);
    ASSERT_TRUE(Settle(w));
    ASSERT_NE(w->printMenu(), nullptr);
    QAction *style = w->printMenu()->findChild<QAction *>(QStringLiteral("DefaultName_1"));
    ASSERT_NE(style, nullptr);
    w->printMenu()->close();
    db.exec(QStringLiteral("begin immediate"));
    style->trigger(); // returns at once
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->list().workers().busyText(), QStringLiteral("正在加载打印报表，请稍候......"));
    bool uiRan = false;
    QTimer::singleShot(0, [&] { uiRan = true; });
    EXPECT_TRUE(WaitFor([&] { return uiRan; }, 5000));
    EXPECT_EQ(PrintQty(today[0]), 0);
    db.exec(QStringLiteral("commit"));
    EXPECT_EQ(boxes.run([&] { EXPECT_TRUE(Settle(w)); }), QStringList());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(Jobs(), 1);
    EXPECT_EQ(PrintQty(today[0]), 1);
    EXPECT_EQ(w->FDM_Master1.value(4, u"printqty").toInt(), 1);
}

TEST_F(SalePrintWindow, PrintFixedPreparesOneReportOnAWorker)
{
    UpdateSettings([](SystemSettings &s) { s.printFixed = true; });
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    Tick(w, {0, 1, 3});
    boxes.clear();
    ChooseStyle(w, 1);
    // behind the busy window, which the print's own text
    EXPECT_EQ(w->list().workers().busyText(), QStringLiteral("正在加载打印报表，请稍候......"));
    EXPECT_FALSE(w->isEnabled());
    ASSERT_TRUE(Settle(w));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    ASSERT_EQ(Jobs(), 1);
    EXPECT_EQ(PdfPages(Printed(1)), 3);
    EXPECT_EQ(CodesIn(PdfText(Printed(1)), today), QStringList({Code(today[1]), Code(today[3]), Code(today[4])}));
    EXPECT_EQ(PrintQty(today[4]), 1);
    EXPECT_EQ(PrintQty(today[1]), 2);
    EXPECT_EQ(w->FDM_Master1.value(0, u"printqty").toInt(), 1);
    EXPECT_EQ(w->FDM_Master1.value(3, u"printqty").toInt(), 2);
    EXPECT_EQ(w->FDM_Master1.value(4, u"printqty").toInt(), 0);
    EXPECT_EQ(Shown(w->form()->cxGrid1, 1, "printqty"), "");
    EXPECT_EQ(Log(today[3]).count(QStringLiteral("【打印】单据【收据】")), 1);
}

TEST_F(SalePrintWindow, NothingIsPrintedOrCountedWithoutARowOrAPrinter)
{
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        UpdateSettings([fixed](SystemSettings &s) { s.printFixed = fixed; });
        // no tick and no focused row: nothing printed
        Tick(w, {});
        w->form()->cxGrid1->setCurrentIndex({});
        EXPECT_EQ(boxes.run([&] {
            ChooseStyle(w, 1);
            EXPECT_TRUE(Settle(w));
        }),
                  QStringList());
        EXPECT_EQ(Jobs(), 0);
        // no printer: refused, nothing counted
        ReceiptPrinterLookup().printerNames = [] { return QStringList(); };
        ReceiptPrinterLookup().defaultPrinterName = [] { return QString(); };
        Tick(w, {0, 1});
        const QStringList shown = boxes.run([&] {
            ChooseStyle(w, 1);
            EXPECT_TRUE(Settle(w));
        });
        EXPECT_EQ(shown, QStringList(fixed ? 1 : 2, QStringLiteral("没有可用的打印机！")));
        ReceiptPrinterLookup() = pdfPrinter();
        EXPECT_EQ(Jobs(), 0);
        EXPECT_EQ(PrintQty(today[4]), 0);
        EXPECT_EQ(w->FDM_Master1.value(0, u"printqty").toInt(), 0);
        EXPECT_TRUE(Log(today[4]).filter(QStringLiteral("【打印】")).isEmpty());
    }
}

// The previews are closed without printing: they count nothing (a preview
// counts when its 打印 hands the receipts over).
TEST_F(SalePrintWindow, WithThePreviewFlagEachPrintIsShownInThePreview)
{
    SetTestPrintPreview(true);
    TFrm_SS_SaleQuery1 *w = Open();
    ASSERT_NE(w, nullptr);
    // closes every preview that opens and notes its page count
    QList<int> previews;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget())) {
            previews << d->pageCount();
            d->reject();
        }
    });
    watch.start(10);
    Tick(w, {0, 1, 3});
    const struct {
        bool fixed;
        QList<int> pages;
    } cases[] = {{true, {3}}, {false, {1, 1, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixed);
        previews.clear();
        UpdateSettings([&c](SystemSettings &s) { s.printFixed = c.fixed; });
        EXPECT_EQ(boxes.run([&] {
            ChooseStyle(w, 1);
            EXPECT_TRUE(Settle(w));
            EXPECT_TRUE(boxes.waitUntil([&] { return previews.size() == c.pages.size(); }));
        }),
                  QStringList());
        EXPECT_EQ(previews, c.pages);
        // closed without printing: nothing is counted, in the database or the list
        EXPECT_EQ(PrintQty(today[4]), 0);
        EXPECT_EQ(PrintQty(today[1]), 1);
        EXPECT_EQ(w->FDM_Master1.value(1, u"printqty").toInt(), 0);
    }
    EXPECT_EQ(Jobs(), 0);
}

class SaleExportWindow : public SalePrintWindow {
protected:
    // The query on 全部, page 2: the ten oldest receipts of 张伟, newest first.
    TFrm_SS_SaleQuery1 *OpenPageTwo()
    {
        TFrm_SS_SaleQuery1 *w = Open();
        if (!w)
            return nullptr;
        ClickNode(w, QStringLiteral("全部"));
        QTest::mouseClick(w->form()->StatusBar1->button(PageAction::Next), Qt::LeftButton);
        EXPECT_TRUE(Settle(w));
        EXPECT_EQ(SaleIds(w->FDM_Master1), Newest(history).mid(25));
        return w;
    }
    // Runs 导出打印图片; `fill` works the dialog once its styles are there.
    void RunExport(TFrm_SS_SaleQuery1 *w, const std::function<void(TFrm_Clt_FrxExport1 *)> &fill)
    {
        bool opened = false;
        auto watch = WhenModalOpens<TFrm_Clt_FrxExport1>([&](TFrm_Clt_FrxExport1 *d) {
            opened = true;
            auto *styles = d->findChild<QComboBox *>(QStringLiteral("BoxPrintStyle"));
            if (boxes.waitUntil([&] { return styles->count() == 3 && d->isEnabled(); }))
                fill(d);
            if (d->isVisible())
                d->reject();
        });
        w->action("N12")->trigger();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(boxes.waitUntil([] { return RunningReceiptExports() == 0; }));
        EXPECT_TRUE(Settle(w));
    }
    QStringList Files(const QString &dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
};

TEST_F(SaleExportWindow, ThePageAndTheTickedRowsGiveOneNamedImageEach)
{
    TFrm_SS_SaleQuery1 *w = OpenPageTwo();
    ASSERT_NE(w, nullptr);
    const QString dir = fx.file(QStringLiteral("收据图片"));
    TFrm_Clt_FrxExport1::FolderChooser() = [&](QWidget *, const QString &) { return dir; };
    Tick(w, {0, 2});
    boxes.clear();
    RunExport(w, [&](TFrm_Clt_FrxExport1 *d) {
        auto *styles = d->findChild<QComboBox *>(QStringLiteral("BoxPrintStyle"));
        styles->setCurrentIndex(styles->findData(1)); // 收据
        d->findChild<QComboBox *>(QStringLiteral("BoxExportStyle"))->setCurrentText(QStringLiteral("PNG"));
        d->findChild<QLineEdit *>(QStringLiteral("Edit_OldPath"))
            ->findChild<QAction *>(QStringLiteral("Edit_OldPathButton"))
            ->trigger();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    // what the window handed over
    EXPECT_EQ(Clt_DM1->ExportPageNo, 2);
    EXPECT_EQ(Clt_DM1->ExportTable, &w->FDM_Master1);
    EXPECT_EQ(Clt_DM1->ExportGrid, w->form()->cxGrid1);
    EXPECT_EQ(Clt_DM1->ExportKeyField, QStringLiteral("saleid"));
    // page_position_number_date_house_owner, one picture per receipt
    const QStringList names = Files(dir);
    ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
    EXPECT_EQ(names[0], QStringLiteral("2_1_SK20210010_2021-10-02_2-0301_张伟.png"));
    EXPECT_EQ(names[1], QStringLiteral("2_3_SK20210008_2021-08-03_2-0301_张伟.png"));
    for (const QString &name : names) {
        QImageReader reader(QDir(dir).filePath(name));
        EXPECT_TRUE(reader.canRead()) << name.toStdString();
        EXPECT_GT(reader.size().width(), 400);
    }
    const QString shot = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/reports-exported-receipt.png");
    QFile::remove(shot);
    EXPECT_TRUE(QFile::copy(QDir(dir).filePath(names[0]), shot));
    // counted once each, in the list at once
    EXPECT_EQ(PrintQty(history[9]), 2);
    EXPECT_EQ(PrintQty(history[7]), 2);
    EXPECT_EQ(PrintQty(history[8]), 1);
    EXPECT_EQ(w->FDM_Master1.value(0, u"printqty").toInt(), 2);
    EXPECT_EQ(w->FDM_Master1.value(2, u"printqty").toInt(), 2);
    EXPECT_EQ(Log(history[9]), QStringList{QStringLiteral("【导出打印图片】单据【收据】")});
    EXPECT_EQ(Jobs(), 0); // nothing went to the printer
}

TEST_F(SaleExportWindow, TheDialogsExitOrNoRowExportsNothing)
{
    TFrm_SS_SaleQuery1 *w = OpenPageTwo();
    ASSERT_NE(w, nullptr);
    const QString proposed = QDir(fx.path()).filePath(QStringLiteral("导出打印图片"));
    Tick(w, {0, 1});
    boxes.clear();
    RunExport(w, [&](TFrm_Clt_FrxExport1 *d) {
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn3")), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(Files(proposed).isEmpty());
    EXPECT_EQ(PrintQty(history[9]), 1);
    EXPECT_EQ(Clt_DM1->ExportTable, nullptr);
    // no tick and no focused row: no dialog and nothing exported
    Tick(w, {});
    w->form()->cxGrid1->setCurrentIndex({});
    bool opened = false;
    auto watch = WhenModalOpens<TFrm_Clt_FrxExport1>([&](TFrm_Clt_FrxExport1 *d) {
        opened = true;
        d->reject();
    });
    EXPECT_EQ(boxes.run([&] { w->action("N12")->trigger(); }), QStringList());
    EXPECT_FALSE(opened);
    EXPECT_EQ(RunningReceiptExports(), 0);
}

} // namespace
