// Printing one receipt or a selection: what is counted, logged and queued,
// what the report holds, and the refusals that count nothing.
#include "print_fixture.h"
#include "core/db/dataaccess.h"
#include "core/programfiles.h"
#include "receipts/ui/programprintdialog.h"
#include "receipts/ui/reportpreview.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <thread>

namespace {

// The text of the first item drawn from the object named `name`.
QString drawnText(const report::PreparedReport &r, const QString &name, int page = 0)
{
    for (const report::DrawItem &it : r.pages.value(page).items)
        if (it.object && it.object->name == name)
            return it.text;
    return {};
}

// Both halves of one receipt's print on the test's thread: prepared (and
// counted), then shown as a window shows it.
ReceiptPrintJob PrintNow(int design, qint64 saleId, MemTable *dataset, int countInDataset, int printCfgId,
                         bool exportMode)
{
    ReceiptPrintJob job = PrepareReceiptPrint(
        WithSession({.design = design, .saleId = saleId, .printCfgId = printCfgId, .exportMode = exportMode}));
    if (!exportMode)
        ShowReceiptPrint(job, countInDataset == 1 ? dataset : nullptr, nullptr);
    return job;
}

QString fieldOf(const MemTable &t, const char *field) { return t.isEmpty() ? QString() : t.value(0, QString::fromUtf8(field)).toString(); }

} // namespace

class PrintReceiptTest : public PrintFixture {};

TEST_F(PrintReceiptTest, APrintCountsLogsAndPrintsTheReceiptWithItsCountBefore)
{
    const qint64 id = receipt();
    const QString code = billCode(id);
    for (int round = 0; round < 2; ++round) {
        QFile::remove(pdf);
        MessageBoxAnswerer boxes;
        const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 1, false);
        ASSERT_TRUE(job.ok) << job.error.toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_EQ(fieldOf(job.header, "打印次数"), QString::number(round));
        EXPECT_EQ(printQty(id), round + 1);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(code)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("阳光物业收据"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("第%1次打印").arg(round + 1))) << text.toStdString();
    }
    const QString row = QStringLiteral("【打印】单据【收据】|%1|%2|0").arg(code).arg(id);
    EXPECT_EQ(printLog(), (QStringList{row, row}));
}

TEST_F(PrintReceiptTest, TheTitleIsTheCompanyNameFollowedByTheStylesTitle)
{
    const qint64 id = receipt();
    db.exec(QStringLiteral("update pr_printcfg set MydefineName='[收款]凭证' where printcfgid=2"));
    UpdateSettings([](SystemSettings &s) { s.companyName = QStringLiteral("阳光[物业]"); });
    const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 2, true);
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    EXPECT_EQ(drawnText(job.report->prepared(), QStringLiteral("Title")), QStringLiteral("阳光[物业][收款]凭证"));
}

TEST_F(PrintReceiptTest, PrintZeroLeavesOutZeroLinesAndKeepsRefunds)
{
    const qint64 id = receipt(1, {{1, QStringLiteral("2023-11-01"), QStringLiteral("2023-11-30"), 0, 0, 1, 0},
                                  {3, {}, {}, 0, 0, 1, -500}});
    struct Case {
        bool printZero;
        QList<qint64> cents;
    };
    for (const Case &c : {Case{false, {45000, 11730, 0, -50000}}, Case{true, {45000, 11730, -50000}}}) {
        UpdateSettings([&](SystemSettings &s) { s.printZero = c.printZero; });
        const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 1, true);
        ASSERT_TRUE(job.ok) << job.error.toStdString();
        const report::ReportDataset &lines = job.report->datasets().datasets.at(1);
        QList<qint64> got;
        for (const auto &row : lines.rows)
            got.append(qRound64(row.at(lines.fieldIndex(QStringLiteral("金额"))).number() * 100));
        EXPECT_EQ(got, c.cents) << c.printZero;
    }
}

TEST_F(PrintReceiptTest, PreviewDesignAndExportModesPrintAndWriteNothing)
{
    const qint64 id = receipt();
    ReportComponent::SetDesigner([](QWidget *, const QString &path, const report::DataSources &data) {
        EXPECT_TRUE(path.endsWith(QStringLiteral("/Print/ss_receipt1.fr3"))) << path.toStdString();
        EXPECT_EQ(data.datasets.at(0).fields.size(), 43);
        // one row: the longest values lately printed, which the designer measures texts against
        EXPECT_EQ(data.datasets.at(0).rows.size(), 1);
        return false;
    });
    int previews = 0;
    struct Case {
        const char *what;
        int design;
        qint64 saleId;
        bool exportMode;
        int previews;
    };
    for (const Case &c : {Case{"empty preview", 0, 0, false, 1}, Case{"design", 1, 0, false, 0},
                          Case{"export", 0, id, true, 0}}) {
        previews = 0;
        auto close = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            ++previews;
            EXPECT_GE(d->pageCount(), 1);
            d->reject();
        });
        const ReceiptPrintJob job = PrintNow(c.design, c.saleId, nullptr, 0, 1, c.exportMode);
        EXPECT_TRUE(job.ok) << c.what << job.error.toStdString();
        EXPECT_EQ(previews, c.previews) << c.what;
        EXPECT_FALSE(QFile::exists(pdf)) << c.what;
        EXPECT_EQ(printQty(id), 0) << c.what;
        EXPECT_TRUE(printLog().isEmpty()) << c.what;
    }
    ReportComponent::SetDesigner({});
}

TEST_F(PrintReceiptTest, AnExportCountsWithItsOwnTextOnceTheCallerWroteTheFile)
{
    const qint64 id = receipt();
    const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 1, true);
    ASSERT_TRUE(job.ok);
    EXPECT_EQ(job.report->prepared().pages.size(), 1);
    EXPECT_EQ(printQty(id), 0);
    CountExportedReceipts(job);
    EXPECT_EQ(printQty(id), 1);
    EXPECT_EQ(printLog(), QStringList{QStringLiteral("【导出打印图片】单据【收据】|%1|%2|0").arg(billCode(id)).arg(id)});
}

// With the preview flag the receipt is counted when the preview's 打印 hands
// it over, not when the preview opens: opened and closed, nothing is
// counted and the caller's row stays; printed from the preview, it is
// counted once and the caller's row follows.
TEST_F(PrintReceiptTest, ThePrintPreviewCountsWhenItsPrintHandsItOverAndTheCallersRowFollows)
{
    const qint64 id = receipt();
    SetTestPrintPreview(true);
    MemTable rows;
    OpenQueryToMemTable(rows, 0, QStringLiteral("ss_sale"), QStringLiteral("saleid,printqty"), QStringLiteral("saleid"),
                        0, QString());
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "printed from the preview" : "closed");
        int countShown = -1;
        auto close = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            countShown = printQty(id);
            if (print) {
                d->printerLookup = pdfPrinter(pdf);
                auto dialog = WhenModalOpens<ProgramPrintDialog>([](ProgramPrintDialog *p) {
                    QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
                });
                EXPECT_TRUE(ClickToolBarAction(d, QStringLiteral("print")));
            }
            d->reject();
        });
        EXPECT_TRUE(PrintNow(0, id, &rows, 1, 1, false).ok);
        EXPECT_EQ(countShown, 0);
        EXPECT_EQ(printQty(id), print ? 1 : 0);
        EXPECT_EQ(rows.value(0, u"printqty").toInt(), print ? 1 : 0);
        EXPECT_EQ(QFile::exists(pdf), print);
    }
}

// A unit price of 1,234,567.50 in the factory receipt (its 单价 box is 60 px
// with the format "0.00") is printed whole, set smaller, never as
// "1234567." cut at the box; the preview's pages say the same, and its 提醒
// names the field.
TEST_F(PrintReceiptTest, ALargeUnitPricePrintsWholeAndThePreviewNamesIt)
{
    const qint64 id = receipt(1, {{1, {}, {}, 0, 0, 1, 1234567.5}});
    const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 1, false);
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("1234567.50"))) << text.toStdString();
    static const QRegularExpression cut(QStringLiteral("1234567\\.(?!50)"));
    EXPECT_FALSE(text.contains(cut)) << text.toStdString();

    SetTestPrintPreview(true);
    QStringList warnings;
    QString previewed;
    auto close = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
        warnings = d->warnings();
        const QString file = fx.file(QStringLiteral("preview.pdf"));
        if (d->exportTo(report::ExportFormat::Pdf, file).ok)
            previewed = pdfText(file);
        d->reject();
    });
    EXPECT_TRUE(PrintNow(0, id, nullptr, 0, 1, false).ok);
    EXPECT_TRUE(previewed.contains(QStringLiteral("1234567.50"))) << previewed.toStdString();
    EXPECT_TRUE(warnings.filter(QRegularExpression(QStringLiteral("^d7：单价 1234567.50 放不下，已缩小到 [0-9.]+ 磅印出$")))
                    .size() == 1)
        << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PrintReceiptTest, TheReceiptSmsIsQueuedInTheCountingTransactionOnlyForSendType2)
{
    const qint64 id = receipt();
    for (int sendType : {0, 1, 2}) {
        UpdateSettings([&](SystemSettings &s) { s.smsSendType = sendType; });
        QList<qint64> calls;
        SetQueueReceiptSmsHandler([&](SqlConnection &conn, qint64 saleId, const QString &code, const OperatorSnapshot &o) {
            EXPECT_TRUE(conn.inTransaction());
            EXPECT_EQ(code, billCode(id));
            EXPECT_EQ(o.name, op.name);
            calls.append(saleId);
        });
        ASSERT_TRUE(PrintNow(0, id, nullptr, 0, 1, false).ok);
        EXPECT_EQ(calls, sendType == 2 ? QList<qint64>{id} : QList<qint64>{}) << sendType;
    }
}

// Requests and jobs are plain values: made on a worker (every job is), they
// read nothing of the UI thread's session; a request stamped WithSession on
// the UI thread is prepared there without any such read either.
TEST_F(PrintReceiptTest, RequestsAndJobsMadeOnAWorkerReadNoSession)
{
    const qint64 id = receipt();
    const ReceiptPrintRequest asked{.saleId = id, .printCfgId = 1, .exportMode = true};
    const ReceiptPrintRequest stamped = WithSession(asked);
    TakeInterfaceThreadViolations();
    ReceiptPrintJob job;
    std::thread worker([&] {
        const ReceiptPrintRequest copy = asked;
        ReceiptPrintJob made;
        made.request = copy;
        job = PrepareReceiptPrint(stamped);
    });
    worker.join();
    EXPECT_EQ(TakeInterfaceThreadViolations(), QStringList{});
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    EXPECT_EQ(job.request.session.op.name, op.name);
}

// A print request holds the session values of the moment it was made on
// the user-interface thread: prepared later on a worker, after the operator,
// the settings and the program folder changed, it reads the template of the
// folder then in force and counts for the operator who asked, with the send
// type and preview flag of that moment.
TEST_F(PrintReceiptTest, ARequestCarriesTheSessionValuesOfItsMaking)
{
    const qint64 id = receipt();
    UpdateSettings([](SystemSettings &s) { s.smsSendType = 2; });
    SetTestPrintPreview(true);
    const ReceiptPrintRequest request = WithSession({.saleId = id, .printCfgId = 1});
    PublishTestOperator(3, QStringLiteral("李会计"), true);
    UpdateSettings([](SystemSettings &s) { s.smsSendType = 0; });
    SetTestPrintPreview(false);
    const QString folder = gExeDir;
    gExeDir = fx.file(QStringLiteral("no-templates-here"));
    QStringList queuedFor;
    SetQueueReceiptSmsHandler([&](SqlConnection &, qint64, const QString &, const OperatorSnapshot &o) {
        queuedFor << o.name;
    });
    ReceiptPrintJob job;
    std::thread worker([&] { job = PrepareReceiptPrint(request); });
    worker.join();
    gExeDir = folder;
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    EXPECT_TRUE(job.request.preview);
    EXPECT_EQ(job.output, ReceiptPrintJob::Output::Prepared);
    EXPECT_FALSE(QFile::exists(pdf)); // nothing printed on the worker
    EXPECT_EQ(printQty(id), 0);       // nor counted: the preview counts when it prints
    auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
        d->printerLookup = pdfPrinter(pdf);
        auto dialog = WhenModalOpens<ProgramPrintDialog>([](ProgramPrintDialog *p) {
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
        });
        EXPECT_TRUE(ClickToolBarAction(d, QStringLiteral("print")));
        d->reject();
    });
    ShowReceiptPrint(job, nullptr, nullptr);
    EXPECT_EQ(queuedFor, QStringList{op.name});
    EXPECT_EQ(printQty(id), 1);
}

TEST_F(PrintReceiptTest, RefusalsCountLogAndQueueNothing)
{
    const qint64 id = receipt();
    UpdateSettings([](SystemSettings &s) { s.smsSendType = 2; });
    int smsCalls = 0;
    SetQueueReceiptSmsHandler([&](SqlConnection &, qint64, const QString &, const OperatorSnapshot &) { ++smsCalls; });
    db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,PrintFile,curno,"
                           "flag,defaultstyle) values(7,'外部','收据','收据','../x.fr3',7,0,0),"
                           "(8,'损坏','收据','收据','bad.fr3',8,0,0),(9,'丢失','收据','收据','gone.fr3',9,0,0)"));
    QFile bad(fx.file(QStringLiteral("Print/bad.fr3")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<TfrxReport><unclosed");
    bad.close();
    QFile outside(fx.file(QStringLiteral("x.fr3")));
    ASSERT_TRUE(QFile::copy(fx.file(QStringLiteral("Print/ss_receipt1.fr3")), outside.fileName()));
    struct Case {
        const char *what;
        int style;
        QString message;
    };
    const QList<Case> cases{{"missing file", 9, kTemplateMissingText},
                            {"unknown style", 99, kTemplateMissingText},
                            {"outside Print", 7, kTemplateMissingText},
                            {"malformed", 8, kTemplateMalformedText}};
    for (const Case &c : cases) {
        for (bool exportMode : {false, true}) {
            MessageBoxAnswerer boxes;
            const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, c.style, exportMode);
            EXPECT_FALSE(job.ok) << c.what;
            EXPECT_EQ(job.error, c.message) << c.what;
            EXPECT_EQ(boxes.texts(), exportMode ? QStringList{} : QStringList{c.message}) << c.what;
        }
        MessageBoxAnswerer boxes;
        EXPECT_FALSE(PrintReceipts({id}, c.style, false).ok) << c.what;
    }
    SetTestPrintPreview(false);
    ReceiptPrinterLookup().printerNames = [] { return QStringList{}; };
    MessageBoxAnswerer boxes;
    EXPECT_FALSE(PrintNow(0, id, nullptr, 0, 1, false).ok);
    EXPECT_EQ(boxes.texts(), QStringList{kNoPrinterText});
    const ReceiptPrintJob batch = PrintReceipts({id}, 1, false);
    EXPECT_EQ(batch.error, kNoPrinterText);
    EXPECT_EQ(batch.report->prepared().pages.size(), 1); // prepared, but neither counted nor printed
    EXPECT_EQ(printQty(id), 0);
    EXPECT_TRUE(printLog().isEmpty());
    EXPECT_EQ(count(QStringLiteral("sm_sms")), 0);
    EXPECT_EQ(smsCalls, 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

// A print without a preview is counted only once the printer took it: a
// printer refused at print time (its output is the database) or one that
// cannot start (its output folder is missing) leaves no count, no 【打印】
// row and no receipt SMS, for one receipt and for a selection; the clerk
// is told why. The same receipt on a printer that works counts once.
TEST_F(PrintReceiptTest, APrintThePrinterDidNotTakeIsNeitherCountedNorLoggedNorMessaged)
{
    const qint64 id = receipt();
    UpdateSettings([](SystemSettings &s) { s.smsSendType = 2; });
    int smsCalls = 0;
    SetQueueReceiptSmsHandler([&](SqlConnection &, qint64, const QString &, const OperatorSnapshot &) { ++smsCalls; });
    const struct {
        const char *what;
        QString output; // where the printer writes
        QString told;   // what the clerk reads
    } cases[] = {
        {"refused", fx.dataPath(), ProgramFileTargetRefusal(fx.dataPath())},
        {"failed", fx.file(QStringLiteral("no-such-folder/printed.pdf")), QStringLiteral("打印机无法开始打印")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.told.isEmpty());
        ReceiptPrinterLookup() = pdfPrinter(c.output);
        MessageBoxAnswerer boxes;
        const ReceiptPrintJob job = PrintNow(0, id, nullptr, 0, 1, false);
        EXPECT_FALSE(job.ok);
        EXPECT_EQ(job.error, c.told);
        EXPECT_EQ(boxes.texts(), QStringList{c.told});
        const ReceiptPrintJob batch = PrintReceipts({id}, 1, false);
        EXPECT_FALSE(batch.ok);
        EXPECT_EQ(batch.error, c.told);
        EXPECT_EQ(printQty(id), 0);
        EXPECT_EQ(printLog(), QStringList{});
        EXPECT_EQ(smsCalls, 0);
    }
    EXPECT_EQ(count(QStringLiteral("sm_sms")), 0);
    ReceiptPrinterLookup() = pdfPrinter(pdf);
    ASSERT_TRUE(PrintNow(0, id, nullptr, 0, 1, false).ok);
    EXPECT_EQ(printQty(id), 1);
    EXPECT_EQ(printLog().size(), 1);
    EXPECT_EQ(smsCalls, 1);
    EXPECT_TRUE(pdfText(pdf).contains(billCode(id)));
}

TEST_F(PrintReceiptTest, ASelectionBecomesOneReportInReverseOrderCountedInOneTransaction)
{
    const QList<qint64> ids{receipt(1), receipt(2), receipt(1)};
    MemTable rows;
    OpenQueryToMemTable(rows, 0, QStringLiteral("ss_sale"), QStringLiteral("saleid,printqty"), QStringLiteral("saleid"),
                        0, QString());
    const QList<qint64> selection{ids[1], ids[2], ids[0]};
    const ReceiptPrintJob job = PrintReceipts(selection, 1, false);
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    QList<qint64> counted; // the caller raises them in its list
    for (const CountedReceipt &c : job.receipts)
        counted.append(c.saleId);
    EXPECT_EQ(counted, (QList<qint64>{ids[0], ids[2], ids[1]}));
    RaisePrintCounts(rows, counted);
    const report::PreparedReport &r = job.report->prepared();
    ASSERT_EQ(r.pages.size(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(drawnText(r, QStringLiteral("mBillCode"), p), QStringLiteral("No.") + billCode(selection[2 - p]));
    for (qint64 id : ids) {
        EXPECT_EQ(printQty(id), 1);
        EXPECT_EQ(rows.value(rows.findRow({QStringLiteral("saleid")}, {id}), u"printqty").toInt(), 1);
    }
    QStringList logged;
    for (int i = 2; i >= 0; --i)
        logged << QStringLiteral("【打印】单据【收据】|%1|%2|0").arg(billCode(selection[i])).arg(selection[i]);
    EXPECT_EQ(printLog(), logged);

    // a failure at the second receipt counts none of them
    db.exec(QStringLiteral("create trigger fail_second before update of printqty on ss_sale when new.saleid=%1 "
                           "begin select raise(abort,'printer jam'); end").arg(selection[1]));
    const ReceiptPrintJob failed = PrintReceipts(selection, 1, false);
    EXPECT_FALSE(failed.ok);
    // printed, and told so: the count is what could not be written
    EXPECT_TRUE(failed.error.startsWith(QStringLiteral("已打印，但打印次数未能记录："))) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains(QStringLiteral("printer jam"))) << failed.error.toStdString();
    for (qint64 id : ids) {
        EXPECT_EQ(printQty(id), 1);
        EXPECT_EQ(rows.value(rows.findRow({QStringLiteral("saleid")}, {id}), u"printqty").toInt(), 1);
    }
    EXPECT_EQ(printLog().size(), 3);
}
