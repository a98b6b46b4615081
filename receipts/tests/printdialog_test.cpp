// The preview's 打印: the program's print dialog offers the installed
// printers, the pages and the copies and never a file; what it prints goes
// to the printer; a printer aimed at a file the program lives on writes
// nothing, whoever aimed it.
#include "print_fixture.h"

#include "core/auth/rememberedlogin.h"
#include "core/config/configini.h"
#include "core/programfiles.h"
#include "core/util/secretstore.h"
#include "receipts/printerdevice.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/programprintdialog.h"
#include "receipts/ui/reportcomponent.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/reportprinting.h"
#include "testsupport/folderlisting.h"
#include "testsupport/guisupport.h"
#include "testsupport/printserver.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cups/cups.h>
#include <unistd.h>

namespace {

QByteArray Sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "(missing)";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Clicks the preview's 打印 on its tool bar, as a person does.
void ClickPrint(ReportPreviewDialog *preview)
{
    ASSERT_TRUE(ClickToolBarAction(preview, QStringLiteral("print")));
}

QStringList ItemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QString PdfInfo(const QString &file)
{
    return fixtures::runTool(QStringLiteral("pdfinfo"), {file});
}

// The uuid the print server of this process gives `printer` ("" when it
// says none); every wait bounded.
QString PrinterUuid(const QString &printer)
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                                nullptr);
    if (!http)
        return {};
    httpSetTimeout(http, 30, [](http_t *, void *) { return 0; }, nullptr);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.toUtf8().constData());
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ipp_t *answer = cupsDoRequest(http, request, "/");
    QString uuid;
    if (ipp_attribute_t *a = answer ? ippFindAttribute(answer, "printer-uuid", IPP_TAG_URI) : nullptr)
        uuid = QString::fromUtf8(ippGetString(a, 0, nullptr));
    ippDelete(answer);
    httpClose(http);
    return uuid;
}

report::PreparedReport ThreeReceipts()
{
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                   {fixtures::r1(), fixtures::r2(), fixtures::r3()});
}

class PrintDialogTest : public PrintFixture {
protected:
    // The receipt printed as a window prints it, the preview flag set: the
    // preview opens.
    static void PrintNowForPreview(qint64 saleId)
    {
        ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = saleId, .printCfgId = 1}));
        ASSERT_TRUE(job.ok) << job.error.toStdString();
        ShowReceiptPrint(job, nullptr, nullptr);
    }

    // Any of Qt's file dialogs opening meanwhile.
    std::unique_ptr<QTimer> fileDialogs_ = WhenModalOpens<QFileDialog>([this](QFileDialog *d) {
        ++fileDialogsOpened_;
        d->reject();
    });
    int fileDialogsOpened_ = 0;
};

// The tests with a printer installed: a suite of their own, so that their
// process asks CUPS for printers first through the test's print server.
using PrintDialogOnAPrinter = PrintDialogTest;

} // namespace

// With a printer installed (a CUPS PDF printer of the test's own), the
// preview's 打印 of a receipt shows the program's print dialog: the
// installed printer and nothing that could name or list a file; 打印 sends
// the receipt to the printer whole, at the template's paper size; no file
// dialog opens and the database is the same file byte for byte.
TEST_F(PrintDialogOnAPrinter, ThePreviewsPrintGoesToAnInstalledPrinterAndNamesNoFile)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const qint64 id = receipt();
    SetTestPrintPreview(true);

    QStringList printers, fileWays;
    QString state;
    bool printed = false;
    QByteArray database, databaseAfter; // before and after 打印 (the preview has counted the print)
    auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
        database = Sha256(fx.dataPath());
        auto dialog = WhenModalOpens<ProgramPrintDialog>([&](ProgramPrintDialog *p) {
            printers = ItemsOf(p->findChild<QComboBox *>(QStringLiteral("printer")));
            state = p->findChild<QLabel *>(QStringLiteral("printerState"))->text();
            fileWays = WaysToNameAFile(p);
            p->grab().save(fixtures::outputDir() + QStringLiteral("/print-dialog.png"));
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
        });
        ClickPrint(d);
        printed = d->printed();
        databaseAfter = Sha256(fx.dataPath());
        d->reject();
    });
    MessageBoxAnswerer boxes;
    PrintNowForPreview(id);

    EXPECT_EQ(printers, QStringList{TestPrintServer::printerName()});
    EXPECT_EQ(state, QStringLiteral("空闲"));
    EXPECT_EQ(fileWays, QStringList());
    EXPECT_TRUE(printed);
    EXPECT_EQ(boxes.texts(), QStringList());
    // the receipt on paper: its house and its total (the printer's PDF has
    // the paper faces of the fonts, whose glyphs of the red number do not
    // read back as text)
    const QString text = server.waitForPrinted(
        [](const QString &t) { return t.contains(QStringLiteral("3-2-101")) && t.contains(QStringLiteral("567.30")); });
    EXPECT_TRUE(text.contains(QStringLiteral("3-2-101"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("567.30"))) << text.toStdString();
    // 241 × 140 mm, the factory receipt's paper
    const QString info = PdfInfo(server.outputFile());
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+683(\\.\\d+)? x 39[67]")))) << info.toStdString();
    EXPECT_EQ(fileDialogsOpened_, 0);
    EXPECT_EQ(databaseAfter, database);
}

// A printer of the print server whose device is a file the program lives
// on (the database, its log, the same file under another name, anything in
// the program folder) is refused when the clerk picks it in the program's
// print dialog and when a receipt prints without a dialog: the refusal
// names the printer and the file, the server is given no job for it and the
// database is the same file byte for byte; a printer writing a file of the
// office's own elsewhere prints.
TEST_F(PrintDialogOnAPrinter, APrinterWhoseDeviceIsAProgramFileIsRefusedAndGivenNoJob)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString data = fx.dataPath();
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("link.db")), hard = elsewhere.filePath(QStringLiteral("hard.db"));
    ASSERT_TRUE(QFile::link(data, link));
    ASSERT_EQ(::link(QFile::encodeName(data).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(fx.file(QStringLiteral("Print")), elsewhere.filePath(QStringLiteral("print"))));
    const QString own = elsewhere.filePath(QStringLiteral("own.pdf"));
    const struct {
        const char *printer;
        QString device; // the file the printer writes
        QString named;  // the program's file the refusal names; empty: it prints
    } cases[] = {
        {"OnTheDatabase", data, QDir::toNativeSeparators(data)},
        {"OnItsLog", data + QStringLiteral("-wal"), QDir::toNativeSeparators(data + QStringLiteral("-wal"))},
        {"OnItsJournal", data + QStringLiteral("-journal"), QDir::toNativeSeparators(data + QStringLiteral("-journal"))},
        {"ThroughDotDot", fx.file(QStringLiteral("Print/../TP_datacfg22.1.db")), QDir::toNativeSeparators(data)},
        {"ThroughALink", link, QDir::toNativeSeparators(data)},
        {"ThroughAHardLink", hard, QDir::toNativeSeparators(data)},
        // out by a link to the program's Print folder, back by ".."
        {"ThroughALinkAndBack", elsewhere.filePath(QStringLiteral("print/../TP_datacfg22.1.db")),
         QDir::toNativeSeparators(data)},
        {"IntoTheFolder", fx.file(QStringLiteral("out.pdf")),
         QDir::toNativeSeparators(QFileInfo(fx.path()).canonicalFilePath() + QStringLiteral("/out.pdf"))},
        {"OfTheOffice", own, {}},
    };
    for (const auto &c : cases)
        ASSERT_EQ(server.addPrinter(QString::fromLatin1(c.printer), QStringLiteral("file://") + c.device), QString())
            << c.printer;
    const QByteArray database = Sha256(data), wal = Sha256(data + QStringLiteral("-wal"));
    const report::PreparedReport three = ThreeReceipts();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        const QString name = QString::fromLatin1(c.printer);
        const QString refusal =
            c.named.isEmpty() ? QString()
                              : QStringLiteral("打印机“%1”会把打印内容写入程序的文件（%2），不能用它打印，请另选打印机！")
                                    .arg(name, c.named);
        // the clerk picks it in the program's print dialog
        ReportPreviewDialog preview(three);
        preview.show();
        QString picked;
        auto dialog = WhenModalOpens<ProgramPrintDialog>([&](ProgramPrintDialog *p) {
            auto *printers = p->findChild<QComboBox *>(QStringLiteral("printer"));
            printers->setCurrentIndex(printers->findText(name));
            picked = printers->currentText();
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
        });
        MessageBoxAnswerer boxes;
        ClickPrint(&preview);
        EXPECT_EQ(picked, name);
        EXPECT_EQ(preview.printed(), refusal.isEmpty());
        EXPECT_EQ(boxes.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // no dialog: a receipt's template naming that printer
        report::PreparedReport named = three;
        named.printer = name;
        const PrintResult r = printWithoutDialog(named);
        EXPECT_EQ(r.error, refusal);
        if (refusal.isEmpty()) {
            EXPECT_TRUE(WaitFor([&] { return QFileInfo(own).size() > 0; }, 60000)) << "the office's own file";
        }
    }
    // the refused printers were given nothing: no job was ever sent to them
    for (const auto &c : cases) {
        if (!c.named.isEmpty()) {
            EXPECT_EQ(server.jobsOf(QString::fromLatin1(c.printer)), QString()) << c.printer;
        }
    }
    EXPECT_NE(server.jobsOf(QStringLiteral("OfTheOffice")), QString());
    EXPECT_EQ(Sha256(data), database);
    EXPECT_EQ(Sha256(data + QStringLiteral("-wal")), wal);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(fx.file(QStringLiteral("out.pdf"))));
    EXPECT_EQ(fileDialogsOpened_, 0);
}

// A queue whose device hands its jobs on to a queue of this computer (by
// the print server's socket, over ipp or http, through another such queue,
// a dnssd name carrying the uuid of a queue here) is followed queue by
// queue and the device at its end judged: one ending on the database is
// refused naming the printer picked, and given no job; one ending on a
// file of the office's prints. A forwarding that cannot be followed (to no
// queue, to a queue that does not exist, to a server here that cannot be
// reached), a file path the kernel could not resolve and a printer the
// server does not know are refused, naming the printer; another
// computer's queue is no concern of the program's.
TEST_F(PrintDialogOnAPrinter, AQueueForwardingToThisComputerIsFollowedToTheDeviceAtItsEnd)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString data = fx.dataPath();
    QTemporaryDir elsewhere;
    const QString own = elsewhere.filePath(QStringLiteral("own.pdf"));
    const QString socket = QString::fromLatin1(QUrl::toPercentEncoding(QFile::decodeName(qgetenv("CUPS_SERVER"))));
    const QString here = QStringLiteral("ipp://") + socket;
    ASSERT_EQ(server.addPrinter(QStringLiteral("Trap"), QStringLiteral("file://") + data), QString());
    ASSERT_EQ(server.addPrinter(QStringLiteral("Office"), QStringLiteral("file://") + own), QString());
    const QString trapUuid = PrinterUuid(QStringLiteral("Trap"));
    ASSERT_FALSE(trapUuid.isEmpty());
    const auto writes = [&](const char *printer) {
        return QStringLiteral("打印机“%1”会把打印内容写入程序的文件（%2），不能用它打印，请另选打印机！")
            .arg(QString::fromLatin1(printer), QDir::toNativeSeparators(data));
    };
    const QString unresolvable = elsewhere.filePath(QStringLiteral("missing/../out.pdf"));
    const struct {
        const char *printer;
        QString device; // empty: not added
        QString refusal; // empty: it prints
    } cases[] = {
        {"BySocket", here + QStringLiteral("/printers/Trap"), writes("BySocket")},
        {"OverHttp", QStringLiteral("http://") + socket + QStringLiteral("/printers/Trap"), writes("OverHttp")},
        {"Twice", here + QStringLiteral("/printers/BySocket"), writes("Twice")},
        {"ToOffice", here + QStringLiteral("/printers/Office"), {}},
        {"ToNoQueue", here + QStringLiteral("/ipp/print"),
         QStringLiteral("打印机“ToNoQueue”把打印内容转到本机（%1），无法确认它的输出位置，未打印！")
             .arg(here + QStringLiteral("/ipp/print"))},
        {"ToNobody", here + QStringLiteral("/printers/Nobody"),
         QStringLiteral("打印机“ToNobody”转到的打印机“Nobody”不存在，无法确认它的输出位置，未打印！")},
        {"ByLocalhost", QStringLiteral("ipp://localhost:9/printers/Trap"),
         QStringLiteral("无法确认打印机“ByLocalhost”的输出位置：无法连接打印服务（localhost），未打印！")},
        {"Unresolvable", QStringLiteral("file://") + unresolvable,
         QStringLiteral("无法确认打印机“Unresolvable”的输出位置（%1），未打印！").arg(unresolvable)},
        {"OtherComputer", QStringLiteral("ipp://192.0.2.10/ipp/print"), {}},
        {"NotInstalled", {}, QStringLiteral("打印服务不认识打印机“NotInstalled”，未打印！")},
    };
    for (const auto &c : cases)
        if (!c.device.isEmpty()) {
            ASSERT_EQ(server.addPrinter(QString::fromLatin1(c.printer), c.device), QString()) << c.printer;
        }
    const QByteArray database = Sha256(data);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        EXPECT_EQ(PrinterDeviceRefusal(QString::fromLatin1(c.printer)), c.refusal);
    }
    // a dnssd device (this server takes none as a queue's) naming the uuid of
    // a queue here is followed to it; another uuid is another computer's
    const DeviceForwarding dnssd = ForwardingOf(
        QStringLiteral("dnssd://Trap%20%40%20here._ipp._tcp.local./?uuid=") + trapUuid.section(u':', -1));
    EXPECT_TRUE(dnssd.forwards);
    EXPECT_EQ(dnssd.queue, QStringLiteral("Trap"));
    EXPECT_FALSE(ForwardingOf(QStringLiteral("dnssd://Far._ipp._tcp.local./?uuid=0c0ffee0-0000-4000-8000-000000000000"))
                     .forwards);
    // printed without a dialog on the forwarding queue: refused, no job given
    report::PreparedReport named = ThreeReceipts();
    named.printer = QStringLiteral("Twice");
    EXPECT_EQ(printWithoutDialog(named).error, writes("Twice"));
    EXPECT_EQ(server.jobsOf(QStringLiteral("Twice")), QString());
    EXPECT_EQ(server.jobsOf(QStringLiteral("Trap")), QString());
    EXPECT_EQ(Sha256(data), database);
}

// The pages the clerk chose are the pages printed: all of them, the page the
// preview shows, or a range.
TEST_F(PrintDialogTest, PrintsThePagesTheClerkChose)
{
    const struct {
        const char *what;
        const char *choice; // the radio button
        int shown, from, to;
        QStringList codes;  // the receipts on paper, in order
    } cases[] = {
        {"all", "allPages", 1, 0, 0,
         {QStringLiteral("SK20230818001"), QStringLiteral("SK20230818002"), QStringLiteral("SK20230818003")}},
        {"the page shown", "currentPage", 2, 0, 0, {QStringLiteral("SK20230818002")}},
        {"pages 2 to 3", "pageRange", 1, 2, 3, {QStringLiteral("SK20230818002"), QStringLiteral("SK20230818003")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pdf);
        ReportPreviewDialog preview(ThreeReceipts());
        preview.printerLookup = pdfPrinter(pdf);
        preview.show();
        preview.goToPage(c.shown);
        auto dialog = WhenModalOpens<ProgramPrintDialog>([&](ProgramPrintDialog *p) {
            QTest::mouseClick(p->findChild<QRadioButton *>(QString::fromLatin1(c.choice)), Qt::LeftButton);
            if (c.from > 0) {
                // the last page first: the range never runs backwards
                p->findChild<QSpinBox *>(QStringLiteral("toPage"))->setValue(c.to);
                p->findChild<QSpinBox *>(QStringLiteral("fromPage"))->setValue(c.from);
            }
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
        });
        ClickPrint(&preview);
        EXPECT_TRUE(preview.printed());
        EXPECT_TRUE(PdfInfo(pdf).contains(
            QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.codes.size()))))
            << PdfInfo(pdf).toStdString();
        QStringList onPaper;
        static const QRegularExpression number(QStringLiteral("SK2023081800\\d"));
        for (auto m = number.globalMatch(pdfText(pdf)); m.hasNext();) {
            const QString code = m.next().captured();
            if (onPaper.isEmpty() || onPaper.last() != code)
                onPaper << code;
        }
        EXPECT_EQ(onPaper, c.codes);
    }
}

// Whoever sets the printer up (a hook, a printer whose output is a file),
// a print whose output file is a file the program lives on writes nothing:
// it is refused with the reason and the file stays byte for byte; a file of
// the office's own is written.
TEST_F(PrintDialogTest, APrinterAimedAtAProgramFileWritesNothing)
{
    for (const QString &path : {ConfigIniPath(), SecretKeyPath(), RememberTokenPath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("kept\n");
    }
    QDir().mkpath(ProgramWorkFolder());
    const QString data = fx.dataPath();
    const QString kept = fx.file(QStringLiteral("单据.pdf"));
    const struct {
        QString target;
        QString refusal; // empty: written
    } cases[] = {
        {data, QStringLiteral("不能覆盖程序正在使用的文件（TP_datacfg22.1.db），请另选位置！")},
        {data + QStringLiteral("-wal"), QStringLiteral("不能覆盖程序正在使用的文件（TP_datacfg22.1.db-wal），请另选位置！")},
        {data + QStringLiteral("-shm"), QStringLiteral("不能覆盖程序正在使用的文件（TP_datacfg22.1.db-shm），请另选位置！")},
        {fx.file(QStringLiteral("TP_gridcfg22.1.db")),
         QStringLiteral("不能覆盖程序正在使用的文件（TP_gridcfg22.1.db），请另选位置！")},
        {ConfigIniPath(), QStringLiteral("不能覆盖程序正在使用的文件（config.ini），请另选位置！")},
        {SecretKeyPath(), QStringLiteral("不能覆盖程序正在使用的文件（secret.key），请另选位置！")},
        {RememberTokenPath(), QStringLiteral("不能覆盖程序正在使用的文件（login.token），请另选位置！")},
        {QDir(ProgramWorkFolder()).filePath(QStringLiteral("收据.pdf")),
         QStringLiteral("不能保存到程序的工作目录（%1），请另选位置！").arg(QDir::toNativeSeparators(QFileInfo(ProgramWorkFolder()).canonicalFilePath()))},
        {kept, {}},
    };
    ASSERT_TRUE(QFile::exists(data + QStringLiteral("-wal"))); // the fixture's connection is open in WAL mode
    const report::PreparedReport three = ThreeReceipts();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const QByteArray before = Sha256(c.target);
        // straight onto a printer set up to write the file
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.target);
        const PrintResult r = printReport(three, printer);
        EXPECT_EQ(r.ok, c.refusal.isEmpty());
        EXPECT_EQ(r.error, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(Sha256(c.target), before);
        } else {
            EXPECT_TRUE(PdfInfo(c.target).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
        }
        QFile::remove(kept);

        // through the preview's 打印 and the dialog, and through a list's
        // print with the dialog, the printer set up by its hook
        PrinterLookup aimed = pdfPrinter(c.target);
        {
            ReportPreviewDialog preview(three);
            preview.printerLookup = aimed;
            preview.show();
            auto dialog = WhenModalOpens<ProgramPrintDialog>([](ProgramPrintDialog *p) {
                QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
            });
            MessageBoxAnswerer boxes;
            ClickPrint(&preview);
            EXPECT_EQ(preview.printed(), c.refusal.isEmpty());
            EXPECT_EQ(boxes.texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        }
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(Sha256(c.target), before);
        }
        QFile::remove(kept);
        {
            ReportComponent list;
            ASSERT_TRUE(list.LoadFromFile(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3"))));
            ASSERT_TRUE(list.PrepareReport(true));
            auto dialog = WhenModalOpens<ProgramPrintDialog>([](ProgramPrintDialog *p) {
                QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
            });
            const PrintResult listed = list.Print(true, nullptr, aimed);
            EXPECT_EQ(listed.error, c.refusal);
        }
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(Sha256(c.target), before);
        }
        QFile::remove(kept);
    }
    EXPECT_FALSE(QFile::exists(QDir(ProgramWorkFolder()).filePath(QStringLiteral("收据.pdf"))));
    EXPECT_EQ(fileDialogsOpened_, 0);
}
