/*
 * Builds on ReceiptFixture a test base in which every receipt print lands in the one file `pdf`.
 * The constructor installs the factory templates, seeds three items, two houses, the settings and
 * the operator, turns the preview off and points the receipt printer lookup at `pdf`. The
 * destructor puts back the system lookup, clears the SMS handler and turns the preview off again.
 * Tests save receipts through `receipt` and read the outcome through billCode, printQty, printLog
 * and pdfText.
 */
#pragma once
// Receipts saved in a fresh database with the factory print styles and
// their templates installed, printed into a PDF file instead of a printer.
#include "receipt_fixture.h"
#include "receipts/printtemplates.h"
#include "receipts/testing/tools.h"
#include "receipts/ui/printreceipt.h"
#include "testsupport/qtprinters.h"

#include <QFile>
#include <QPrinter>

class PrintFixture : public ReceiptFixture {
protected:
    PrintFixture()
    {
        QString error;
        // EXPECT rather than ASSERT: a failed install is reported with its error, but the fixture
        // is still built.
        EXPECT_TRUE(InstallFactoryPrintTemplates(fx.path(), &error)) << error.toStdString();
        item(1, QStringLiteral("物业费"), 0, 1, 150);
        item(2, QStringLiteral("水费"), 1, 5, 3.45);
        item(3, QStringLiteral("押金"), 3, 11, 0);
        house(1, QStringLiteral("3-2-101"), QStringLiteral("张三"));
        house(2, QStringLiteral("3-2-102"), QStringLiteral("李四"));
        UpdateSettings([](SystemSettings &s) {
            s.companyName = QStringLiteral("阳光物业");
            s.smsSendType = 0;
            s.printZero = false;
        });
        PublishTestOperator(2, op.name, true);
        SetTestPrintPreview(false);
        // `pdf` must be set before the next line, because pdfPrinter copies the path into its
        // lambda at the time of the call.
        pdf = fx.file(QStringLiteral("printed.pdf"));
        ReceiptPrinterLookup() = pdfPrinter(pdf);
    }
    ~PrintFixture() override
    {
        // Restores the process-wide hooks so that the next test starts with the system printers,
        // no SMS hook and no preview.
        ReceiptPrinterLookup() = PrinterLookup::system();
        SetQueueReceiptSmsHandler({});
        SetTestPrintPreview(false);
    }

    // One installed printer whose output goes to `file`.
    static PrinterLookup pdfPrinter(const QString &file)
    {
        PrinterLookup l;
        l.printerNames = [] { return QStringList{QStringLiteral("PDF")}; };
        l.defaultPrinterName = [] { return QStringLiteral("PDF"); };
        // The lambda captures `file` by value, so the lookup stays valid after the caller's string
        // is gone.
        l.setUpPrinter = [file](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
        };
        return l;
    }

    // The receipt of house 1 with a period line, a metered line and the
    // given extra lines.
    qint64 receipt(qlonglong houseId = 1, const QList<Line> &extra = {})
    {
        // With these lines the amounts are 3 × 150 = 450 and 34 × 3.45 = 117.30, which makes
        // 567.30 in all.
        QList<Line> lines{{1, QStringLiteral("2023-08-01"), QStringLiteral("2023-10-31"), 0, 0, 3, 150},
                          {2, {}, {}, 1200, 1234, 34, 3.45}};
        lines.append(extra);
        return saveReceipt(houseId, QStringLiteral("2023-08-18"), lines);
    }
    QString billCode(qint64 saleId)
    {
        return one(QStringLiteral("select billcode from ss_sale where saleid=?"), {saleId}).toString();
    }
    int printQty(qint64 saleId)
    {
        // ifnull makes a receipt that was never printed read as 0 instead of null.
        return one(QStringLiteral("select ifnull(printqty,0) from ss_sale where saleid=?"), {saleId}).toInt();
    }
    // The print log rows: "opcontent|billcode|billid|logflag" in writing order.
    QStringList printLog()
    {
        QStringList out;
        SqlQuery q = db.query(QStringLiteral("select opcontent||'|'||billcode||'|'||billid||'|'||logflag from xt_log "
                                             "where opcontent not like '【新增】%' order by logid"));
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    QString pdfText(const QString &file) const
    {
        // -layout keeps the page's columns together, and "-" sends the text to standard output,
        // which runTool returns.
        return fixtures::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    }

    QString pdf;
};
