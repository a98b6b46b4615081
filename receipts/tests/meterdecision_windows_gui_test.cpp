// What was decided about a meter line, through the windows: Esc on the
// question of 收据开单's save saves nothing and keeps the entry; 收据开单 and
// 修改单据 do not close while their save runs; a replaced meter's receipt voided in
// 单据查询 after the next reading leaves the meter at that reading; a month
// re-priced in 修改单据 keeps its place.
#include "receiptentry_fixture.h"

#include "receipts/meterreplacement.h"
#include "receipts/receiptstate.h"
#include "receipts/testing/entrysteps.h"
#include "receipts/ui/entry/receiptwindows.h"

#include <QMdiSubWindow>

namespace {

// 6-0101: one water meter read at 150, paid to 2024-01-31.
constexpr qlonglong kWindowHouse = 12, kWindowMeter = 41;
const QString kWindowHouseCode = QStringLiteral("6-0101");

class MeterDecisionWindows : public ReceiptEntry {
protected:
    MeterDecisionWindows()
    {
        house(kWindowHouse, kWindowHouseCode, QStringLiteral("吴一"), 90);
        stateRow(kWindowMeter, kWindowHouse, 2, QStringLiteral("2023-01-01"), QStringLiteral("2024-01-31"), 150, 150, 0, 3.2);
    }

    // 收据开单 with 6-0101 picked and its meter line typed from..to.
    TFrm_SS_SaleInfo1 *typed(double from, double to)
    {
        TFrm_SS_SaleInfo1 *f = newReceipt();
        if (!f)
            return nullptr;
        pickHouse(f, kWindowHouseCode);
        EXPECT_TRUE(idle(f));
        EXPECT_EQ(f->FDM_Detail1.rowCount(), 1);
        TypeReceiptCell(f, 0, QStringLiteral("startqty"), QString::number(from));
        TypeReceiptEndReading(f, 0, QString::number(to));
        return f;
    }
    QString lineShown(TFrm_SS_SaleInfo1 *f)
    {
        return QStringLiteral("%1>%2").arg(f->FDM_Detail1.value(0, u"startqty").toDouble()).arg(f->FDM_Detail1.value(0, u"endqty").toDouble());
    }
    int receipts() { return one(QStringLiteral("select count(*) from ss_sale")).toInt(); }
};

} // namespace

// Row 5 of the faults: the clerk sees 起码 90 below 150 and presses Esc to
// correct a typo. Nothing is saved, the entry stays as typed, the clerk reads
// 未保存; 否 afterwards saves the line as a back payment.
TEST_F(MeterDecisionWindows, EscOnTheQuestionSavesNothingAndKeepsTheEntry)
{
    TFrm_SS_SaleInfo1 *f = typed(90, 130);
    ASSERT_NE(f, nullptr);
    boxes.setAnswer(MessageBoxAnswerer::Answer::Cancel);
    const QStringList said = pressSave(f);
    ASSERT_EQ(said.size(), 2) << said.join(u'|').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("收费明细：第(1)行水费：起码 90 低于这块表现在的读数 150")))
        << said[0].toStdString();
    EXPECT_EQ(said[1], kNotSaved);
    EXPECT_EQ(boxes.questionsWithCancel(), QList<bool>{true}); // Esc and the close box withdraw it
    EXPECT_EQ(receipts(), 0);
    EXPECT_EQ(lineShown(f), QStringLiteral("90>130"));
    EXPECT_TRUE(f->isEnabled());

    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    boxes.clear();
    const QStringList saved = pressSave(f);
    EXPECT_EQ(saved.size(), 1) << saved.join(u'|').toStdString();
    EXPECT_EQ(receipts(), 1);
    EXPECT_EQ(states(kWindowHouse, 2).value(0), QStringLiteral("2023-01-01|2024-01-31|150.0|150.0|0.0|3.2|0.0"));
}

// Row 6 of the faults: 收据开单 closed (its tab, or the window itself) while
// its save waits for the clerk's answer stays open; the answer then saves.
TEST_F(MeterDecisionWindows, TheWindowDoesNotCloseWhileItsSaveRuns)
{
    TFrm_SS_SaleInfo1 *f = typed(0, 20);
    ASSERT_NE(f, nullptr);
    TFrm_AA_ModalAdd1 *w = addWindow();
    ASSERT_NE(w, nullptr);
    bool stayedOpen = false;
    const QuestionHandler before = SetQuestionHandler([&](const QString &, bool) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->close();
        w->close();
        stayedOpen = w->isVisible() && f->isVisible();
        return QuestionAnswer::Yes;
    });
    boxes.texts().clear();
    QTest::mouseClick(child<QPushButton>(f, "BitBtn1"), Qt::LeftButton);
    const bool done = boxes.waitUntil([f] { return !f->isLoading() && f->isEnabled(); });
    SetQuestionHandler(before);
    ASSERT_TRUE(done);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(receipts(), 1);
    EXPECT_EQ(states(kWindowHouse, 2).value(0), QStringLiteral("2023-01-01|2024-02-29|150.0|20.0|20.0|3.2|0.0"));
}

// The same of 修改单据: rewritten below where the meter stands, its save asks;
// closing it meanwhile (Esc, its close box) does nothing, and the answer
// saves and closes it.
TEST_F(MeterDecisionWindows, TheEditWindowDoesNotCloseWhileItsSaveRuns)
{
    TFrm_SS_SaleInfo1 *f = typed(150, 170);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pressSave(f), QStringList());
    const qint64 saved = one(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    const std::unique_ptr<TFrm_AA_ModalEdit1> edit = openEditWindow(saved);
    ASSERT_NE(edit->Frame, nullptr);
    TypeReceiptCell(edit->Frame, 0, QStringLiteral("startqty"), QStringLiteral("140"));
    bool stayedOpen = false;
    const QuestionHandler before = SetQuestionHandler([&](const QString &, bool) {
        edit->reject();
        edit->close();
        stayedOpen = edit->isVisible();
        return QuestionAnswer::No;
    });
    QTest::mouseClick(child<QPushButton>(edit->Frame, "BitBtn1"), Qt::LeftButton);
    const bool closed = boxes.waitUntil([&] { return !edit->isVisible(); });
    SetQuestionHandler(before);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closed);
    EXPECT_EQ(one(QStringLiteral("select startqty from ss_saledetail where saleid=?"), {saved}).toDouble(), 140.0);
}

// Rows 1 and 4 of the faults: a replaced meter's receipt (the old meter's
// last reading and the new meter's first, 是), a later reading on the new
// meter; then 修改单据 re-prices the old meter's line, and the replacement's
// receipt is voided. The meter stays where the later reading put it, and the
// next receipt starts there.
TEST_F(MeterDecisionWindows, ARepricedOrVoidedReplacementLeavesTheMeterAtItsLaterReading)
{
    TFrm_SS_SaleInfo1 *f = typed(150, 170);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pressSave(f), QStringList());
    // the old meter read to 175 and taken off, the new one read 0→5
    pickHouse(f, kWindowHouseCode);
    ASSERT_TRUE(idle(f));
    TypeReceiptEndReading(f, 0, QStringLiteral("175"));
    MemTable &lines = f->FDM_Detail1;
    const int fresh = CopyReceiptLine(lines, 0);
    lines.setRecNo(fresh);
    lines.edit();
    lines.setFieldValue(u"startqty", 0.0);
    lines.setFieldValue(u"endqty", 5.0);
    lines.setFieldValue(u"qty", 5.0);
    lines.post();
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    ASSERT_EQ(pressSave(f).size(), 1); // 是否换了新表？
    const qint64 replaced = one(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    pickHouse(f, kWindowHouseCode);
    ASSERT_TRUE(idle(f));
    ASSERT_EQ(f->FDM_Detail1.value(0, u"startqty").toDouble(), 5.0);
    TypeReceiptEndReading(f, 0, QStringLiteral("20"));
    ASSERT_EQ(pressSave(f), QStringList());
    const auto next = [&] {
        pickHouse(f, kWindowHouseCode);
        EXPECT_TRUE(idle(f));
        return f->FDM_Detail1.value(0, u"startqty").toDouble();
    };
    ASSERT_EQ(next(), 20.0);

    {
        const std::unique_ptr<TFrm_AA_ModalEdit1> edit = openEditWindow(replaced);
        ASSERT_NE(edit->Frame, nullptr);
        TypeReceiptCell(edit->Frame, 0, QStringLiteral("price"), QStringLiteral("3.5"));
        boxes.texts().clear();
        QTest::mouseClick(child<QPushButton>(edit->Frame, "BitBtn1"), Qt::LeftButton);
        ASSERT_TRUE(boxes.waitUntil([&] { return !edit->isVisible(); })) << boxes.texts().join(u'|').toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString(); // nothing asked
    }
    EXPECT_EQ(next(), 20.0);
    EXPECT_EQ(states(kWindowHouse, 2).value(0).section(u'|', 3, 3), QStringLiteral("20.0"));

    ASSERT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, replaced, op), QString());
    EXPECT_EQ(next(), 20.0);
    EXPECT_EQ(states(kWindowHouse, 2).value(0).section(u'|', 3, 3), QStringLiteral("20.0"));
}
