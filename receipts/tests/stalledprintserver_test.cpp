// A print server that accepts a connection and never answers (a hung
// scheduler, a network print server that is down): the window thread keeps
// turning while the program waits on it, a preview opens at once, and a
// print is told "打印服务没有响应！" rather than "没有可用的打印机！", with
// nothing counted.
#include "print_fixture.h"
#include "testsupport/stalledprintserver.h"

#include "receipts/printsystem.h"
#include "receipts/testing/fixtures.h"
#include "receipts/ui/reportpreview.h"
#include "receipts/ui/reportprinting.h"
#include "testsupport/guisupport.h"
#include "testsupport/turningthread.h"

#include <iostream>

namespace {

class StalledPrintServerTest : public PrintFixture {
protected:
    ~StalledPrintServerTest() override
    {
        // the questions left on the stalled socket end once it is closed
        server_.stop();
        EXPECT_TRUE(WaitFor([] { return PrintSystemCallsLeftRunning() == 0; }, 120000))
            << PrintSystemCallsLeftRunning() << " questions to the print server still run";
    }
    StalledPrintServer server_;
};

report::PreparedReport ThreeReceipts()
{
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                   {fixtures::r1(), fixtures::r2(), fixtures::r3()});
}

} // namespace

// With the stalled server as the print server: the preview opens, its 打印
// says the server does not answer, a print without a dialog says the same,
// and a receipt printed without a preview is told so and counted nowhere;
// all the while the window thread turns (a freeze ends the test program),
// and the longest time it was held is far below the print system's bound.
TEST_F(StalledPrintServerTest, NoPrintWaitsOnTheServerOnTheWindowThreadAndTheClerkIsToldItIsSilent)
{
    ASSERT_TRUE(server_.ok());
    const qint64 id = receipt();
    ReceiptPrinterLookup() = PrinterLookup::system();
    TurningThreadWatch watch(QStringLiteral("printing with a print server that never answers"),
                             std::chrono::milliseconds(kPrintSystemBoundMs));
    HoldMeter meter;
    const report::PreparedReport three = ThreeReceipts();

    // the preview opens, and its 打印 is answered
    ReportPreviewDialog preview(three);
    preview.show();
    EXPECT_EQ(preview.pageCount(), 3);
    MessageBoxAnswerer boxes;
    ASSERT_TRUE(ClickToolBarAction(&preview, QStringLiteral("print")));
    EXPECT_FALSE(preview.printed());
    EXPECT_EQ(boxes.texts(), QStringList{kPrintServiceSilentText});
    preview.close();

    // without a dialog
    const PrintResult direct = printWithoutDialog(three);
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.error, kPrintServiceSilentText);

    // a receipt printed without a preview: told, and nothing counted
    MessageBoxAnswerer told;
    ReceiptPrintJob job = PrepareReceiptPrint(WithSession({.saleId = id, .printCfgId = 1}));
    ShowReceiptPrint(job, nullptr, nullptr);
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.error, kPrintServiceSilentText);
    EXPECT_EQ(told.texts(), QStringList{kPrintServiceSilentText});
    EXPECT_EQ(printQty(id), 0);
    EXPECT_EQ(printLog(), QStringList{});

    EXPECT_TRUE(watch.turns());
    const qint64 held = meter.longestMs();
    std::cout << "the window thread's longest hold with a print server that never answers: " << held << " ms\n";
    RecordProperty("longest_hold_ms", int(held));
    EXPECT_LT(held, kPrintSystemBoundMs) << "the window thread waited for the print server";
}
