// The style list of an open 收据开单 follows the print styles: a style added
// while the window is open is offered at once.
#include "receiptentry_fixture.h"

#include "core/db/memtable.h"
#include "receipts/printstylefiles.h"
#include "receipts/testing/fixtures.h"

TEST_F(ReceiptEntry, AStyleAddedWhileTheWindowIsOpenAppearsInItsStyleList)
{
    main.RunCommand(QStringLiteral("B_Y_NewShd"));
    TFrm_SS_SaleInfo1 *f = addWindow()->Frame;
    ASSERT_TRUE(idle(f));
    auto *box = child<QComboBox>(f, "BoxPrintStyle");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 0);
    NewPrintStyle style;
    style.flag = 0;
    style.curno = 1;
    style.name = QStringLiteral("新收据");
    style.title = QStringLiteral("收据");
    style.source = fixtures::sampleFile(QStringLiteral("Sample_Receipt.fr3"));
    MemTable saved;
    ASSERT_EQ(SaveNewPrintStyle(style, &saved), QString());
    EXPECT_TRUE(boxes.waitUntil([box] { return box->count() == 1; }, 5000));
    EXPECT_EQ(box->itemText(0), QStringLiteral("新收据"));
}
