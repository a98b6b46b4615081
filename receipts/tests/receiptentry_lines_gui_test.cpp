// The lines of 收据开单 as a clerk changes them: an item picked again on a
// line through the grid cell's drop-down leaves nothing of the item before
// (the saved, printed line and the house rows show it), a line whose period
// ends before it starts is refused at 保存 naming it, a meter paid up to a
// date gets a period that starts after it and never ends before, a new
// meter set up in the house editor starts at its 起码, and an end-date
// cell opened and left empty stays empty.
#include "receiptentry_fixture.h"

#include "core/db/sqlconnection.h"
#include "core/util/datetext.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "receipts/receiptprint.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "shell/dialogs/nullabledateedit.h"

#include "ui_TFrm_AA_HouseEdit1.h"

#include <QAction>
#include <QDoubleSpinBox>

#include <tuple>

namespace {

class ReceiptLines : public ReceiptEntry {
protected:
    ReceiptLines()
    {
        item(4, QStringLiteral("装修押金"), ChargeKind::Deposit, 11, 500);
        item(5, QStringLiteral("停车费"), ChargeKind::Periodic, 1, 100);
        item(6, QStringLiteral("电费"), ChargeKind::Metered, 5, 0.6);
    }

    // Types a number into the cell of `field` in line `row` and presses Enter.
    void typeNumber(DataGrid *grid, const MemTable &lines, int row, const char *field, const QString &typed)
    {
        auto *editor = openCell<QDoubleSpinBox>(grid, lines, row, field);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        grid->commitOpenEditor(); // Enter opened the next cell's editor
    }

    // Picks the item of code `code` into line `row` through the cell's
    // drop-down button, as the clerk does.
    void pickItemInto(TFrm_SS_SaleInfo1 *f, int row, const QString &code)
    {
        pickFromCodeCell(f, row, code);
        ASSERT_EQ(f->FDM_Detail1.value(row, u"by_chargeitemno").toString(), code);
    }

    // A new receipt for house 3-0502, which holds 电费 too (read by 度, paid
    // to 2024-03-31 at reading 4321), picked.
    TFrm_SS_SaleInfo1 *receiptWithPowerMeter()
    {
        stateRow(9, 7, 6, QStringLiteral("2022-01-01"), QStringLiteral("2024-03-31"), 0, 4321, 1, 0.6);
        TFrm_SS_SaleInfo1 *f = newReceipt();
        if (f)
            pickHouse(f, QStringLiteral("3-05"));
        return f;
    }

    static int lineOf(const MemTable &lines, int itemId)
    {
        return lines.findRow({QStringLiteral("chargeitemid")}, {itemId});
    }

    // The printed lines of the latest receipt, one text per line:
    // "名称|起始日期|截止日期|起码|止码|数量|单价|金额".
    QStringList printedLines()
    {
        const qint64 saleId = one(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
        MemTable header, lines;
        LoadReceiptPrintData(db, saleId, false, header, lines);
        QStringList out;
        for (int r = 0; r < lines.rowCount(); ++r) {
            QStringList cells;
            for (const char *f : {"名称", "起始日期", "截止日期", "起码", "止码", "数量", "单价", "金额"}) {
                const QVariant v = lines.value(r, QString::fromUtf8(f));
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString());
            }
            out << cells.join(u'|');
        }
        return out;
    }
};

} // namespace

// Row 1 of the faults: a line picked again takes exactly what a first pick
// of the new item gives, or, for an item the house holds, what the house
// pick gives that row (the drop-down lists the house's rows: the line
// continues the row it names, from its paid-up date and reading at its own
// price). Each case picks the house 3-0502 (物业费 from 2023-04-01 for three
// months, 水费 from its reading 1234.5, 垃圾清运费 from its own start),
// picks another item on one line, gives a meter its end reading, saves, and
// reads the printed line and the house rows back.
TEST_F(ReceiptLines, AnItemPickedAgainOnALineLeavesNothingOfTheItemBefore)
{
    const QString today = TodayText();
    const QString monthEnd = DateText(QDate::currentDate().addMonths(1).addDays(-1));
    struct Case {
        const char *what;
        int fromItem;      // the line's item before
        const char *code;  // the item picked on it
        int toItem;
        double endReading; // typed for a meter (from 0 as a first pick gives, or from the row's 500)
        QString printed;   // the printed line
        bool held;         // the house holds the new item too (paid to 2023-01-31 at reading 500)
        QStringList toRow; // the house row of the new item after the save
    };
    const QString oldPeriodic = QStringLiteral("2022-01-01|2023-03-31|0.0|0.0|3.0|1.8|0.0");
    const QString oldMeter = QStringLiteral("2022-01-01|2023-03-31|0.0|1234.5|1.0|3.2|0.0");
    // a periodic item the house did not hold gets its row from the line: the new item's period
    const QStringList parkingRow = {QStringLiteral("%1|%2|0.0|0.0|1.0|100.0|0.0").arg(today, monthEnd)};
    // a meter's reading follows the line, its paid-up date stays: the line gives none
    const QStringList meterRow = {QStringLiteral("2022-01-01|2023-01-31|0.0|540.0|40.0|0.6|0.0")};
    const Case cases[] = {
        {"periodic to deposit", 1, "S04", 4, 0, QStringLiteral("装修押金|||0|0|1|500|500"), false, {}},
        {"meter to periodic", 2, "S05", 5, 0, QStringLiteral("停车费|%1|%2|0|0|1|100|100").arg(today, monthEnd),
         false, parkingRow},
        {"periodic to meter", 1, "S06", 6, 540, QStringLiteral("电费|2023-02-01||500|540|40|0.6|24"), true, meterRow},
        {"one-off to periodic", 3, "S05", 5, 0, QStringLiteral("停车费|%1|%2|0|0|1|100|100").arg(today, monthEnd),
         false, parkingRow},
        {"meter to meter", 2, "S06", 6, 540, QStringLiteral("电费|2023-02-01||500|540|40|0.6|24"), true, meterRow},
    };
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // the house as the fixture has it, without receipts
        db.exec(QStringLiteral("delete from ss_saledetail"));
        db.exec(QStringLiteral("delete from ss_sale"));
        db.exec(QStringLiteral("delete from aa_housechargeitem_base"));
        db.exec(QStringLiteral("delete from aa_housechargeitem where houseid=7"));
        db.exec(QStringLiteral("delete from aa_housechargeitem_base"));
        stateRow(1, 7, 1, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 0, 0, 3, 1.8);
        stateRow(2, 7, 2, QStringLiteral("2022-01-01"), QStringLiteral("2023-03-31"), 0, 1234.5, 1, 3.2);
        stateRow(3, 7, 3, QStringLiteral("2022-01-01"), QVariant(), 0, 0, 2, 20);
        if (c.held)
            stateRow(9, 7, c.toItem, QStringLiteral("2022-01-01"), QStringLiteral("2023-01-31"), 0, 500, 1, 0.6);
        pickHouse(f, QStringLiteral("3-05"));
        MemTable &lines = f->FDM_Detail1;
        if (c.held) { // its own carried line goes: one line of the item
            lines.setRecNo(lineOf(lines, c.toItem));
            lines.deleteRow();
        }
        const int row = lineOf(lines, c.fromItem);
        ASSERT_GE(row, 0);
        ASSERT_FALSE(lines.value(row, u"startdate").toString().isEmpty()); // the carried line has its dates
        pickItemInto(f, row, QString::fromLatin1(c.code));
        ASSERT_EQ(lines.value(row, u"chargeitemid").toInt(), c.toItem);
        if (c.endReading > 0) {
            lines.setRecNo(row);
            lines.edit();
            lines.setFieldValue(u"endqty", c.endReading);
            lines.post();
        }
        const QStringList messages = pressSave(f);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        ASSERT_EQ(count(QStringLiteral("ss_sale")), 1);
        const QStringList printed = printedLines();
        ASSERT_EQ(printed.size(), 3);
        EXPECT_TRUE(printed.contains(c.printed)) << printed.join(u'\n').toStdString();
        // The new item's row takes the line; the item before has no line and
        // keeps its row.
        EXPECT_EQ(states(7, c.toItem), c.toRow);
        EXPECT_EQ(states(7, c.fromItem).value(0), c.fromItem == 1   ? oldPeriodic
                                                   : c.fromItem == 2 ? oldMeter
                                                                     : QStringLiteral("2022-01-01|null|0.0|0.0|2.0|20.0|0.0"));
        // The next receipt proposes the new item from where its row stands.
        if (c.held) {
            pickHouse(f, QStringLiteral("3-05"));
            const int next = lineOf(lines, c.toItem);
            ASSERT_GE(next, 0);
            EXPECT_EQ(lines.value(next, u"startdate").toString(), QStringLiteral("2023-02-01"));
            EXPECT_EQ(lines.value(next, u"startqty").toDouble(), 540);
        }
    }
}

// Row 8 and item 7: a line whose period ends before it starts is refused at
// 保存 with its place and item, and nothing is saved; put right, it saves.
TEST_F(ReceiptLines, ALineEndingBeforeItStartsIsRefusedAtSave)
{
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("3-05"));
    MemTable &lines = f->FDM_Detail1;
    struct Case {
        int itemId;
        const char *start, *end;
        QString message;
    } cases[] = {
        {2, "2023-04-01", "2023-03-15", QStringLiteral("收费明细：第(2)行水费的截止日期早于起始日期，请修改！")},
        {3, "2023-05-01", "2023-04-30", QStringLiteral("收费明细：第(3)行垃圾清运费的截止日期早于起始日期，请修改！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.itemId);
        const int row = lineOf(lines, c.itemId);
        lines.setRecNo(row);
        lines.edit();
        lines.setFieldValue(u"startdate", QString::fromLatin1(c.start));
        lines.setFieldValue(u"enddate", QString::fromLatin1(c.end));
        lines.post();
        EXPECT_EQ(pressSave(f), QStringList{c.message});
        EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);
        lines.setRecNo(row);
        lines.edit();
        lines.setFieldValue(u"enddate", QString::fromLatin1(c.start)); // one day is a period
        lines.post();
    }
    EXPECT_TRUE(pressSave(f).isEmpty());
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 1);
}

// A new meter set up in 业主资料 → 固定收费项目: 起码 1000 typed, 止码 left
// empty. The first receipt starts at 1000 (1000→1100 × 10 × 0.6 = 600.00,
// never 0→1100), and the next one where that receipt ended.
TEST_F(ReceiptLines, ANewMeterSetUpInTheHouseEditorStartsItsFirstLineAtItsStartReading)
{
    db.exec(QStringLiteral("update aa_chargeitem set dfrate=10 where chargeitemid=6"));
    publishClerk(QStringLiteral("0100803-0100804-0101002-0101003-0101004")); // the house editor's rights too
    MemTable houses;
    OpenQueryToMemTable(houses, kQueryAll, gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"), 1,
                        QStringLiteral("a.houseid=?"), {8});
    DataGrid houseGrid;
    houseGrid.setMemTable(&houses);
    houseGrid.setColumns({MakeGridColumn(QStringLiteral("tablecode"), QStringLiteral("门牌号"), 80)});
    houseGrid.setCurrentSourceRow(0);
    {
        TFrm_AA_HouseEdit1 e;
        e.OpenMode = 1;
        e.setListView(&houses, &houseGrid);
        e.show();
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy() && e.FDM_Detail1.rowCount() == 1; }));
        DataGrid *items = e.form()->cxGrid2;
        QTest::mouseClick(e.form()->SpeedButton1, Qt::LeftButton); // 添加: the 收费编号 cell's editor opens
        auto *code = items->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(code, nullptr);
        ASSERT_FALSE(code->actions().isEmpty());
        code->actions().first()->trigger(); // its arrow
        TFrm_AA_TwoQuery *two = e.chargeItemLookup();
        ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
        QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, QStringLiteral("S06"));
        ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
        ASSERT_EQ(two->FDM_Pop.rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
        items->commitOpenEditor();
        const int row = e.FDM_Detail1.findRow({QStringLiteral("chargeitemid")}, {6});
        ASSERT_GE(row, 0);
        typeNumber(items, e.FDM_Detail1, row, "startqty", QStringLiteral("1000"));
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        e.form()->PageControl1->setCurrentWidget(e.form()->TabSheet2);
        EXPECT_TRUE(e.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/house-editor-new-meter.png")));
        QTest::mouseClick(e.form()->BitBtn2, Qt::LeftButton); // 保存退出
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
        ASSERT_TRUE(e.Saved) << boxes.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(states(8, 6), QStringList{QStringLiteral("null|null|1000.0|0.0|1.0|0.6|0.0")});

    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("3-06"));
    MemTable &lines = f->FDM_Detail1;
    const int power = lineOf(lines, 6);
    ASSERT_GE(power, 0);
    EXPECT_EQ(lines.value(power, u"startqty").toDouble(), 1000); // 起数
    typeNumber(child<DataGrid>(f, "cxGrid2"), lines, power, "endqty", QStringLiteral("1100"));
    EXPECT_EQ(lines.value(power, u"amt").toDouble(), 600);
    const QStringList messages = pressSave(f);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_TRUE(printedLines().contains(QStringLiteral("电费|||1000|1100|1000|0.6|600")))
        << printedLines().join(u'\n').toStdString();
    EXPECT_EQ(one(QStringLiteral("select endqty from aa_housechargeitem where houseid=8 and chargeitemid=6")).toDouble(),
              1100);
    pickHouse(f, QStringLiteral("3-06"));
    EXPECT_EQ(lines.value(lineOf(lines, 6), u"startqty").toDouble(), 1100);
}

// The 截止日期 cell of a meter line opened and left empty (Enter, or a click
// on another cell) stays empty: saved so, the line has no end date, the
// receipt prints none and the row's paid-up date stays where it was. A date
// typed into it is the line's end.
TEST_F(ReceiptLines, AnEndDateCellOpenedAndLeftEmptyStaysEmpty)
{
    TFrm_SS_SaleInfo1 *f = receiptWithPowerMeter();
    ASSERT_NE(f, nullptr);
    MemTable &lines = f->FDM_Detail1;
    auto *grid = child<DataGrid>(f, "cxGrid2");
    const int power = lineOf(lines, 6), water = lineOf(lines, 2);
    ASSERT_GE(power, 0);
    const auto endDate = [&] { return lines.value(power, u"enddate"); };
    ASSERT_TRUE(endDate().isNull());

    NullableDateEdit *editor = openCell<NullableDateEdit>(grid, lines, power, "enddate");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isNull()); // it opens empty, not on today
    QTest::keyClick(editor, Qt::Key_Return);
    grid->commitOpenEditor(); // Enter opened the next cell's editor
    EXPECT_TRUE(endDate().isNull()) << endDate().toString().toStdString();

    editor = openCell<NullableDateEdit>(grid, lines, power, "enddate");
    ASSERT_NE(editor, nullptr);
    const QModelIndex other = grid->gridModel()->indexOfSourceRow(water, grid->columnOfField(QStringLiteral("qty")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid->viewport()->findChild<NullableDateEdit *>(), nullptr); // the editor closed
    EXPECT_TRUE(endDate().isNull()) << endDate().toString().toStdString();
    EXPECT_EQ(grid->gridModel()->indexOfSourceRow(power, grid->columnOfField(QStringLiteral("enddate"))).data().toString(),
              QString());

    typeNumber(grid, lines, power, "endqty", QStringLiteral("4400"));
    // the 水费 line's end typed as a date
    editor = openCell<NullableDateEdit>(grid, lines, water, "enddate");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QStringLiteral("2023-04-20"));
    QTest::keyClick(editor, Qt::Key_Return);
    grid->commitOpenEditor();
    EXPECT_EQ(lines.value(water, u"enddate").toString(), QStringLiteral("2023-04-20"));

    const QStringList messages = pressSave(f);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(count(QStringLiteral("ss_sale")), 1);
    EXPECT_TRUE(one(QStringLiteral("select enddate from ss_saledetail where chargeitemid=6")).isNull());
    EXPECT_TRUE(printedLines().contains(QStringLiteral("电费|2024-04-01||4321|4400|79|0.6|47.4")))
        << printedLines().join(u'\n').toStdString();
    EXPECT_EQ(one(QStringLiteral("select enddate from ss_saledetail where chargeitemid=2")).toString(),
              QStringLiteral("2023-04-20"));
    // the meter's paid-up date stays; its reading moves on
    EXPECT_EQ(states(7, 6), QStringList{QStringLiteral("2022-01-01|2024-03-31|0.0|4400.0|79.0|0.6|0.0")});
}

// Row 8: a meter paid up to a date. Read monthly (水费) it proposes the next
// month; read by 度 (电费) the day after with no end, which the clerk gives
// with the reading. Saved, the rows move on and the next receipt follows.
TEST_F(ReceiptLines, AMeterPaidUpToADateProposesAPeriodAfterIt)
{
    TFrm_SS_SaleInfo1 *f = receiptWithPowerMeter();
    ASSERT_NE(f, nullptr);
    MemTable &lines = f->FDM_Detail1;
    const int water = lineOf(lines, 2), power = lineOf(lines, 6);
    ASSERT_GE(water, 0);
    ASSERT_GE(power, 0);
    EXPECT_EQ(lines.value(water, u"startdate").toString(), QStringLiteral("2023-04-01"));
    EXPECT_EQ(lines.value(water, u"enddate").toString(), QStringLiteral("2023-04-30"));
    EXPECT_EQ(lines.value(power, u"startdate").toString(), QStringLiteral("2024-04-01"));
    EXPECT_TRUE(lines.value(power, u"enddate").toString().isEmpty());
    for (const auto &[row, reading, end] :
         {std::tuple{water, 1260.5, QString()}, std::tuple{power, 4400.0, QStringLiteral("2024-04-20")}}) {
        lines.setRecNo(row);
        lines.edit();
        lines.setFieldValue(u"endqty", reading);
        if (!end.isEmpty())
            lines.setFieldValue(u"enddate", end);
        lines.post();
    }
    const QStringList messages = pressSave(f);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(count(QStringLiteral("ss_sale")), 1);
    EXPECT_TRUE(printedLines().contains(QStringLiteral("水费|2023-04-01|2023-04-30|1234.5|1260.5|26|3.2|83.2")));
    EXPECT_TRUE(printedLines().contains(QStringLiteral("电费|2024-04-01|2024-04-20|4321|4400|79|0.6|47.4")));
    pickHouse(f, QStringLiteral("3-05"));
    EXPECT_EQ(lines.value(lineOf(lines, 2), u"startdate").toString(), QStringLiteral("2023-05-01"));
    EXPECT_EQ(lines.value(lineOf(lines, 2), u"enddate").toString(), QStringLiteral("2023-05-31"));
    EXPECT_EQ(lines.value(lineOf(lines, 2), u"startqty").toDouble(), 1260.5);
    EXPECT_EQ(lines.value(lineOf(lines, 6), u"startdate").toString(), QStringLiteral("2024-04-21"));
    EXPECT_EQ(lines.value(lineOf(lines, 6), u"startqty").toDouble(), 4400);
}
