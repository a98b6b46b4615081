// The print after saving in the receipt entry of the real program: the
// receipt saved through 收据开单 is printed on the chosen style (or not),
// and the frame goes on to the next receipt whatever the print did.
#include "entryhost.h"
#include "print_fixture.h"
#include "testsupport/stalledprintserver.h"

#include "receipts/printsystem.h"

#include "receipts/testing/entrysteps.h"
#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "receipts/ui/frm_clt_frxexport1.h"
#include "receipts/ui/programprintdialog.h"
#include "receipts/ui/reportpreview.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/guisupport.h"
#include "testsupport/realdesktop.h"
#include "testsupport/turningthread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <iostream>

namespace {

// Creates the build's screenshots folder if it is missing and returns the path of `name` inside
// it.
QString screenshot(const QString &name)
{
    const QString dir = QStringLiteral(PROPFEE_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

class PrintAfterSave : public PrintFixture {
protected:
    PrintAfterSave()
    {
        OperatorInfo o;
        o.id = 2;
        o.name = op.name;
        o.rights = QStringLiteral("0101002-0101003-0101004-0101007");
        // The rights string is published as given; the tests need it for the operator to reach the
        // receipt entry command.
        PublishOperator(o);
        UpdateSettings([](SystemSettings &s) {
            s.autoAddEndDays = -1;
            s.autoAddStartDays = 1;
            s.pointAmt = 2;
        });
        // the paid-up state of house 1: property fee to June, water read at 1200
        stateRow(1, 1, 1, QStringLiteral("2023-01-01"), QStringLiteral("2023-06-30"), 0, 0, 3, 150);
        // House 1's water was last read at 1200, so an end reading of 1234 bills 34 units.
        stateRow(2, 1, 2, QStringLiteral("2023-01-01"), QStringLiteral("2023-06-30"), 0, 1200, 1, 3.45);
        stateRow(3, 2, 1, QStringLiteral("2023-01-01"), QStringLiteral("2023-03-31"), 0, 0, 1, 150);
        ShowReceiptEntryHost(main);
    }
    ~PrintAfterSave() override { CloseReceiptEntryHost(main); }

    // Opens the receipt entry through the main window's command. It returns null when no add
    // window appeared, and callers ASSERT on that result.
    TFrm_SS_SaleInfo1 *openEntry()
    {
        main.RunCommand(QStringLiteral("B_Y_NewShd"));
        TFrm_AA_ModalAdd1 *w = OpenReceiptAddWindow(main);
        if (!w)
            return nullptr;
        EXPECT_TRUE(idle(w->Frame));
        return w->Frame;
    }
    // The frame counts as idle when it is neither loading nor disabled. The wait runs through the
    // answerer, so message boxes shown meanwhile do not block it.
    bool idle(TFrm_SS_SaleInfo1 *f) { return boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); }); }
    template <class W> W *child(QWidget *in, const char *name) { return in->findChild<W *>(QString::fromLatin1(name)); }

    void pickHouse(TFrm_SS_SaleInfo1 *f, const QString &typed) { PickReceiptHouse(f, typed, boxes); }
    static void typeEndReading(TFrm_SS_SaleInfo1 *f, int row, const QString &reading)
    {
        TypeReceiptEndReading(f, row, reading);
    }
    void save(TFrm_SS_SaleInfo1 *f)
    {
        // BitBtn1 is the save button. Because this is a helper, a failing ASSERT here only leaves
        // save(), and the test continues.
        QTest::mouseClick(child<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
        ASSERT_TRUE(idle(f));
    }
    // The newest receipt is taken to be the one with the highest saleid.
    QString lastSaleId() { return one(QStringLiteral("select max(saleid) from ss_sale")).toString(); }

    // Answers every message box with Yes and records its text. It is declared before `main`, so it
    // is destroyed after it and still answers boxes while the main window is torn down.
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    TFrm_Main main;
};

} // namespace

TEST_F(PrintAfterSave, TheTickAndTheStyleDecideAndTheFrameAlwaysGoesOn)
{
    struct Case {
        const char *what;
        bool ticked;
        bool styles;    // print styles exist
        bool printer;   // a printer is installed
        int printQty;
        QStringList messages;
    };
    // A print is counted only when the box is ticked, a style exists and a printer is installed.
    // Without a printer the clerk sees kNoPrinterText; without a style nothing is shown and
    // nothing is printed.
    const QList<Case> cases{
        {"ticked with a style", true, true, true, 1, {}},
        {"not ticked", false, true, true, 0, {}},
        {"ticked, no printer", true, true, false, 0, {kNoPrinterText}},
        {"ticked, no style", true, false, true, 0, {}},
    };
    // The database is kept across cases, so the expected receipt count grows by one each time.
    int saved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The delete lasts for the rest of the loop, which is why the no-style case comes last.
        if (!c.styles)
            db.exec(QStringLiteral("delete from pr_printcfg"));
        // An empty lookup stands for a computer with no printer installed.
        ReceiptPrinterLookup() = c.printer ? pdfPrinter(pdf) : PrinterLookup{};
        // The file is removed first, so its existence afterwards reflects this case only.
        QFile::remove(pdf);
        TFrm_SS_SaleInfo1 *f = openEntry();
        ASSERT_NE(f, nullptr);
        child<QCheckBox>(f, "CheckBox1")->setChecked(c.ticked);
        EXPECT_EQ(child<QComboBox>(f, "BoxPrintStyle")->count(), c.styles ? 3 : 0);
        pickHouse(f, QStringLiteral("3-2-102"));
        const QString number = child<QLineEdit>(f, "Edit1")->text();
        // Clearing here leaves only the messages raised by the save for the comparison.
        boxes.clear();
        save(f);
        ++saved;
        EXPECT_EQ(boxes.texts(), c.messages) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(count(QStringLiteral("ss_sale")), saved); // saved once
        EXPECT_EQ(printQty(lastSaleId().toLongLong()), c.printQty);
        EXPECT_EQ(QFile::exists(pdf), c.printQty == 1);
        EXPECT_NE(child<QLineEdit>(f, "Edit1")->text(), number); // the next receipt
        EXPECT_TRUE(child<PopupEditBox>(f, "Box_House")->text().isEmpty());
        // Closed subwindows are deleted later, so the wait delivers DeferredDelete events until
        // none is left; the next openEntry then builds a new frame.
        main.mdiArea()->closeAllSubWindows(); // the next window reads the styles anew
        ASSERT_TRUE(boxes.waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return main.mdiArea()->subWindowList().isEmpty();
        }));
    }
}

TEST_F(PrintAfterSave, TheWholeRoadFromTheCommandToThePrintedReceipt)
{
    TFrm_SS_SaleInfo1 *f = openEntry();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("3-2-101"));
    ASSERT_EQ(f->FDM_Detail1.rowCount(), 2);
    // Reading 1234 against the stored 1200 gives 34 × 3.45 = 117.3 for row 1.
    typeEndReading(f, 1, QStringLiteral("1234"));
    EXPECT_DOUBLE_EQ(f->FDM_Detail1.value(1, u"amt").toDouble(), 117.3);
    // The click lands at (6, 6), on the box itself. If the box was ticked already, that click
    // clears it and the second click ticks it again, so the box ends ticked either way.
    QTest::mouseClick(child<QCheckBox>(f, "CheckBox1"), Qt::LeftButton, {}, QPoint(6, 6));
    if (!child<QCheckBox>(f, "CheckBox1")->isChecked())
        QTest::mouseClick(child<QCheckBox>(f, "CheckBox1"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(child<QCheckBox>(f, "CheckBox1")->isChecked());
    EXPECT_EQ(child<QComboBox>(f, "BoxPrintStyle")->currentText(), QStringLiteral("收据"));
    const QString number = child<QLineEdit>(f, "Edit1")->text();
    EXPECT_TRUE(main.grab().save(screenshot(QStringLiteral("receipt-entry-before-save.png"))));

    boxes.clear();
    save(f);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    const qint64 id = lastSaleId().toLongLong();
    EXPECT_EQ(billCode(id), number);
    const QString text = pdfText(pdf);
    // 450.00 + 117.30 = 567.30, followed by that total written out in words.
    for (const QString &want : {number, QStringLiteral("3-2-101"), QStringLiteral("张三"), QStringLiteral("物业费"),
                                QStringLiteral("水费"), QStringLiteral("450.00"), QStringLiteral("117.30"),
                                QStringLiteral("567.30"), QStringLiteral("伍佰陆拾柒元叁角")})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(printQty(id), 1);
    const QStringList log = [&] {
        QStringList rows;
        // All log rows of this bill, including the save's 【新增】 row, so the expected count is two:
        // the save, then the print naming its style.
        SqlQuery q = db.query(QStringLiteral("select opcontent from xt_log where billid=? order by logid"), {id});
        while (q.next())
            rows << q.textValue(0);
        return rows;
    }();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("【新增】单据"))) << log[0].toStdString();
    EXPECT_EQ(log[1], QStringLiteral("【打印】单据【收据】"));
    EXPECT_NE(child<QLineEdit>(f, "Edit1")->text(), number);
    EXPECT_FALSE(child<QLineEdit>(f, "Edit1")->text().isEmpty());

    // the same receipt on each factory style, as a person sees it
    for (int style = 1; style <= 3; ++style) {
        // exportMode renders the saved receipt with each factory style to a PNG, without a
        // printer.
        const ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = id, .printCfgId = style, .exportMode = true}));
        ASSERT_TRUE(job.ok) << job.error.toStdString();
        EXPECT_TRUE(job.report->Export(report::ExportFormat::Png,
                                       screenshot(QStringLiteral("printed-receipt-style%1.png").arg(style)))
                        .ok);
    }
    // the export dialog with the Chinese style names
    TFrm_Clt_FrxExport1 dialog(&main);
    dialog.show();
    // The grab waits until the dialog has loaded all three styles and is enabled again.
    ASSERT_TRUE(boxes.waitUntil([&] { return child<QComboBox>(&dialog, "BoxPrintStyle")->count() == 3 && dialog.isEnabled(); }));
    EXPECT_TRUE(dialog.grab().save(screenshot(QStringLiteral("receipt-export-dialog-styles.png"))));
}

// 打印预览 set (as a new folder's 管理员 has it): the receipt saved through
// 收据开单 with 打印单据 opens the preview and nothing is counted, logged or
// messaged while it is open; closed without printing, the receipt stays
// uncounted; printed from the preview's 打印, it is counted once.
TEST_F(PrintAfterSave, APreviewCountsWhenItsPrintHandsTheReceiptOverNotWhenItOpens)
{
    SetTestPrintPreview(true);
    int sms = 0;
    // With smsSendType 2, the handler counts queued messages; the test expects one for each
    // counted print and none while the preview is open.
    SetQueueReceiptSmsHandler([&](SqlConnection &, qint64, const QString &, const OperatorSnapshot &) { ++sms; });
    UpdateSettings([](SystemSettings &s) { s.smsSendType = 2; });
    const struct {
        const char *what;
        bool print; // 打印 in the preview
        int printQty;
    } cases[] = {
        {"closed without printing", false, 0},
        {"printed from the preview", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sms = 0;
        TFrm_SS_SaleInfo1 *f = openEntry();
        ASSERT_NE(f, nullptr);
        child<QCheckBox>(f, "CheckBox1")->setChecked(true);
        pickHouse(f, QStringLiteral("3-2-102"));
        int countOpen = -1, logOpen = -1, smsOpen = -1;
        bool printed = false;
        // The handler runs when the preview opens modally inside save(), so it records the count,
        // the log size and the SMS count at that moment. `preview` must stay alive until save
        // returns.
        auto preview = WhenModalOpens<ReportPreviewDialog>([&](ReportPreviewDialog *d) {
            const qint64 id = lastSaleId().toLongLong();
            countOpen = printQty(id);
            logOpen = int(printLog().size());
            smsOpen = sms;
            if (c.print) {
                // The preview's own lookup is aimed at `pdf`, so its 打印 writes to the fixture's
                // file.
                d->printerLookup = pdfPrinter(pdf);
                auto dialog = WhenModalOpens<ProgramPrintDialog>([](ProgramPrintDialog *p) {
                    QTest::mouseClick(p->findChild<QPushButton *>(QStringLiteral("print")), Qt::LeftButton);
                });
                EXPECT_TRUE(ClickToolBarAction(d, QStringLiteral("print")));
                printed = d->printed();
            }
            // The preview is rejected in both cases so that the modal loop ends and save() can
            // return.
            d->reject();
        });
        boxes.clear();
        // Taken before saving; the preview must still see this same number.
        const int logBefore = int(printLog().size());
        save(f);
        const qint64 id = lastSaleId().toLongLong();
        EXPECT_EQ(countOpen, 0);
        EXPECT_EQ(logOpen, logBefore);
        EXPECT_EQ(smsOpen, 0);
        EXPECT_EQ(printed, c.print);
        EXPECT_EQ(boxes.texts(), QStringList{});
        EXPECT_EQ(printQty(id), c.printQty);
        // Each counted print adds exactly one log row.
        EXPECT_EQ(int(printLog().size()), logBefore + c.printQty);
        EXPECT_EQ(sms, c.printQty);
        main.mdiArea()->closeAllSubWindows();
        ASSERT_TRUE(boxes.waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return main.mdiArea()->subWindowList().isEmpty();
        }));
    }
}

// On a real desktop (an X server and its window manager), with a print
// server that accepts and never answers as the program's: 收据开单 saves a
// receipt with 打印 ticked, the clerk is told "打印服务没有响应！" (not "没有可
// 用的打印机！"), the receipt is saved once and counted nowhere, and the frame
// goes on to the next receipt; all the while the window thread turns (a
// freeze ends the test program) and its longest hold is far below the
// print system's bound.
TEST_F(PrintAfterSave, APrintServerThatNeverAnswersHoldsNoWindowAndCountsNothing)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    StalledPrintServer server;
    ASSERT_TRUE(server.ok());
    // The system lookup is put back so that the program asks the stalled server, not the PDF file.
    ReceiptPrinterLookup() = PrinterLookup::system();
    TFrm_SS_SaleInfo1 *f = openEntry();
    ASSERT_NE(f, nullptr);
    child<QCheckBox>(f, "CheckBox1")->setChecked(true);
    pickHouse(f, QStringLiteral("3-2-102"));
    const QString number = child<QLineEdit>(f, "Edit1")->text();
    {
        // The watch ends the test program if the window thread stops turning for the print
        // system's bound; the meter records the longest single hold.
        TurningThreadWatch watch(QStringLiteral("saving and printing with a print server that never answers"),
                                 std::chrono::milliseconds(kPrintSystemBoundMs));
        HoldMeter meter;
        boxes.clear();
        save(f);
        EXPECT_TRUE(watch.turns());
        const qint64 held = meter.longestMs();
        std::cout << "the window thread's longest hold (save and print, real desktop): " << held << " ms\n";
        RecordProperty("longest_hold_ms", int(held));
        EXPECT_LT(held, kPrintSystemBoundMs) << "the window thread waited for the print server";
    }
    EXPECT_EQ(boxes.texts(), QStringList{kPrintServiceSilentText});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 1);
    EXPECT_EQ(billCode(lastSaleId().toLongLong()), number);
    EXPECT_EQ(printQty(lastSaleId().toLongLong()), 0);
    EXPECT_NE(child<QLineEdit>(f, "Edit1")->text(), number); // the next receipt
    // Once the server is stopped, the test waits until no question to the print server is still
    // running, so none outlives the test.
    server.stop();
    EXPECT_TRUE(boxes.waitUntil([] { return PrintSystemCallsLeftRunning() == 0; }))
        << PrintSystemCallsLeftRunning() << " questions to the print server still run";
}
