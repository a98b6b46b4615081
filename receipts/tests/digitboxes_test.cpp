// The amount-digit boxes of the print styles: the factory styles hold every
// amount below 1,000,000,000, and a style whose highest box cannot hold a
// receipt's amount names the receipt in the preview's 提醒 and asks before
// it is printed or exported.
#include "print_fixture.h"
#include "charging/capitals.h"
#include "receipts/amountdigits.h"
#include "receipts/digitboxes.h"
#include "receipts/printdata.h"
#include "receipts/report/export.h"
#include "receipts/report/templateio.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/receiptexport.h"
#include "receipts/ui/reportpreview.h"
#include "shell/window/windowworkers.h"
#include "testsupport/guisupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QWidget>

namespace {

// Builds the path of an earlier factory sample kept under the source tree, from the compile-time
// source directory.
QString earlierSample(const QString &name)
{
    return QStringLiteral(PROPFEE_SOURCE_DIR "/receipts/tests/earlier_samples/") + name;
}

// A load failure is reported as a test failure, but the template is still returned so that the
// caller's case list can be built.
report::Template templateOf(const QString &path)
{
    report::LoadResult r = report::loadTemplate(path);
    EXPECT_TRUE(r.ok()) << path.toStdString() << r.error.toStdString();
    return r.tmpl;
}

report::Template memoTemplate(const QStringList &texts)
{
    // Builds a minimal one-page template with a single page header band. Each text becomes one
    // memo named m0, m1 and so on, 30 px wide, placed side by side at left i × 30.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><TfrxReport Version=\"1.0\">"
                                 "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                                 "<TfrxPageHeader Name=\"PH\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"100\">");
    // Each entry is pasted into the element as raw attribute text, so it may set Text, DataSet or
    // DataField and must already be XML-escaped.
    for (int i = 0; i < texts.size(); ++i)
        xml += QStringLiteral("<TfrxMemoView Name=\"m%1\" Left=\"%2\" Top=\"0\" Width=\"30\" Height=\"20\" %3/>")
                   .arg(i)
                   .arg(i * 30)
                   .arg(texts[i]);
    xml += QStringLiteral("</TfrxPageHeader></TfrxReportPage></TfrxReport>");
    // The template is parsed from bytes, with no file involved.
    report::LoadResult r = report::parseTemplate(xml.toUtf8());
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.tmpl;
}

// One receipt's two datasets: the total and the lines' amounts with their
// digit columns as the save stores them (currency sign ¥).
report::DataSources receiptData(double total, const QList<double> &lines)
{
    // The digit rows are computed with ¥ as the currency sign, so the sign can fill a box above
    // the highest digit.
    AmountFormat fmt;
    fmt.amtUnit = QStringLiteral("¥");
    auto dataset = [&](const QString &name, const QStringList &fields, const QList<QList<report::Value>> &rows) {
        report::ReportDataset ds;
        ds.name = name;
        // Each dataset's fields are its named columns followed by the digit field names. Every row
        // must therefore list its values in that order: the named values, then one digit text per
        // place.
        ds.fields = fields + AmountDigitFieldNames();
        ds.rows = rows;
        return ds;
    };
    auto digits = [&](double amount) {
        QList<report::Value> out;
        for (const QString &d : AmountDigitsOf(amount, fmt))
            out.append(report::Value::text(d));
        return out;
    };
    report::DataSources s;
    // The header dataset has one row: bill code SK0009, the total as a number, then the total's
    // digits.
    s.datasets.append(dataset(kHeaderDatasetName, {QStringLiteral("单据编号"), QStringLiteral("总金额")},
                              {QList<report::Value>{report::Value::text(QStringLiteral("SK0009")),
                                                    report::Value::real(total)}
                               + digits(total)}));
    QList<QList<report::Value>> rows;
    // There is one lines row per amount, each named 押金 and followed by that amount's digits.
    for (double a : lines)
        rows.append(QList<report::Value>{report::Value::text(QStringLiteral("押金")), report::Value::real(a)}
                    + digits(a));
    s.datasets.append(dataset(kLinesDatasetName, {QStringLiteral("名称"), QStringLiteral("金额")}, rows));
    return s;
}

// The texts of the boxes prefix0, prefix1 … of a page (highest place first)
// joined: what a reader of the boxes sees.
QString boxesRead(const report::PreparedReport &r, const QString &prefix, int page = 0)
{
    QString out;
    // Boxes are looked up as prefix0, prefix1 and so on, stopping at the first index with no item
    // on the page. A page index out of range gives an empty page and so an empty reading.
    for (int i = 0;; ++i) {
        bool found = false;
        // Every item carrying the name adds its text, in the order the page lists them.
        for (const report::DrawItem &it : r.pages.value(page).items)
            if (it.object && it.object->name == prefix + QString::number(i)) {
                out += it.text;
                found = true;
            }
        if (!found)
            return out;
    }
}

// The digits an amount is written with, without point and sign: 123456750.
QString digitsOf(double amount)
{
    // For example, -1234.5 becomes 1234.50 and then 123450: the sign is dropped and two decimals
    // are always kept.
    return QString::number(std::fabs(amount), 'f', 2).remove(u'.');
}

} // namespace

TEST(DigitBoxes, TheHighestBoxIsTheHighestDigitFieldTheTemplateNamesPerDataset)
{
    // header and lines are the expected reach for each dataset, -1 where the template names no
    // digit field of that dataset.
    struct Case {
        const char *what;
        report::Template tmpl;
        int header, lines;
    };
    const QList<Case> cases{
        {"factory receipt", templateOf(fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3"))), 10, -1},
        {"factory deposit", templateOf(fixtures::sampleFile(QStringLiteral("Sample_Deposit_S.fr3"))), 10, 10},
        {"factory refund", templateOf(fixtures::sampleFile(QStringLiteral("Sample_Deposit_T.fr3"))), 10, 10},
        {"earlier receipt", templateOf(earlierSample(QStringLiteral("Sample_Receipt.fr3"))), 7, -1},
        {"earlier deposit", templateOf(earlierSample(QStringLiteral("Sample_Deposit_S.fr3"))), 8, 8},
        {"expressions, data fields, other datasets",
         memoTemplate({QStringLiteral("Text=\"[frxDBDataset1.&quot;元&quot;][&lt;frxDBDataset1.&quot;千&quot;&gt;]\""),
                       QStringLiteral("Text=\"[IIF(1=1, frxDBDataset2.&quot;十万&quot;, '')]\""),
                       QStringLiteral("DataSet=\"frxDBDataset2\" DataField=\"百万\" Text=\"\""),
                       QStringLiteral("Text=\"[frxDBDataset3.&quot;千亿&quot;][frxDBDataset1.&quot;总金额&quot;]\"")}),
         5, 8},
        {"no digit fields", memoTemplate({QStringLiteral("Text=\"亿 千万 [frxDBDataset1.&quot;大写人民币&quot;]\"")}),
         -1, -1},
    };
    for (const Case &c : cases) {
        const DigitBoxReach r = DigitBoxReachOf(c.tmpl);
        EXPECT_EQ(r.header, c.header) << c.what;
        EXPECT_EQ(r.lines, c.lines) << c.what;
    }
}

TEST(DigitBoxes, AnAmountOverflowsWhenADigitOrItsSignStandsAboveTheHighestBox)
{
    // reach is the highest box of the total; readsAs is what those boxes show when the amount does
    // not fit.
    struct Case {
        double total;
        int reach;
        QString readsAs; // empty: the boxes hold it
    };
    // Tracing 1234567.50: its digits 123456750 fill places 0 to 8, counting up from the lowest.
    // With a reach of 7 the leading 1 has no box and the boxes read 234567.50; with a reach of 8
    // every digit fits.
    const QList<Case> cases{
        {999999.99, 7, {}},                         // ¥ above 十万 is left out, the digits are whole
        {1234567.50, 7, QStringLiteral("234567.50")}, // the reading of the earlier factory receipt
        {1234567.50, 8, {}},
        {-1234.50, 6, {}},                          // the minus sign in 万
        {-1234.50, 5, QStringLiteral("1234.50")},   // reads as a positive amount
        {2502258332.12, 10, QStringLiteral("502258332.12")},
        {2502258332.12, 11, {}},
        {123456789012345.0, 13, {}},                // the top box takes what remains
        {0, 2, {}},
    };
    for (const Case &c : cases) {
        const QList<DigitBoxOverflow> got = DigitBoxOverflows({c.reach, -1}, receiptData(c.total, {}));
        SCOPED_TRACE(QStringLiteral("%1 up to %2").arg(c.total, 0, 'f', 2).arg(c.reach).toStdString());
        if (c.readsAs.isEmpty()) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].readsAs, c.readsAs);
        EXPECT_EQ(got[0].line, 0);
        EXPECT_EQ(got[0].billCode, QStringLiteral("SK0009"));
    }
    const QList<DigitBoxOverflow> lines =
        DigitBoxOverflows({10, 7}, receiptData(1500000, {500000, 1000000}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(DigitBoxOverflowText(lines[0]),
              QStringLiteral("单据 SK0009 第 2 行（押金）：金额 1000000.00 超出金额格（只到“十万”位），金额格读作 000000.00"));
    // Passing true makes the question end with the export wording; the reach of 7 is named 十万 in
    // the text.
    EXPECT_EQ(DigitBoxQuestion(DigitBoxOverflows({7, -1}, receiptData(1234567.5, {})), true),
              QStringLiteral("单据 SK0009：总金额 1234567.50 超出金额格（只到“十万”位），金额格读作 234567.50\n"
                             "是否仍然导出？"));
    // With a reach of -1 for both datasets the template has no boxes, so nothing overflows however
    // large the amount.
    EXPECT_TRUE(DigitBoxOverflows({-1, -1}, receiptData(2502258332.12, {2502258332.12})).isEmpty());
}

// Receipts of one line each, printed into a PDF with the factory styles and
// with the earlier factory receipt kept as the office's own style.
class DigitBoxPrintTest : public PrintFixture {
protected:
    // Every amount in this fixture is formatted with ¥. The earlier factory receipt is installed
    // as print style 4, 旧收据, pointing at its copied file.
    DigitBoxPrintTest()
    {
        UpdateSettings([](SystemSettings &s) { s.amtUnit = QStringLiteral("¥"); });
        EXPECT_TRUE(QFile::copy(earlierSample(QStringLiteral("Sample_Receipt.fr3")),
                                fx.file(QStringLiteral("Print/ss_receipt2.fr3"))));
        db.exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,PrintFile,curno,"
                               "flag,defaultstyle) values(4,'旧收据','收据','收据','ss_receipt2.fr3',2,0,0)"));
    }

    // A receipt of one line of `amount`, its digit columns and capitals
    // stored as the entry stores them.
    qint64 receiptOf(double amount)
    {
        // Saves a receipt with a single line of the amount; its rows then get the digit columns
        // and the capitals the entry would store.
        const qint64 id = saveReceipt(1, QStringLiteral("2023-08-18"), {{3, {}, {}, 0, 0, 1, amount}});
        const AmountDigitRow digits = AmountDigitsOf(amount, CurrentAmountFormat());
        QStringList sets;
        QList<QVariant> values;
        // Adds one SET clause per digit place, in the column order of AmountDigitColumns, with the
        // matching digit text as its bound value.
        for (int p = 0; p < kAmountDigitCount; ++p) {
            sets << AmountDigitColumns()[size_t(p)] + QStringLiteral("=?");
            values << digits[size_t(p)];
        }
        // The bound values are the digits in column order, then the sale id for the where clause.
        db.exec(QStringLiteral("update ss_saledetail set %1 where saleid=?").arg(sets.join(u',')), values + QList<QVariant>{id});
        // The header row also gets the amount in capitals in cnamt, bound first to match its
        // placeholder.
        db.exec(QStringLiteral("update ss_sale set cnamt=?,%1 where saleid=?").arg(sets.join(u',')),
                QList<QVariant>{AmountToChineseCapitals(amount)} + values + QList<QVariant>{id});
        return id;
    }
};

TEST_F(DigitBoxPrintTest, TheBoxesReadAsTheStoredAmountOrTheReceiptIsNamedAndAskedAbout)
{
    struct Case {
        const char *style;
        int printCfgId;
        double amount;
        QStringList prefixes;    // the digit boxes of the style
        QString reach;           // the highest box, when the amount overflows it
        QString readsAs;
    };
    // Factory styles 1 to 3 reach 亿, so only 2502258332.12 overflows, reading 502258332.12 once
    // the leading 2 is lost. The earlier receipt, style 4, reaches 十万, so 1234567.50 and
    // 2502258332.12 both overflow there, the latter reading 258332.12.
    const QList<Case> cases{
        {"收据", 1, 999999.99, {QStringLiteral("fDigit")}, {}, {}},
        {"收据", 1, 1234567.50, {QStringLiteral("fDigit")}, {}, {}},
        {"收据", 1, 2502258332.12, {QStringLiteral("fDigit")}, QStringLiteral("亿"), QStringLiteral("502258332.12")},
        {"收押金", 2, 999999.99, {QStringLiteral("fDigit"), QStringLiteral("dDigit")}, {}, {}},
        {"收押金", 2, 1234567.50, {QStringLiteral("fDigit"), QStringLiteral("dDigit")}, {}, {}},
        {"收押金", 2, 2502258332.12, {QStringLiteral("fDigit"), QStringLiteral("dDigit")}, QStringLiteral("亿"),
         QStringLiteral("502258332.12")},
        {"退押金", 3, 1234567.50, {QStringLiteral("fDigit"), QStringLiteral("dDigit")}, {}, {}},
        {"退押金", 3, 2502258332.12, {QStringLiteral("fDigit"), QStringLiteral("dDigit")}, QStringLiteral("亿"),
         QStringLiteral("502258332.12")},
        {"旧收据", 4, 999999.99, {QStringLiteral("fDigit")}, {}, {}},
        {"旧收据", 4, 1234567.50, {QStringLiteral("fDigit")}, QStringLiteral("十万"), QStringLiteral("234567.50")},
        {"旧收据", 4, 2502258332.12, {QStringLiteral("fDigit")}, QStringLiteral("十万"), QStringLiteral("258332.12")},
    };
    for (const Case &c : cases) {
        const QString amountText = QString::number(c.amount, 'f', 2);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(c.style), amountText).toStdString());
        const qint64 id = receiptOf(c.amount);
        const QString code = billCode(id);
        const bool overflows = !c.reach.isEmpty();
        QStringList named; // the total and, where the style has line boxes, the line
        if (overflows) {
            const QString tail = QStringLiteral(" 超出金额格（只到“%1”位），金额格读作 %2").arg(c.reach, c.readsAs);
            named << QStringLiteral("单据 %1：总金额 %2").arg(code, amountText) + tail;
            if (c.prefixes.contains(QStringLiteral("dDigit")))
                named << QStringLiteral("单据 %1 第 1 行（押金）：金额 %2").arg(code, amountText) + tail;
        }

        // the preview: 提醒 names the receipt and its amount
        SetTestPrintPreview(true);
        QStringList warnings;
        // While the preview is open its warnings are captured and it is closed with reject, so
        // nothing is printed from it.
        auto close = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            warnings = d->warnings();
            d->reject();
        });
        {
            // Any question would be answered No, but the preview itself must ask none.
            MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::No);
            ReceiptPrintJob job =
                PrepareReceiptPrint(WithSession({.saleId = id, .printCfgId = c.printCfgId}));
            ASSERT_TRUE(job.ok) << job.error.toStdString();
            ShowReceiptPrint(job, nullptr, nullptr);
            EXPECT_TRUE(boxes.questions().isEmpty()); // the preview asks only when it prints or exports
            // a picture of each case for a person to look at
            EXPECT_TRUE(report::exportReport(job.report->prepared(), report::ExportFormat::Png,
                                             fixtures::outputDir() + QStringLiteral("/digitboxes_%1_%2.png")
                                                                         .arg(c.printCfgId)
                                                                         .arg(amountText))
                            .ok);
            for (const QString &prefix : c.prefixes) {
                // the factory styles keep a box above the highest digit for the currency sign
                QString read = boxesRead(job.report->prepared(), prefix);
                // The earlier style is left out of this check: for 999999.99 it leaves ¥ out, so
                // only its digits are compared below.
                if (!overflows && c.printCfgId != 4) {
                    EXPECT_EQ(read, QStringLiteral("¥") + digitsOf(c.amount)) << prefix.toStdString();
                }
                // Once ¥ is removed, the boxes must read exactly the plain digits when the amount
                // fits, and something different when it overflows.
                if (overflows)
                    EXPECT_NE(read.remove(u'¥'), digitsOf(c.amount)) << prefix.toStdString();
                else
                    EXPECT_EQ(read.remove(u'¥'), digitsOf(c.amount)) << prefix.toStdString();
            }
        }
        // The preview watcher is dropped before the printing without preview below.
        close.reset();
        // When there is an overflow, its texts lead the warnings list. When there is none, no
        // warning may mention 金额格.
        if (overflows)
            EXPECT_EQ(warnings.mid(0, named.size()), named) << warnings.join(u'\n').toStdString();
        else
            EXPECT_TRUE(warnings.filter(QStringLiteral("金额格")).isEmpty()) << warnings.join(u'\n').toStdString();

        // printing without preview: asked first; 否 prints and counts nothing, 是 prints
        SetTestPrintPreview(false);
        // This is the print count before both attempts; a declined print must leave it unchanged.
        const int before = printQty(id);
        // No is tried first, then Yes. When nothing overflows no question is asked and one pass is
        // enough.
        for (auto answer : {MessageBoxAnswerer::Answer::No, MessageBoxAnswerer::Answer::Yes}) {
            QFile::remove(pdf);
            MessageBoxAnswerer boxes(answer);
            ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = id, .printCfgId = c.printCfgId}));
            ShowReceiptPrint(job, nullptr, nullptr);
            ASSERT_TRUE(job.ok) << job.error.toStdString();
            const bool printed = !overflows || answer == MessageBoxAnswerer::Answer::Yes;
            // The question joins the overflow texts with line breaks and ends with the print
            // wording.
            EXPECT_EQ(boxes.questions(), overflows ? QStringList{named.join(u'\n') + QStringLiteral("\n是否仍然打印？")}
                                                   : QStringList{});
            EXPECT_EQ(job.declined, !printed);
            EXPECT_EQ(QFile::exists(pdf), printed);
            // Only a print that goes ahead writes the PDF and raises the count by one, and its
            // text contains the bill code.
            EXPECT_EQ(printQty(id), before + (printed ? 1 : 0));
            if (printed) {
                const QString text = pdfText(pdf);
                EXPECT_TRUE(text.contains(code)) << text.toStdString();
            }
            if (!overflows)
                break;
        }
    }
}

// The entry and the receipt query print through the window's workers: the
// question comes from the worker before the count.
TEST_F(DigitBoxPrintTest, AWindowsPrintAsksFromItsWorkerBeforeCounting)
{
    // 1234567.50 overflows the 十万 reach of the earlier receipt, style 4.
    const qint64 id = receiptOf(1234567.50);
    QWidget window;
    window.show();
    WindowWorkers workers(&window);
    for (auto answer : {MessageBoxAnswerer::Answer::No, MessageBoxAnswerer::Answer::Yes}) {
        QFile::remove(pdf);
        MessageBoxAnswerer boxes(answer);
        bool done = false;
        // Printing runs through the window's workers, and the callback sets done when they finish.
        // waitUntil keeps answering until then.
        StartPrintReceipts(workers, {{.saleId = id, .printCfgId = 4}}, nullptr, &window, [&] { done = true; });
        ASSERT_TRUE(boxes.waitUntil([&] { return done; }));
        EXPECT_EQ(boxes.questions().size(), 1);
        EXPECT_TRUE(boxes.questions().value(0).startsWith(QStringLiteral("单据 %1：总金额 1234567.50").arg(billCode(id))));
        const bool yes = answer == MessageBoxAnswerer::Answer::Yes;
        EXPECT_EQ(QFile::exists(pdf), yes);
        // No leaves the count at 0; Yes prints and counts once, so after the loop the count is 1.
        EXPECT_EQ(printQty(id), yes ? 1 : 0);
    }
    // a selection printed as one report asks once for all of them
    const qint64 other = receiptOf(2502258332.12);
    MessageBoxAnswerer boxes(MessageBoxAnswerer::Answer::No);
    // Both receipts are printed as one report with style 4. One question lists both overflows, and
    // No declines the whole job, printing neither and leaving both counts as they were.
    const ReceiptPrintJob job = PrintReceipts({id, other}, 4, false);
    ASSERT_TRUE(job.ok) << job.error.toStdString();
    EXPECT_TRUE(job.declined);
    EXPECT_TRUE(job.receipts.isEmpty());
    ASSERT_EQ(boxes.questions().size(), 1);
    EXPECT_EQ(boxes.questions()[0].count(QStringLiteral("超出金额格")), 2);
    EXPECT_EQ(printQty(id), 1);
    EXPECT_EQ(printQty(other), 0);
}

// Exporting asks before each such receipt's file: 否 writes and counts
// nothing and lists the receipt; the preview's export asks too.
TEST_F(DigitBoxPrintTest, ExportingAsksBeforeTheFileIsWritten)
{
    // On style 4 only the large amount overflows.
    const qint64 small = receiptOf(999999.99), large = receiptOf(1234567.50);
    const QString dir = fx.file(QStringLiteral("导出"));
    ExportRequest request;
    request.targets = {{1, large}, {2, small}};
    request.styleId = 4;
    request.format = report::ExportFormat::Pdf;
    request.dir = dir;
    request.print = WithSession({});
    QStringList asked;
    for (bool yes : {false, true}) {
        QDir(dir).removeRecursively();
        asked.clear();
        // The callback records each question and answers with the round's yes. It is asked once,
        // for the large receipt only.
        const ExportOutcome out = ExportWorker(request, {}, [&](const QString &q) {
            asked << q;
            return yes;
        });
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\n是否仍然导出？"))) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(billCode(large)));
        // No still writes the small receipt's file and lists the declined one under
        // kDigitBoxDeclinedText. Each written file adds one to that receipt's print count, so over
        // the two rounds the small receipt reaches 1 and then 2.
        EXPECT_EQ(out.files.size(), yes ? 2 : 1);
        EXPECT_EQ(out.failures.contains(kDigitBoxDeclinedText), !yes) << out.failures.toStdString();
        EXPECT_EQ(printQty(large), yes ? 1 : 0);
        EXPECT_EQ(printQty(small), yes ? 2 : 1);
    }

    // This covers the preview's own PDF export. The file chooser is replaced by one returning a
    // fixed path, and the answerer is created inside the handler so that the question is answered
    // while the preview is open.
    SetTestPrintPreview(true);
    for (auto answer : {MessageBoxAnswerer::Answer::No, MessageBoxAnswerer::Answer::Yes}) {
        const QString file = fx.file(QStringLiteral("预览导出.pdf"));
        QFile::remove(file);
        QStringList questions;
        auto close = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            MessageBoxAnswerer boxes(answer);
            d->chooseExportFile = [&](report::ExportFormat) { return file; };
            QAction *exportPdf = d->findChild<QAction *>(QStringLiteral("exportPDF"));
            EXPECT_NE(exportPdf, nullptr);
            if (exportPdf)
                exportPdf->trigger();
            questions = boxes.questions();
            d->reject();
        });
        ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = large, .printCfgId = 4}));
        ShowReceiptPrint(job, nullptr, nullptr);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].endsWith(QStringLiteral("\n是否仍然导出？")));
        // The file exists only when the question was answered Yes.
        EXPECT_EQ(QFile::exists(file), answer == MessageBoxAnswerer::Answer::Yes);
    }
}

// Setting up a folder: Print_bak gets the samples of now; a style file in
// Print that is byte for byte an earlier sample is replaced by the sample
// of its kind, any other file is left as it is.
TEST(DigitBoxStyles, SetUpRefreshesOnlyUneditedFactoryCopies)
{
    QTemporaryDir folder;
    QDir print(folder.filePath(QStringLiteral("Print")));
    ASSERT_TRUE(print.mkpath(QStringLiteral(".")));
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray earlierReceipt = bytesOf(earlierSample(QStringLiteral("Sample_Receipt.fr3")));
    const QByteArray earlierDeposit = bytesOf(earlierSample(QStringLiteral("Sample_Deposit_T.fr3")));
    // A one-word change makes this copy differ from every earlier sample, so set-up must leave it
    // alone.
    QByteArray edited = earlierReceipt;
    edited.replace("No.", "NO.");
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(print.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Two unedited earlier copies and the edited one are placed in Print; no deposit S style file
    // is put there.
    put(QStringLiteral("ss_receipt1.fr3"), earlierReceipt);
    put(QStringLiteral("ss_receipt2.fr3"), edited);
    put(QStringLiteral("ss_deposit_t3.fr3"), earlierDeposit);
    QString error;
    QStringList refreshed;
    // refreshed lists only the replaced files; it is sorted before the comparison.
    ASSERT_TRUE(InstallFactoryPrintTemplates(folder.path(), &error, &refreshed)) << error.toStdString();
    refreshed.sort();
    EXPECT_EQ(refreshed, (QStringList{QStringLiteral("ss_deposit_t3.fr3"), QStringLiteral("ss_receipt1.fr3")}));
    EXPECT_EQ(bytesOf(print.filePath(QStringLiteral("ss_receipt1.fr3"))),
              FactorySampleBytes(QStringLiteral("Sample_Receipt.fr3")));
    EXPECT_EQ(bytesOf(print.filePath(QStringLiteral("ss_deposit_t3.fr3"))),
              FactorySampleBytes(QStringLiteral("Sample_Deposit_T.fr3")));
    EXPECT_EQ(bytesOf(print.filePath(QStringLiteral("ss_receipt2.fr3"))), edited);
    // ss_deposit_s1.fr3 was absent and now holds the current sample, without being listed as
    // refreshed.
    EXPECT_EQ(bytesOf(print.filePath(QStringLiteral("ss_deposit_s1.fr3"))),
              FactorySampleBytes(QStringLiteral("Sample_Deposit_S.fr3")));
    EXPECT_EQ(bytesOf(folder.filePath(QStringLiteral("Print_bak/Sample_Receipt.fr3"))),
              FactorySampleBytes(QStringLiteral("Sample_Receipt.fr3")));
    // The earlier and current receipts differ; otherwise the replacement checked above would show
    // nothing.
    EXPECT_NE(earlierReceipt, FactorySampleBytes(QStringLiteral("Sample_Receipt.fr3")));
    // a second set-up has nothing left to refresh
    refreshed.clear();
    // The replaced files now hold the current samples, so they no longer match an earlier sample
    // byte for byte.
    ASSERT_TRUE(InstallFactoryPrintTemplates(folder.path(), &error, &refreshed));
    EXPECT_TRUE(refreshed.isEmpty());
}
