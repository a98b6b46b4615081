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
// the receipt to the printer whole, at the template's paper size, and only
// then is it counted; no file dialog opens.
TEST_F(PrintDialogOnAPrinter, ThePreviewsPrintGoesToAnInstalledPrinterAndNamesNoFile)
{
    TestPrintServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const qint64 id = receipt();
    SetTestPrintPreview(true);

    QStringList printers, fileWays;
    QString state;
    bool printed = false;
    int countOpen = -1, countPrinted = -1; // the print count while the preview is open, and after 打印
    auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
        countOpen = printQty(id);
        auto dialog = WhenModalOpens<ProgramPrintDialog>([&](ProgramPrintDialog *p) {
            printers = ItemsOf(p->findChild<QComboBox *>(QStringLiteral("printer")));
            state = p->findChild<QLabel *>(QStringLiteral("printerState"))->text();
            fileWays = WaysToNameAFile(p);
            p->grab().save(fixtures::outputDir() + QStringLiteral("/print-dialog.png"));
            QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
        });
        ClickPrint(d);
        printed = d->printed();
        countPrinted = printQty(id);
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
    // counted when 打印 handed it over, not when the preview opened
    EXPECT_EQ(countOpen, 0);
    EXPECT_EQ(countPrinted, 1);
    EXPECT_EQ(printLog().size(), 1);
}

// What the clerk reads for a printer whose output is the file `device`.
QString FileDeviceRefusal(const QString &printer, const QString &device)
{
    return QStringLiteral("打印机“%1”把打印内容写入文件（%2），不能用它打印收据，未打印！"
                          "需要 PDF 文件请用打印预览的“导出”→“PDF 文件…”。")
        .arg(printer, device);
}

// Where the print server says `printer` writes.
QString DeviceOf(const QString &printer)
{
    return AskPrinterDevice(printer).uri;
}

// A printer of the print server whose output is a file is refused whatever
// the path: the program's database, its log, through "..", a link, a folder
// whose name holds "?" or "#" before "..", a path relative to the print
// server's own working folder (not the program's), the office's own file
// elsewhere, /dev/null, a class of such printers.
// It is refused when the clerk picks it in the program's print dialog and
// when a receipt prints without a dialog: the refusal names the printer and
// points to the export, the server is given no job for it, and the
// database and its log are the same files byte for byte.
TEST_F(PrintDialogOnAPrinter, APrinterWhoseOutputIsAFileIsRefusedWhateverItsPath)
{
    TestPrintServer server(TestPrintServer::FileDevices::On);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString data = fx.dataPath();
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(data, link));
    // folders whose names the URI reads as a query or a fragment, and the
    // way back from them to the database
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("d?")));
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("d#")));
    const QString up = QStringLiteral("/..").repeated(QDir::cleanPath(elsewhere.path()).count(u'/'));
    const QString own = elsewhere.filePath(QStringLiteral("own.pdf"));
    // A relative path is opened by the print server from its own working
    // folder (this test's, where it was started), while the program works
    // from another: there the same name is a harmless empty folder, from
    // the server's it leads to the program folder.
    struct WorkingFolders {
        QString server = QDir::currentPath();
        QString name = QStringLiteral("propfee-relative-%1").arg(QCoreApplication::applicationPid());
        QTemporaryDir program;
        ~WorkingFolders()
        {
            QDir::setCurrent(server);
            QFile::remove(QDir(server).filePath(name));
        }
    } folders;
    ASSERT_TRUE(QFile::link(QFileInfo(data).absolutePath(), QDir(folders.server).filePath(folders.name)));
    ASSERT_TRUE(QDir(folders.program.path()).mkdir(folders.name));
    ASSERT_TRUE(QDir::setCurrent(folders.program.path()));
    const struct {
        const char *printer;
        QString device;
    } cases[] = {
        {"OnTheDatabase", QStringLiteral("file://") + data},
        {"OnItsLog", QStringLiteral("file://") + data + QStringLiteral("-wal")},
        {"ThroughDotDot", QStringLiteral("file://") + fx.file(QStringLiteral("Print/../TP_datacfg22.1.db"))},
        {"ThroughALink", QStringLiteral("file://") + link},
        {"ThroughAQuestionMark", QStringLiteral("file://") + elsewhere.path() + QStringLiteral("/d?/..") + up + data},
        {"ThroughAHash", QStringLiteral("file://") + elsewhere.path() + QStringLiteral("/d#/..") + up + data},
        {"Relative", QStringLiteral("file:") + folders.name + QStringLiteral("/") + QFileInfo(data).fileName()},
        {"OfTheOffice", QStringLiteral("file://") + own},
        {"ToNowhere", QStringLiteral("file:/dev/null")},
    };
    for (const auto &c : cases)
        ASSERT_EQ(server.addPrinter(QString::fromLatin1(c.printer), c.device), QString()) << c.printer;
    const QByteArray database = Sha256(data), wal = Sha256(data + QStringLiteral("-wal"));
    const report::PreparedReport three = ThreeReceipts();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        const QString name = QString::fromLatin1(c.printer);
        const QString refusal = FileDeviceRefusal(name, DeviceOf(name));
        EXPECT_TRUE(DeviceOf(name).startsWith(QStringLiteral("file:"))) << DeviceOf(name).toStdString();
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
        EXPECT_FALSE(preview.printed());
        EXPECT_EQ(boxes.texts(), QStringList{refusal});
        // no dialog: a receipt's template naming that printer
        report::PreparedReport named = three;
        named.printer = name;
        const PrintResult r = printWithoutDialog(named);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, refusal);
    }
    // a class of two of them: refused naming the member that writes a file
    for (const char *member : {"OfTheOffice", "OnTheDatabase"})
        ASSERT_EQ(server.admin(QStringLiteral("lpadmin"),
                               {QStringLiteral("-p"), QString::fromLatin1(member), QStringLiteral("-c"), QStringLiteral("Everyone")}),
                  QString());
    ASSERT_EQ(server.admin(QStringLiteral("cupsaccept"), {QStringLiteral("Everyone")}), QString());
    ASSERT_EQ(server.admin(QStringLiteral("cupsenable"), {QStringLiteral("Everyone")}), QString());
    const QString classRefusal = PrinterDeviceRefusal(QStringLiteral("Everyone"));
    EXPECT_TRUE(classRefusal == FileDeviceRefusal(QStringLiteral("OfTheOffice"), DeviceOf(QStringLiteral("OfTheOffice")))
                || classRefusal == FileDeviceRefusal(QStringLiteral("OnTheDatabase"), DeviceOf(QStringLiteral("OnTheDatabase"))))
        << classRefusal.toStdString();
    report::PreparedReport toClass = three;
    toClass.printer = QStringLiteral("Everyone");
    EXPECT_EQ(printWithoutDialog(toClass).error, classRefusal);
    EXPECT_EQ(server.jobsOf(QStringLiteral("Everyone")), QString());
    // the refused printers were given nothing: no job was ever sent to them
    for (const auto &c : cases)
        EXPECT_EQ(server.jobsOf(QString::fromLatin1(c.printer)), QString()) << c.printer;
    EXPECT_EQ(Sha256(data), database);
    EXPECT_EQ(Sha256(data + QStringLiteral("-wal")), wal);
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(fileDialogsOpened_, 0);
}

// A queue whose device hands its jobs on to a queue of this computer (by
// the print server's socket, over ipp, ipps or http, through another
// such queue, a dnssd name carrying the uuid of a queue here) is followed
// queue by queue and the device at its end judged: one ending on a file,
// whatever file, is refused naming the printer picked, and given no job;
// one ending on a printer prints. A forwarding that cannot be followed (to
// no queue, to a queue that does not exist, to a server here that cannot be
// reached) and a printer the server does not know are refused, naming the
// printer; another computer's queue is no concern of the program's.
TEST_F(PrintDialogOnAPrinter, AQueueForwardingToThisComputerIsFollowedToTheDeviceAtItsEnd)
{
    TestPrintServer server(TestPrintServer::FileDevices::On);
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
    const auto writes = [&](const char *printer, const char *end = "Trap") {
        return FileDeviceRefusal(QString::fromLatin1(printer), DeviceOf(QString::fromLatin1(end)));
    };
    const struct {
        const char *printer;
        QString device; // empty: not added
        QString refusal; // empty: it prints
    } cases[] = {
        {"BySocket", here + QStringLiteral("/printers/Trap"), writes("BySocket")},
        {"OverHttp", QStringLiteral("http://") + socket + QStringLiteral("/printers/Trap"), writes("OverHttp")},
        {"OverIpps", QStringLiteral("ipps://") + socket + QStringLiteral("/printers/Trap"), writes("OverIpps")},
        {"Twice", here + QStringLiteral("/printers/BySocket"), writes("Twice")},
        {"ToOffice", here + QStringLiteral("/printers/Office"), writes("ToOffice", "Office")},
        {"ToThePrinter", here + QStringLiteral("/printers/") + TestPrintServer::printerName(), {}},
        {"ToNoQueue", here + QStringLiteral("/ipp/print"),
         QStringLiteral("打印机“ToNoQueue”把打印内容转到本机（%1），无法确认它的输出位置，未打印！")
             .arg(here + QStringLiteral("/ipp/print"))},
        {"ToNobody", here + QStringLiteral("/printers/Nobody"),
         QStringLiteral("打印机“ToNobody”转到的打印机“Nobody”不存在，无法确认它的输出位置，未打印！")},
        {"ByLocalhost", QStringLiteral("ipp://localhost:9/printers/Trap"),
         QStringLiteral("无法确认打印机“ByLocalhost”的输出位置：无法连接打印服务（localhost），未打印！")},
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
    EXPECT_EQ(server.jobsOf(QStringLiteral("Office")), QString());
    EXPECT_EQ(Sha256(data), database);
    EXPECT_FALSE(QFile::exists(own));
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
