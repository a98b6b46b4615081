// The print count is what the printer took: a queue that takes no jobs is
// refused before the print; a job the server takes after the bound is
// counted when it is taken and the clerk told; one whose hand-over is never
// answered is found by its name and counted once printed, or cancelled; a
// count the database will not take is told in the clerk's words and written
// once it is free; a printer instance prints on its queue with its own
// options.
#include "print_fixture.h"

#include "core/util/systemerror.h"
#include "receipts/printserverconnection.h"
#include "receipts/printsystem.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/printcounting.h"
#include "receipts/ui/reportprinting.h"
#include "testsupport/guisupport.h"
#include "testsupport/lateprintserver.h"
#include "testsupport/printserver.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// The tests with the test's print server: a suite of their own, so that
// their process asks CUPS for printers first through it.
class PrintTaken : public PrintFixture {
protected:
    ~PrintTaken() override
    {
        EXPECT_TRUE(WaitFor(
            [] { return PrintSystemCallsLeftRunning() == 0 && PrintCountsWaiting() == 0 && UnansweredJobsSought() == 0; },
            UnansweredJobSearchEndsWithinMs()))
            << PrintSystemCallsLeftRunning() << " print system calls, " << PrintCountsWaiting() << " counts and "
            << UnansweredJobsSought() << " searches still run";
    }
    // The receipt printed as 收据开单 prints it, without a preview.
    static ReceiptPrintJob PrintNow(qint64 saleId)
    {
        ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = saleId, .printCfgId = 1}));
        ShowReceiptPrint(job, nullptr, nullptr);
        return job;
    }
};

// The states of the jobs `printer` was ever given (IPP_JOB_PENDING …
// IPP_JOB_COMPLETED), as this process's print server lists them; asked on
// a thread of its own, which reads CUPS_SERVER afresh.
QList<int> JobStatesOf(const QString &printer)
{
    return AskPrintSystem<QList<int>>([printer] {
               QList<int> states;
               const printserver::Http http = printserver::Connect({}, 0, kPrintSystemBoundMs);
               cups_job_t *jobs = nullptr;
               const int count = http ? cupsGetJobs2(http.get(), &jobs, printer.toUtf8().constData(), 0,
                                                     CUPS_WHICHJOBS_ALL)
                                      : -1;
               for (int i = 0; i < count; ++i)
                   states.append(jobs[i].state);
               if (count > 0)
                   cupsFreeJobs(count, jobs);
               return states;
           })
        .value_or(QList<int>{-1});
}

} // namespace

// A default printer that turns jobs away (cupsreject) or is stopped
// (cupsdisable) is named and refused before the print, both for 收据开单's
// print and for the receipt query's combined print: nothing is counted or
// logged and the server was given no job. The printer that takes jobs
// prints and counts.
TEST_F(PrintTaken, AQueueThatTakesNoJobsIsRefusedBeforeThePrintAndNothingIsCounted)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ReceiptPrinterLookup() = PrinterLookup::system();
    const QDir out = QFileInfo(server.outputFile()).dir();
    const struct {
        const char *printer;
        const char *tool; // what the administrator did to it
        QString refusal;
    } cases[] = {
        {"Rejecting", "cupsreject", QStringLiteral("打印机“Rejecting”现在不接受打印任务，未打印！")},
        {"Stopped", "cupsdisable", QStringLiteral("打印机“Stopped”已停止，未打印！")},
    };
    const qint64 id = receipt();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        const QString name = QString::fromLatin1(c.printer);
        ASSERT_EQ(server.addPrinter(name, TestPrintServer::captureDevice(out.filePath(name + QStringLiteral(".pdf")))),
                  QString());
        ASSERT_EQ(server.admin(QString::fromLatin1(c.tool), {name}), QString());
        ASSERT_EQ(server.admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}), QString());
        MessageBoxAnswerer boxes;
        const ReceiptPrintJob job = PrintNow(id);
        EXPECT_FALSE(job.ok);
        EXPECT_EQ(boxes.texts(), QStringList{c.refusal});
        ReceiptPrintRequest request;
        request.printCfgId = 1;
        const ReceiptPrintJob combined = PrintReceipts({id}, WithSession(request));
        EXPECT_EQ(combined.error, c.refusal);
        EXPECT_EQ(printQty(id), 0);
        EXPECT_EQ(printLog(), QStringList{});
        EXPECT_EQ(server.jobsOf(name), QString());
    }
    ASSERT_EQ(server.admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), TestPrintServer::printerName()}), QString());
    MessageBoxAnswerer boxes;
    EXPECT_TRUE(PrintNow(id).ok);
    EXPECT_EQ(boxes.texts(), QStringList{});
    EXPECT_EQ(printQty(id), 1);
    EXPECT_NE(server.jobsOf(TestPrintServer::printerName()), QString());
}

// A print server that takes the job but answers after the print's bound
// (a relay holding its answers back): the clerk is told the server is
// silent and nothing is counted yet; once the job is taken it is counted,
// the clerk is told "刚才已打印 <单据编号>，记为第 1 次", and the receipt is on
// paper: never printed uncounted.
TEST_F(PrintTaken, AJobTakenAfterTheBoundIsCountedWhenTakenAndTheClerkIsTold)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ReceiptPrinterLookup() = PrinterLookup::system();
    const qint64 id = receipt();
    const QString code = billCode(id);
    LatePrintServer late(QFile::decodeName(qgetenv("CUPS_SERVER")), PrintJobBoundMs(1) + 5000);
    ASSERT_TRUE(late.ok());
    MessageBoxAnswerer boxes;
    const ReceiptPrintJob job = PrintNow(id);
    EXPECT_EQ(job.error, kPrintServiceSilentText);
    EXPECT_EQ(printQty(id), 0);
    EXPECT_EQ(late.held(), 1);
    const QString told = QStringLiteral("刚才已打印 %1，记为第 1 次").arg(code);
    EXPECT_TRUE(WaitFor([&] { return boxes.texts().contains(told); }, 120000)) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(boxes.texts(), (QStringList{kPrintServiceSilentText, told}));
    EXPECT_EQ(printQty(id), 1);
    EXPECT_EQ(printLog(), QStringList{QStringLiteral("【打印】单据【收据】|%1|%2|0").arg(code).arg(id)});
    const QString text = server.waitForPrinted([&](const QString &t) { return t.contains(QStringLiteral("3-2-101")); });
    EXPECT_TRUE(text.contains(QStringLiteral("3-2-101"))) << text.toStdString();
}

// A print server that never answers the hand-over (a relay passing no
// answer from the job's request on, or from its document's, and cutting the
// connection past the print's bound): the clerk is told the server is
// silent. The job it made is found by its name in the server's list: one
// that never got its document waits there and is cancelled, never printed
// nor counted; one that was printed is counted once and the clerk told
// "刚才已打印 <单据编号>，记为第 1 次". Before, both stayed uncounted: the first
// waited to be printed, the second was on paper.
TEST_F(PrintTaken, AJobWhoseHandOverIsNeverAnsweredIsCountedOnceWhenPrintedOrCancelled)
{
    const struct {
        const char *what;
        LatePrintServer::Hold hold;
        bool printed;
    } cases[] = {
        {"the job's request never answered", LatePrintServer::Hold::NeverTheJob, false},
        {"its document's request never answered", LatePrintServer::Hold::NeverTheDocument, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestPrintServer server;
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        ReceiptPrinterLookup() = PrinterLookup::system();
        const qint64 id = receipt();
        const QString code = billCode(id);
        LatePrintServer never(QFile::decodeName(qgetenv("CUPS_SERVER")), PrintJobBoundMs(1) + 3000, c.hold);
        ASSERT_TRUE(never.ok());
        MessageBoxAnswerer boxes;
        const ReceiptPrintJob job = PrintNow(id);
        EXPECT_EQ(job.error, kPrintServiceSilentText);
        EXPECT_EQ(printQty(id), 0);
        const int ended = c.printed ? IPP_JOB_COMPLETED : IPP_JOB_CANCELED;
        // the search starts when the hand-over's own wait runs out
        EXPECT_TRUE(WaitFor([&] { return UnansweredJobsSought() == 0 && JobStatesOf(server.printerName()) == QList<int>{ended}; },
                            UnansweredJobSearchEndsWithinMs()))
            << UnansweredJobsSought() << " searches run; the job states: " << [&] {
                   QStringList states;
                   for (int state : JobStatesOf(server.printerName()))
                       states << QString::number(state);
                   return states.join(u',').toStdString();
               }();
        EXPECT_EQ(never.held(), 1);
        const QString told = QStringLiteral("刚才已打印 %1，记为第 1 次").arg(code);
        if (c.printed) {
            EXPECT_TRUE(WaitFor([&] { return boxes.texts().contains(told); }, 30000)) << boxes.texts().join(u'|').toStdString();
            const QString text = server.waitForPrinted([](const QString &t) { return t.contains(QStringLiteral("3-2-101")); });
            EXPECT_TRUE(text.contains(QStringLiteral("3-2-101"))) << text.toStdString();
        }
        EXPECT_EQ(boxes.texts(), c.printed ? (QStringList{kPrintServiceSilentText, told}) : QStringList{kPrintServiceSilentText});
        EXPECT_EQ(printQty(id), c.printed ? 1 : 0);
        EXPECT_EQ(printLog(), c.printed ? QStringList{QStringLiteral("【打印】单据【收据】|%1|%2|0").arg(code).arg(id)} : QStringList{});
    }
}

// A print the printer took whose count the database will not take (another
// writer holds it past the busy wait): the clerk reads that it was printed
// and its count not written, in Chinese, and the count is written once the
// database is free.
TEST_F(PrintTaken, ACountTheDatabaseWillNotTakeIsToldInChineseAndWrittenOnceItIsFree)
{
    const qint64 id = receipt();
    const QString code = billCode(id);
    SqlConnection holder = fx.data();
    holder.exec(QStringLiteral("begin immediate"));
    holder.exec(QStringLiteral("update ss_sale set m_remark=m_remark where saleid=?"), {id});
    MessageBoxAnswerer boxes;
    const ReceiptPrintJob job = PrintNow(id);
    EXPECT_TRUE(job.printed);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("已打印，但打印次数未能记录：%1\r\n数据库空闲后将自动补记。")
                                             .arg(DatabaseErrorText(SQLITE_BUSY))});
    EXPECT_TRUE(DatabaseErrorText(SQLITE_BUSY).startsWith(QStringLiteral("数据库正被")));
    EXPECT_TRUE(QFileInfo(pdf).size() > 0); // on paper
    holder.exec(QStringLiteral("commit"));
    EXPECT_TRUE(WaitFor([&] { return printQty(id) == 1; }, 60000));
    EXPECT_EQ(printLog(), QStringList{QStringLiteral("【打印】单据【收据】|%1|%2|0").arg(code).arg(id)});
}

// A printer instance ("PropfeePDF/two", saved with lpoptions with options of
// its own) is a printer the program offers and prints on: its queue prints
// the receipt, the job carrying the instance's options (two copies).
TEST_F(PrintTaken, AnInstancePrintsOnItsQueueWithItsOwnOptions)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    // where this process's print system reads the saved instances, for this test
    struct SettingsFolder {
        QByteArray previous = qgetenv("CUPS_SERVERROOT");
        bool had = qEnvironmentVariableIsSet("CUPS_SERVERROOT");
        ~SettingsFolder()
        {
            if (had)
                qputenv("CUPS_SERVERROOT", previous);
            else
                qunsetenv("CUPS_SERVERROOT");
        }
    } restored;
    {
        QFile options(QDir(server.settingsFolder()).filePath(QStringLiteral("lpoptions")));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write("Dest PropfeePDF/two copies=2\n");
    }
    qputenv("CUPS_SERVERROOT", QFile::encodeName(server.settingsFolder()));
    const QString instance = TestPrintServer::printerName() + QStringLiteral("/two");
    const std::optional<QStringList> offered =
        AskPrintSystem<QStringList>([] { return PrinterLookup::system().printerNames(); });
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->contains(instance)) << offered->join(u',').toStdString();
    report::PreparedReport one = fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                                         {fixtures::r1()});
    ASSERT_EQ(one.pages.size(), 1);
    one.printer = instance;
    const PrintResult r = printWithoutDialog(one);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.jobId, 0);
    const QString text = server.waitForPrinted([](const QString &t) { return !t.isEmpty(); });
    EXPECT_FALSE(text.isEmpty());
    // the job came with the instance's copies
    QFile options(server.outputFile() + QStringLiteral(".options"));
    ASSERT_TRUE(options.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(options.readAll());
    EXPECT_TRUE(said.startsWith(QStringLiteral("copies=2 "))) << said.toStdString();
    EXPECT_NE(server.jobsOf(TestPrintServer::printerName()), QString());
}
