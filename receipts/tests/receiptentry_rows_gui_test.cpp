// 收据开单 for a house that holds an item in more than one row (two parking
// spaces, two water meters), through the window the command opens: the
// house pick proposes a line per row, each naming its row, from that row's
// own next period; a row is chosen on a typed line in the code cell's
// drop-down; saved, voided, un-voided and deleted, each row is paid to the
// end of its own lines and each meter stands at its own reading, a back
// payment never un-pays months, and the next receipt proposes each row's
// next period.
#include "receiptentry_fixture.h"

#include "receipts/linerows.h"
#include "receipts/receiptstate.h"
#include "receipts/testing/entrysteps.h"

#include <tuple>
#include <utility>

namespace {

class ReceiptRows : public ReceiptEntry {
protected:
    ReceiptRows()
    {
        item(4, QStringLiteral("停车费"), ChargeKind::Periodic, 1, 100);
        house(9, QStringLiteral("5-0101"), QStringLiteral("孙大伟"), 90);
        house(10, QStringLiteral("5-0102"), QStringLiteral("钱多多"), 90);
        // 5-0101: two parking spaces paid to 2023-12-31, two water meters
        // (the kitchen's read at 100, a new one at 0 taken on in December),
        // 物业费 paid to 2023-12-31
        stateRow(11, 9, 4, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 100);
        stateRow(12, 9, 4, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 100);
        stateRow(13, 9, 2, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 100, 100, 0, 3.2);
        stateRow(14, 9, 2, QStringLiteral("2023-12-01"), QStringLiteral("2023-12-31"), 0, 0, 0, 3.2);
        stateRow(15, 9, 1, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 0, 0, 1, 1.8);
        // 5-0102: one space paid to January, one taken on from March at 120
        stateRow(21, 10, 4, QStringLiteral("2023-01-01"), QStringLiteral("2024-01-31"), 0, 0, 1, 100);
        stateRow(22, 10, 4, QStringLiteral("2024-03-01"), QVariant(), 0, 0, 1, 120);
    }

    // What the house pick proposes now.
    QStringList nextProposal(TFrm_SS_SaleInfo1 *f, const QString &house)
    {
        pickHouse(f, house);
        return ReceiptProposal(f->FDM_Detail1);
    }
    // Every row of the house, item by item.
    QStringList rowsOf(qlonglong houseId) { return states(houseId, 4) + states(houseId, 2) + states(houseId, 1); }
    QString change(int mode, qint64 saleId) { return ChangeReceiptState(0, mode, saleId, op); }
    qint64 latest() { return one(QStringLiteral("select max(saleid) from ss_sale")).toLongLong(); }
    // The rows the saved lines name, "item/row" in the order written.
    QStringList namedRows(qint64 saleId)
    {
        QStringList out;
        SqlQuery q = db.query(QStringLiteral("select chargeitemid||'/'||ifnull(housechargeitemid,'none') from "
                                             "ss_saledetail where saleid=? order by saledetailid"),
                              {saleId});
        while (q.next())
            out << q.textValue(0);
        return out;
    }

};

const QStringList kRowsBefore9 = {
    "2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0",  "2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0",
    "2023-01-01|2023-12-31|100.0|100.0|0.0|3.2|0.0", "2023-12-01|2023-12-31|0.0|0.0|0.0|3.2|0.0",
    "2023-01-01|2023-12-31|0.0|0.0|1.0|1.8|0.0"};
const QStringList kFirstProposal9 = {
    "1/15:2024-01-01..2024-01-31|0|1", "2/13:2024-01-01..2024-01-31|100|0", "2/14:2024-01-01..2024-01-31|0|0",
    "4/11:2024-01-01..2024-01-31|0|1", "4/12:2024-01-01..2024-01-31|0|1"};

} // namespace

// Rows 1, 3 and 4 of the faults: two parking spaces due the same day, two
// meters read on one receipt (100→130 and 0→5) and a back payment of
// 物业费 for June 2023 on a row paid to 2023-12-31.
TEST_F(ReceiptRows, TwoSpacesTwoMetersAndABackPaymentEachRowByItsOwnLines)
{
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(nextProposal(f, QStringLiteral("5-0101")), kFirstProposal9);
    MemTable &lines = f->FDM_Detail1;
    TypeReceiptEndReading(f, 1, QStringLiteral("130"));
    TypeReceiptEndReading(f, 2, QStringLiteral("5"));
    lines.setRecNo(0); // the back payment: June 2023
    lines.edit();
    lines.setFieldValue(u"startdate", QStringLiteral("2023-06-01"));
    lines.post();
    EXPECT_EQ(ReceiptProposal(lines).value(0), QStringLiteral("1/15:2023-06-01..2023-06-30|0|1"));
    EXPECT_EQ(lines.value(1, u"qty").toDouble(), 30);
    EXPECT_EQ(lines.value(2, u"qty").toDouble(), 5);
    const QStringList saveMessages = pressSave(f);
    ASSERT_TRUE(saveMessages.isEmpty()) << saveMessages.join(u'|').toStdString();
    const qint64 saleId = latest();
    EXPECT_EQ(namedRows(saleId), QStringList({"1/15", "2/13", "2/14", "4/11", "4/12"}));

    const QStringList saved = {
        "2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0",   "2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0",
        "2023-01-01|2024-01-31|100.0|130.0|30.0|3.2|0.0", "2023-12-01|2024-01-31|0.0|5.0|5.0|3.2|0.0",
        "2023-01-01|2023-12-31|0.0|0.0|1.0|1.8|0.0"}; // the back payment un-pays nothing
    const QStringList nextAfterSave = {
        "1/15:2024-01-01..2024-01-31|0|1", "2/13:2024-02-01..2024-02-29|130|0", "2/14:2024-02-01..2024-02-29|5|0",
        "4/11:2024-02-01..2024-02-29|0|1", "4/12:2024-02-01..2024-02-29|0|1"};
    // back where they were, quantities and prices as set up
    const QStringList &voided = kRowsBefore9;
    EXPECT_EQ(rowsOf(9), saved);
    EXPECT_EQ(nextProposal(f, QStringLiteral("5-0101")), nextAfterSave);

    struct Step {
        int mode;
        const QStringList &rows;
        const QStringList &next;
    };
    const Step steps[] = {{ReceiptStateMode::Void, voided, kFirstProposal9},
                          {ReceiptStateMode::Unvoid, saved, nextAfterSave},
                          {ReceiptStateMode::Delete, voided, kFirstProposal9}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.mode);
        ASSERT_EQ(change(s.mode, saleId), QString());
        EXPECT_EQ(rowsOf(9), s.rows);
        EXPECT_EQ(nextProposal(f, QStringLiteral("5-0101")), s.next);
    }
}

// Row 2: one space paid to January, one taken on from March at its own
// price: each line from its own row's next period, each row paid to the end
// of its own line.
TEST_F(ReceiptRows, ARowTakenOnLaterIsPaidFromItsOwnStart)
{
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    const QStringList first = {"4/21:2024-02-01..2024-02-29|0|1", "4/22:2024-03-01..2024-03-31|0|1"};
    EXPECT_EQ(nextProposal(f, QStringLiteral("5-0102")), first);
    EXPECT_EQ(f->FDM_Detail1.value(1, u"amt").toDouble(), 120);
    ASSERT_TRUE(pressSave(f).isEmpty());
    const qint64 saleId = latest();
    const QStringList saved = {"2023-01-01|2024-02-29|0.0|0.0|1.0|100.0|0.0",
                               "2024-03-01|2024-03-31|0.0|0.0|1.0|120.0|0.0"};
    const QStringList before = {"2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0", "2024-03-01|null|0.0|0.0|1.0|120.0|0.0"};
    const QStringList next = {"4/21:2024-03-01..2024-03-31|0|1", "4/22:2024-04-01..2024-04-30|0|1"};
    EXPECT_EQ(states(10, 4), saved);
    EXPECT_EQ(nextProposal(f, QStringLiteral("5-0102")), next);
    for (const auto &[mode, rows, proposal] : {std::tuple{int(ReceiptStateMode::Void), before, first},
                                               std::tuple{int(ReceiptStateMode::Unvoid), saved, next},
                                               std::tuple{int(ReceiptStateMode::Delete), before, first}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(change(mode, saleId), QString());
        EXPECT_EQ(states(10, 4), rows);
        EXPECT_EQ(nextProposal(f, QStringLiteral("5-0102")), proposal);
    }
}

// A typed line of an item the house holds twice: the code cell's drop-down
// lists an entry per row (with the row's start, paid-up date, reading and
// remark, what tells the rows apart); the entry chosen makes the line that
// row's next period, naming it. A line that names no row of such an item
// (the batch picker's) is refused at 保存, naming the line.
TEST_F(ReceiptRows, ARowIsChosenOnATypedLineAndALineWithoutOneIsRefused)
{
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;

    // an unnamed 停车费 line
    lines.setRecNo(3);
    lines.edit();
    lines.setFieldValue(u"housechargeitemid", QVariant());
    lines.post();
    EXPECT_EQ(pressSave(f),
              QStringList{QStringLiteral("收费明细：第(4)行停车费：本户有 2 行停车费，请在收费编号的下拉列表里选出所缴的那一行！")});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);

    // the clerk keeps the second space alone, typed on a new line
    boxes.run([&] { f->DeleteAllLinesAsked(); });
    ASSERT_EQ(lines.rowCount(), 0);
    f->AddLine();
    db.exec(QStringLiteral("update aa_housechargeitem set remark='西区车位' where housechargeitemid=12"));
    pickFromCodeCell(f, 0, QStringLiteral("S04"), 2, 1);
    const DataGrid *list = f->twoColumnLookup()->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    ASSERT_NE(list, nullptr);
    QStringList captions;
    for (const GridColumn &c : list->columns())
        captions << c.caption;
    for (const char *shown : {"收费编号", "收费名称", "起始日期", "截止日期", "止码", "说明"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_EQ(ReceiptProposal(lines), QStringList{"4/12:2024-01-01..2024-01-31|0|1"});
    EXPECT_EQ(lines.value(0, u"d_remark").toString(), QStringLiteral("西区车位")); // the row it pays
    EXPECT_EQ(lines.value(0, u"amt").toDouble(), 100);
    ASSERT_TRUE(pressSave(f).isEmpty());
    EXPECT_EQ(namedRows(latest()), QStringList{"4/12"});
    EXPECT_EQ(states(9, 4), QStringList({"2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0",
                                         "2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0"}));
}

// A row the house gives up (deleted in the house editor) after its lines
// were saved: those lines pay no row any more, so the other row of the item
// never takes their months, and no row is made for them; a copy of the
// receipt names only rows the house holds.
TEST_F(ReceiptRows, TheLinesOfARowGivenUpPayNoOtherRowAndACopyNamesLiveRows)
{
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    lines.setRecNo(4); // the second space for a quarter
    lines.edit();
    lines.setFieldValue(u"qty", 3.0);
    lines.post();
    ASSERT_TRUE(pressSave(f).isEmpty());
    const qint64 saleId = latest();
    EXPECT_EQ(states(9, 4), QStringList({"2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0",
                                         "2023-01-01|2024-03-31|0.0|0.0|3.0|100.0|0.0"}));
    db.exec(QStringLiteral("delete from aa_housechargeitem where housechargeitemid=12"));
    const QString own = QStringLiteral("2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0");
    for (const auto &[mode, row] : {std::pair{int(ReceiptStateMode::Void), QStringLiteral("2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0")},
                                    std::pair{int(ReceiptStateMode::Unvoid), own}}) {
        ASSERT_EQ(change(mode, saleId), QString());
        EXPECT_EQ(states(9, 4), QStringList{row}) << mode;
    }

    // 复制单据: the copied lines name the rows the copied receipt named; the
    // one of the row given up names the only row left at the save, which
    // then pays January twice: refused, naming both lines
    gCopySaleIdMaster = int(saleId);
    gCopySaleIdDetail = int(saleId);
    main.OpenPrefilledReceipt();
    ASSERT_TRUE(idle(f));
    ASSERT_EQ(lines.rowCount(), 5);
    EXPECT_EQ(pressSave(f),
              QStringList{QStringLiteral("收费明细：第(4)行和第(5)行停车费缴的是同一行的同一期间（2024-01-01 至 2024-01-31 与 "
                                         "2024-01-01 至 2024-03-31），一张单据不能把同一期间缴两次，请删去或改正其中一行！")});
    lines.setRecNo(4);
    lines.deleteRow();
    ASSERT_TRUE(pressSave(f).isEmpty());
    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_saledetail a left join aa_housechargeitem h on "
                                 "h.housechargeitemid=a.housechargeitemid and h.houseid=9 "
                                 "where a.saleid=? and h.housechargeitemid is null"),
                  {latest()})
                  .toInt(),
              0);
    EXPECT_EQ(namedRows(latest()), QStringList({"1/15", "2/13", "2/14", "4/11"}));
}

namespace {

// A saved receipt opened in 修改单据 as the receipt query opens it.
struct ReceiptEditWindow {
    explicit ReceiptEditWindow(qint64 saleId)
    {
        w.SaleId = int(saleId);
        w.show();
    }
    TFrm_AA_ModalEdit1 w;
};

} // namespace

// 修改单据 of a receipt whose row the house gave up, with only its 说明
// changed: the line keeps naming that row and pays no other; the other space
// stays where it was and is proposed from there.
TEST_F(ReceiptRows, AnEditedReceiptKeepsTheRowItsLineNamedAlsoOneGivenUp)
{
    db.exec(QStringLiteral("update aa_housechargeitem set price=120 where housechargeitemid=12"));
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    for (int r = 3; r >= 0; --r) { // the second space alone, for a quarter
        lines.setRecNo(r);
        lines.deleteRow();
    }
    ASSERT_EQ(ReceiptProposal(lines), QStringList{"4/12:2024-01-01..2024-01-31|0|1"});
    lines.first();
    lines.edit();
    lines.setFieldValue(u"qty", 3.0);
    lines.post();
    ASSERT_TRUE(pressSave(f).isEmpty());
    const qint64 saleId = latest();
    db.exec(QStringLiteral("delete from aa_housechargeitem where housechargeitemid=12")); // the space given up

    ReceiptEditWindow edit(saleId);
    ASSERT_NE(edit.w.Frame, nullptr);
    ASSERT_TRUE(idle(edit.w.Frame));
    child<QComboBox>(edit.w.Frame, "Edit2")->setEditText(QStringLiteral("车位已退"));
    child<QLineEdit>(edit.w.Frame, "Box_Department")->setText(QStringLiteral("物业部"));
    QTest::mouseClick(child<QPushButton>(edit.w.Frame, "BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(boxes.waitUntil([&] { return !edit.w.isVisible(); })) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(one(QStringLiteral("select m_remark from ss_sale where saleid=?"), {saleId}).toString(),
              QStringLiteral("车位已退"));
    EXPECT_EQ(namedRows(saleId), QStringList{"4/12"});
    EXPECT_EQ(states(9, 4), QStringList{"2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0"});
    EXPECT_EQ(nextProposal(f, QStringLiteral("5-0101")).filter(QStringLiteral("4/")),
              QStringList{"4/11:2024-01-01..2024-01-31|0|1"});
}

// 修改单据 of a receipt saved before lines named their rows, for a house
// holding 停车费 twice: a changed 说明 of its line saves as it is (the line
// keeps naming no row); a row chosen on the line names it and keeps the
// month and amount paid, not the row's next proposal.
TEST_F(ReceiptRows, AnOldLineIsEditedWithoutARowAndTakesOneChosenWithItsOwnPeriod)
{
    const qint64 saleId = saveReceipt(9, QStringLiteral("2024-01-05"),
                                      {{4, QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"), 0, 0, 1, 100}});
    ASSERT_EQ(namedRows(saleId), QStringList{"4/none"});
    const auto save = [this](ReceiptEditWindow &edit) {
        child<QLineEdit>(edit.w.Frame, "Box_Department")->setText(QStringLiteral("物业部"));
        QTest::mouseClick(child<QPushButton>(edit.w.Frame, "BitBtn1"), Qt::LeftButton);
        return boxes.waitUntil([&] { return !edit.w.isVisible(); });
    };
    {
        ReceiptEditWindow edit(saleId);
        ASSERT_TRUE(idle(edit.w.Frame));
        TypeReceiptCell(edit.w.Frame, 0, QStringLiteral("d_remark"), QStringLiteral("东区车位"));
        ASSERT_TRUE(save(edit)) << boxes.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(one(QStringLiteral("select d_remark from ss_saledetail where saleid=?"), {saleId}).toString(),
              QStringLiteral("东区车位"));
    EXPECT_EQ(namedRows(saleId), QStringList{"4/none"});
    {
        ReceiptEditWindow edit(saleId);
        ASSERT_TRUE(idle(edit.w.Frame));
        pickFromCodeCell(edit.w.Frame, 0, QStringLiteral("S04"), 2, 1); // the second space, chosen
        EXPECT_EQ(ReceiptProposal(edit.w.Frame->FDM_Detail1), QStringList{"4/12:2024-01-01..2024-01-31|0|1"});
        ASSERT_TRUE(save(edit)) << boxes.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(namedRows(saleId), QStringList{"4/12"});
    EXPECT_EQ(one(QStringLiteral("select startdate||'..'||enddate||'|'||amt from ss_saledetail where saleid=?"),
                  {saleId})
                  .toString(),
              QStringLiteral("2024-01-01..2024-01-31|100.0"));
    EXPECT_EQ(states(9, 4), QStringList({"2023-01-01|2023-12-31|0.0|0.0|1.0|100.0|0.0",
                                         "2023-01-01|2024-01-31|0.0|0.0|1.0|100.0|0.0"}));
}

// The code cell's drop-down takes a row only where the clerk chose it: the
// code of an item held twice typed and Enter leaves the line as it was and
// puts the list in front; Down and Enter take the row. Two lines paying one
// row for one month are refused, naming both.
TEST_F(ReceiptRows, TheCodeDropDownTakesOnlyAChosenRowAndOneMonthIsPaidOnce)
{
    db.exec(QStringLiteral("update aa_housechargeitem set remark='东区车位' where housechargeitemid=11"));
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    f->AddLine();
    const int added = lines.rowCount() - 1;
    auto *grid = child<DataGrid>(f, "cxGrid2");
    auto *editor = openCell<QLineEdit>(grid, lines, added, "by_chargeitemno");
    ASSERT_NE(editor, nullptr);
    editor->actions().first()->trigger();
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    auto *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    TypeText(search, QStringLiteral("S04"));
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    ASSERT_EQ(two->FDM_Pop.rowCount(), 2);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(two->isVisible()); // still open: which space?
    auto *list = two->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    EXPECT_TRUE(list->hasFocus());
    EXPECT_FALSE(list->currentIndex().isValid()); // no space is current until the clerk moves to one
    EXPECT_TRUE(lines.value(added, u"chargeitemid").isNull());
    QTest::keyClick(list, Qt::Key_Return); // Enter again: still no choice
    EXPECT_TRUE(two->isVisible());
    EXPECT_TRUE(lines.value(added, u"chargeitemid").isNull());
    QTest::keyClick(list, Qt::Key_Down); // the first space, chosen in the list
    QTest::keyClick(list, Qt::Key_Return);
    grid->commitOpenEditor();
    EXPECT_EQ(ReceiptProposal(lines).value(added), QStringLiteral("4/11:2024-01-01..2024-01-31|0|1"));

    // January of the first space twice
    EXPECT_EQ(pressSave(f),
              QStringList{QStringLiteral("收费明细：第(4)行和第(6)行停车费缴的是同一行（东区车位）的同一期间（2024-01-01 至 2024-01-31 与 "
                                         "2024-01-01 至 2024-01-31），一张单据不能把同一期间缴两次，请删去或改正其中一行！")});
    EXPECT_EQ(count(QStringLiteral("ss_sale")), 0);
    lines.setRecNo(added);
    lines.deleteRow();
    ASSERT_TRUE(pressSave(f).isEmpty());
    EXPECT_EQ(namedRows(latest()), QStringList({"1/15", "2/13", "2/14", "4/11", "4/12"}));
}

// Row 8 of the faults: the code cell's list opened on a filled line (a
// parking space at 150.00) starts on the row that line pays, not on the
// first entry (物业费), and Enter without a move keeps the line as it is,
// even a quantity the clerk changed; 保存 then saves the space.
TEST_F(ReceiptRows, TheCodeListOpenedOnAFilledLineStartsOnItsRowAndEnterKeepsIt)
{
    db.exec(QStringLiteral("update aa_housechargeitem set price=150,remark='东区车位' where housechargeitemid=11"));
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    const int space = 3;
    ASSERT_EQ(ReceiptProposal(lines).value(space), QStringLiteral("4/11:2024-01-01..2024-01-31|0|1"));
    ASSERT_EQ(lines.value(space, u"amt").toDouble(), 150);
    auto *grid = child<DataGrid>(f, "cxGrid2");
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    auto *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *list = two->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(list, nullptr);

    // Enter in the search box as the list opened, then (three months typed
    // on the line) Enter in the list
    struct Round {
        const char *what;
        double qty;
        QWidget *enterIn;
        QString proposal;
        double amount;
    };
    const Round rounds[] = {
        {"as proposed", 1, search, QStringLiteral("4/11:2024-01-01..2024-01-31|0|1"), 150},
        {"three months", 3, list, QStringLiteral("4/11:2024-01-01..2024-03-31|0|3"), 450},
    };
    for (const Round &r : rounds) {
        SCOPED_TRACE(r.what);
        lines.setRecNo(space);
        lines.edit();
        lines.setFieldValue(u"qty", r.qty);
        lines.post();
        ASSERT_EQ(ReceiptProposal(lines).value(space), r.proposal);
        ASSERT_NO_FATAL_FAILURE(openCodeList(f, space));
        EXPECT_GT(list->currentSourceRow(), 0) << "the list starts on its first entry";
        EXPECT_EQ(two->FDM_Pop.value(list->currentSourceRow(), u"hc_housechargeitemid").toLongLong(), 11);
        EXPECT_EQ(two->FDM_Pop.recNo(), list->currentSourceRow());
        QTest::keyClick(r.enterIn, Qt::Key_Return);
        grid->commitOpenEditor();
        EXPECT_EQ(LookupPopup::holding(two), nullptr); // closed, as after a pick
        EXPECT_EQ(ReceiptProposal(lines).value(space), r.proposal);
        EXPECT_EQ(lines.value(space, u"by_chargeitemname").toString(), QStringLiteral("停车费"));
        EXPECT_EQ(lines.value(space, u"d_remark").toString(), QStringLiteral("东区车位"));
        EXPECT_EQ(lines.value(space, u"amt").toDouble(), r.amount);
        EXPECT_EQ(lines.rowCount(), 5);
    }
    const QStringList saveMessages = pressSave(f);
    ASSERT_TRUE(saveMessages.isEmpty()) << saveMessages.join(u'|').toStdString();
    EXPECT_EQ(namedRows(latest()), QStringList({"1/15", "2/13", "2/14", "4/11", "4/12"}));
    EXPECT_EQ(one(QStringLiteral("select amt from ss_saledetail where saleid=? and housechargeitemid=11"),
                  {latest()})
                  .toDouble(),
              450);
}

// Row 12 of the faults: the drop-down of an item held twice shows each row's
// own price and 说明 under headings, and its hint covers no row; row 11: a
// line picked anew takes the remark of its new row, a remark the clerk
// typed stays.
TEST_F(ReceiptRows, TheDropDownShowsEachRowsPriceAndALinePickedAnewTakesItsRowsRemark)
{
    db.exec(QStringLiteral("update aa_housechargeitem set remark='东区车位' where housechargeitemid=11"));
    db.exec(QStringLiteral("update aa_housechargeitem set remark='西区车位',price=120 where housechargeitemid=12"));
    db.exec(QStringLiteral("update aa_housechargeitem set remark='厨房水表' where housechargeitemid=13"));
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    const int space = 3; // 4/11: 东区车位
    ASSERT_EQ(lines.value(space, u"d_remark").toString(), QStringLiteral("东区车位"));
    auto *grid = child<DataGrid>(f, "cxGrid2");
    auto *editor = openCell<QLineEdit>(grid, lines, space, "by_chargeitemno");
    ASSERT_NE(editor, nullptr);
    editor->actions().first()->trigger();
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    auto *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *list = two->findChild<DataGrid *>(QStringLiteral("cxGrid1"));
    TypeText(search, QStringLiteral("S04"));
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    ASSERT_EQ(two->FDM_Pop.rowCount(), 2);
    EXPECT_FALSE(list->isHeaderHidden());
    const auto column = [list](const char *field) { return list->columnOfField(QString::fromLatin1(field)); };
    ASSERT_GE(column("hc_listprice"), 0);
    ASSERT_GE(column("hc_remark"), 0);
    EXPECT_EQ(list->gridModel()->headerData(column("hc_listprice"), Qt::Horizontal).toString(), QStringLiteral("单价"));
    const auto shown = [list](int row, int col) {
        return list->gridModel()->indexOfSourceRow(row, col).data().toString();
    };
    EXPECT_EQ(QStringList({shown(0, column("hc_listprice")), shown(1, column("hc_listprice"))}),
              QStringList({QStringLiteral("100"), QStringLiteral("120")})); // not the item's 100 twice
    EXPECT_EQ(QStringList({shown(0, column("hc_remark")), shown(1, column("hc_remark"))}),
              QStringList({QStringLiteral("东区车位"), QStringLiteral("西区车位")}));

    // the line re-picked as 水费 (the kitchen meter): its remark is the meter's
    search->clear();
    TypeText(search, QStringLiteral("S02"));
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    ASSERT_EQ(two->FDM_Pop.rowCount(), 2);
    QTest::keyClick(search, Qt::Key_Return); // which meter?
    EXPECT_FALSE(list->currentIndex().isValid());
    EXPECT_EQ(list->toolTip(), QStringLiteral("本户有 2 行水费，请用上下键或鼠标选出所缴的那一行，再按回车"));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    grid->commitOpenEditor();
    EXPECT_EQ(lines.value(space, u"housechargeitemid").toLongLong(), 13);
    EXPECT_EQ(lines.value(space, u"d_remark").toString(), QStringLiteral("厨房水表"));

    // a remark the clerk typed stays through a pick
    lines.setRecNo(space);
    lines.edit();
    lines.setFieldValue(u"d_remark", QStringLiteral("补缴"));
    lines.post();
    pickFromCodeCell(f, space, QStringLiteral("S03"));
    EXPECT_EQ(lines.value(space, u"chargeitemid").toLongLong(), 3);
    EXPECT_EQ(lines.value(space, u"d_remark").toString(), QStringLiteral("补缴"));
}

// Row 9 of the faults: in a new folder (start day 0) a space's next period
// starts on the end day of the one before, as the house pick proposes it:
// two such periods on one receipt are two periods; so are the lines of a
// meter replaced within the month, once the clerk confirms the new meter at
// the save. The same period twice is still refused, and so are the same
// readings twice where the clerk says the meter was not replaced.
TEST_F(ReceiptRows, UnderStartDayZeroTheNextPeriodAndAReplacedMeterAreNoOverlap)
{
    SystemSettings s = CurrentSettings();
    s.autoAddStartDays = 0;
    ReplaceSettings(s);
    TFrm_SS_SaleInfo1 *f = newReceipt();
    ASSERT_NE(f, nullptr);
    pickHouse(f, QStringLiteral("5-0101"));
    MemTable &lines = f->FDM_Detail1;
    ASSERT_EQ(ReceiptProposal(lines).value(3), QStringLiteral("4/11:2023-12-31..2024-01-30|0|1"));
    const auto setLine = [&lines](int row, const QList<QPair<const char16_t *, QVariant>> &values) {
        lines.setRecNo(row);
        lines.edit();
        for (const auto &[field, value] : values)
            lines.setFieldValue(QStringView(field), value);
        lines.post();
    };
    const auto copyLine = [&lines](int from) { return CopyReceiptLine(lines, from); };
    // the first space's next period at 110, beside its January
    const int next = copyLine(3);
    setLine(next, {{u"startdate", QStringLiteral("2024-01-30")}, {u"price", 110.0}});
    EXPECT_EQ(ReceiptProposal(lines).value(next), QStringLiteral("4/11:2024-01-30..2024-02-28|0|1"));
    // the same January twice: refused
    const int twice = copyLine(3);
    EXPECT_EQ(pressSave(f),
              QStringList{QStringLiteral("收费明细：第(4)行和第(%1)行停车费缴的是同一行的同一期间（2023-12-31 至 2024-01-30 与 "
                                         "2023-12-31 至 2024-01-30），一张单据不能把同一期间缴两次，请删去或改正其中一行！")
                              .arg(twice + 1)});
    lines.setRecNo(twice);
    lines.deleteRow();
    // the kitchen meter read 100→150, and 120→130 beside it: the clerk says
    // it is no new meter, so the same readings twice: refused
    TypeReceiptEndReading(f, 1, QStringLiteral("150"));
    const int reread = copyLine(1);
    setLine(reread, {{u"startqty", 120.0}, {u"endqty", 130.0}, {u"qty", 10.0}});
    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    EXPECT_EQ(pressSave(f),
              (QStringList{QStringLiteral("收费明细：第(2)行和第(%1)行水费缴了同一段读数：这块表读到 150，第(%1)行起码 120 低于它，此行用量 10。\n"
                                          "是否换了新表？\n"
                                          "选“是”：第(2)行是旧表，第(%1)行是新表（120 至 130），以后从 130 接着收；\n"
                                          "选“否”：一张单据不能把同一段读数缴两次，不保存，请删去或改正其中一行。")
                               .arg(reread + 1),
                           QStringLiteral("收费明细：第(2)行和第(%1)行水费缴的是同一行的同一期间（读数 100 至 150 与 读数 120 至 130），"
                                          "一张单据不能把同一期间缴两次，请删去或改正其中一行！")
                               .arg(reread + 1)}));
    // the meter replaced within the month: the old one read 100→150, the
    // new one 0→120; the clerk confirms it
    setLine(reread, {{u"startqty", 0.0}, {u"endqty", 120.0}, {u"qty", 120.0}});
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    const QStringList saved = pressSave(f);
    ASSERT_EQ(saved.size(), 1) << saved.join(u'|').toStdString();
    EXPECT_TRUE(saved.first().startsWith(QStringLiteral("收费明细：第(2)行和第(%1)行水费缴了同一段读数：这块表读到 150，第(%1)行起码 0 低于它").arg(reread + 1)))
        << saved.first().toStdString();
    EXPECT_EQ(states(9, 4).value(0), QStringLiteral("2023-01-01|2024-02-28|0.0|0.0|1.0|110.0|0.0"));
    // the new meter's chain: the row stands at 120, the confirmation kept
    EXPECT_EQ(states(9, 2).value(0), QStringLiteral("2023-01-01|2024-01-30|100.0|120.0|120.0|3.2|0.0"));
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(startqty||'>'||endqty||':'||newmeter,' ') from "
                                       "(select * from ss_saledetail where housechargeitemid=13 order by saledetailid)"))
                  .toString(),
              QStringLiteral("100.0>150.0:0 0.0>120.0:1"));
}

// Row 6 of the replay's faults, through 收据开单: a meter read 100→150 and,
// on the same receipt, a slip of the same meter (90→130, 120→130, 99→150),
// typed before or after it. The save asks whether the meter was replaced,
// naming the old meter's line and the new one's whatever their order; No
// refuses the receipt (the same readings twice), Yes saves it with the new
// meter's line confirmed and the meter standing at its end.
TEST_F(ReceiptRows, AMeterLineBelowItsRowAsksWhetherTheMeterWasReplacedWhateverTheLineOrder)
{
    house(11, QStringLiteral("5-0103"), QStringLiteral("周一"), 90);
    stateRow(31, 11, 2, QStringLiteral("2023-01-01"), QStringLiteral("2023-12-31"), 100, 100, 0, 3.2);
    struct Reads {
        double from, to;
    };
    const Reads month{100, 150};
    const QList<Reads> slips = {{90, 130}, {120, 130}, {99, 150}};
    const auto standsAt = [] { return LoadHouseRowsByItem(11).value(2).value(0).reading.value_or(-1); };
    for (const Reads &slip : slips)
        for (const bool slipFirst : {false, true})
            for (const bool yes : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1→%2 %3, %4")
                                 .arg(slip.from)
                                 .arg(slip.to)
                                 .arg(slipFirst ? QStringLiteral("typed first") : QStringLiteral("typed second"),
                                      yes ? QStringLiteral("replaced") : QStringLiteral("not replaced"))
                                 .toStdString());
                TFrm_SS_SaleInfo1 *f = newReceipt();
                ASSERT_NE(f, nullptr);
                pickHouse(f, QStringLiteral("5-0103"));
                MemTable &lines = f->FDM_Detail1;
                ASSERT_EQ(lines.rowCount(), 1) << ReceiptProposal(lines).join(u' ').toStdString();
                CopyReceiptLine(lines, 0);
                const Reads typed[2] = {slipFirst ? slip : month, slipFirst ? month : slip};
                for (int row = 0; row < 2; ++row) {
                    TypeReceiptCell(f, row, QStringLiteral("startqty"), QString::number(typed[row].from));
                    TypeReceiptEndReading(f, row, QString::number(typed[row].to));
                }
                const int oldLine = slipFirst ? 2 : 1, newLine = slipFirst ? 1 : 2;
                boxes.setAnswer(yes ? MessageBoxAnswerer::Answer::Yes : MessageBoxAnswerer::Answer::No);
                const QStringList shown = pressSave(f);
                boxes.setAnswer(MessageBoxAnswerer::Answer::Ok);
                ASSERT_EQ(shown.size(), yes ? 1 : 2) << shown.join(u'|').toStdString();
                EXPECT_TRUE(shown[0].startsWith(QStringLiteral("收费明细：第(%1)行和第(%2)行水费缴了同一段读数：这块表读到 150，第(%2)行起码 %3 低于它")
                                                    .arg(oldLine)
                                                    .arg(newLine)
                                                    .arg(slip.from)))
                    << shown[0].toStdString();
                EXPECT_TRUE(shown[0].contains(QStringLiteral("选“是”：第(%1)行是旧表，第(%2)行是新表（%3 至 %4），以后从 %4 接着收；")
                                                  .arg(oldLine)
                                                  .arg(newLine)
                                                  .arg(slip.from)
                                                  .arg(slip.to)))
                    << shown[0].toStdString();
                if (!yes) {
                    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("收费明细：第(1)行和第(2)行水费缴的是同一行的同一期间")))
                        << shown[1].toStdString();
                    EXPECT_EQ(one(QStringLiteral("select count(*) from ss_sale where houseid=11")).toInt(), 0);
                    EXPECT_EQ(standsAt(), 100.0);
                    main.mdiArea()->closeAllSubWindows();
                    continue;
                }
                const qint64 saved = latest();
                EXPECT_EQ(one(QStringLiteral("select group_concat(startqty||'>'||endqty||':'||newmeter,' ') from "
                                             "(select * from ss_saledetail where saleid=? order by saledetailid)"),
                              {saved})
                              .toString(),
                          slipFirst ? QStringLiteral("%1.0>%2.0:1 100.0>150.0:0").arg(slip.from).arg(slip.to)
                                    : QStringLiteral("100.0>150.0:0 %1.0>%2.0:1").arg(slip.from).arg(slip.to));
                EXPECT_EQ(standsAt(), slip.to); // the new meter's reading
                main.mdiArea()->closeAllSubWindows();
                ASSERT_EQ(change(ReceiptStateMode::Delete, saved), QString());
                EXPECT_EQ(standsAt(), 100.0);
            }
}
