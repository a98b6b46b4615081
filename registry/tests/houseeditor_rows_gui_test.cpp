// What the clerk sets in 业主资料 → 固定收费项目, through the real editor,
// holds against what the receipts already stored: a meter added at 0 beside
// lines saved before it starts at 0; a house whose old lines name no row of
// an item it holds twice is settled by setting each row once, as the upgrade
// log tells the office ("the office sets the rows in the house editor once");
// a code typed into 收费编号 fills the row with that item or is refused at
// once, never dropped at the save.
#include "houseeditorfixture.h"

#include "charging/pickrules.h"
#include "receipts/housestate.h"

namespace {

class HouseEditorRows : public HouseEditorTest {
protected:
    void SetUp() override
    {
        HouseEditorTest::SetUp();
        RegisterHouseStateRecompute();
    }
    void TearDown() override
    {
        SetUpdateHouseChargeItemStateHandler({});
        HouseEditorTest::TearDown();
    }

    // A row as "enddate/endqty/the reading its next line starts from".
    QString row(qlonglong id)
    {
        return scalar(QStringLiteral("select ifnull(a.enddate,'null')||'/'||a.endqty||'/'||") + ContinuedReadingColumn()
                          + QStringLiteral(" from aa_housechargeitem a where a.housechargeitemid=?"),
                      {id})
            .toString();
    }
    // Sets a cell of row `id` of 固定收费项目 as the grid's editor posts it.
    static void setCell(TFrm_AA_HouseEdit1 &e, qlonglong id, const char *field, const QVariant &value)
    {
        MemTable &items = e.FDM_Detail1;
        ASSERT_TRUE(items.locate(u"housechargeitemid", id));
        items.edit();
        items.setFieldValue(QString::fromLatin1(field), value);
        items.post();
    }
    // Types `code` into the 收费编号 cell of row `row` and presses Enter.
    void typeCode(TFrm_AA_HouseEdit1 &e, int row, const QString &code)
    {
        DataGrid *grid = e.form()->cxGrid2;
        const QModelIndex cell = grid->gridModel()->indexOfSourceRow(row, grid->columnOfField(QStringLiteral("by_chargeitemno")));
        e.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(cell)); // the cell's own editor
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, code);
        const int told = int(boxes.infoTexts().size());
        QTest::keyClick(editor, Qt::Key_Return);
        // the editor hands its text over after the key (queued): taken, or refused
        ASSERT_TRUE(WaitFor([&] {
            return e.FDM_Detail1.value(row, u"by_chargeitemno").toString() == code || boxes.infoTexts().size() > told;
        })) << "neither taken nor refused: " << e.FDM_Detail1.value(row, u"by_chargeitemno").toString().toStdString();
    }

};

} // namespace

// A house whose 水费 meter (row 2) was paid by lines saved before rows were
// named; a second meter added in the editor with 起码 0 and 止码 empty takes
// none of them: a receipt of the first meter leaves it at 0, and its first
// line starts at 0, not at the first meter's 350.
TEST_F(HouseEditorRows, AMeterAddedAtZeroBesideOldLinesStartsAtZero)
{
    saveReceipt("2024-07-05", {{11, QVariant(), QVariant(), 20, 350, 330, 3.2}});
    ASSERT_EQ(row(2), QStringLiteral("2024-06-30/350.0/350.0"));

    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    addItem(e, QStringLiteral("S02"));
    const int added = e.FDM_Detail1.rowCount() - 1;
    ASSERT_EQ(e.FDM_Detail1.value(added, u"chargeitemid").toLongLong(), 11);
    e.FDM_Detail1.setRecNo(added);
    e.FDM_Detail1.edit();
    e.FDM_Detail1.setFieldValue(QStringLiteral("startqty"), 0.0);
    e.FDM_Detail1.setFieldValue(QStringLiteral("endqty"), QVariant());
    e.FDM_Detail1.post();
    click(e, e.form()->BitBtn2);
    ASSERT_TRUE(e.Saved);
    const qlonglong meterB = scalar(QStringLiteral("select max(housechargeitemid) from aa_housechargeitem")).toLongLong();
    ASSERT_EQ(row(meterB), QStringLiteral("null/0.0/0.0"));

    saveReceipt("2024-08-05", {{11, QVariant(), QVariant(), 350, 360, 10, 3.2, 2}});
    EXPECT_EQ(row(2), QStringLiteral("2024-06-30/360.0/360.0"));
    EXPECT_EQ(row(meterB), QStringLiteral("null/0.0/0.0"));
}

// Old lines of 物业费 (held twice: rows 1 and 3) name no row and pay both
// spaces: the upgrade lists the rows ("…未改动，请核对此行实际缴到哪一天，在业主资料的
// 固定收费项目里改好此行的截止日期，此后即按改好的算"), and the office does
// exactly that: both spaces stood at September; space 3, really paid to
// June, is set back once in the editor, and the next receipt of space 1
// leaves it there.
TEST_F(HouseEditorRows, AListedHouseSettledInTheEditorOnceHolds)
{
    fx.data().exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                                  "startqty,endqty,qty,price,amt,remark,sf_smsqty) values"
                                  "(3,1,10,'2024-01-01','2024-06-30',0,0,1,2.5,0,'西区车位',0)"));
    saveReceipt("2024-07-05", {{10, QStringLiteral("2024-07-01"), QStringLiteral("2024-09-30"), 0, 0, 6, 2.5}});
    ASSERT_EQ(row(1), QStringLiteral("2024-09-30/0.0/0.0"));
    ASSERT_EQ(row(3), QStringLiteral("2024-09-30/0.0/0.0"));

    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    setCell(e, 3, "enddate", QStringLiteral("2024-06-30"));
    click(e, e.form()->BitBtn2);
    ASSERT_TRUE(e.Saved);
    ASSERT_EQ(row(3), QStringLiteral("2024-06-30/0.0/0.0"));

    saveReceipt("2024-10-05", {{10, QStringLiteral("2024-10-01"), QStringLiteral("2024-10-31"), 0, 0, 1, 2.5, 1}});
    EXPECT_EQ(row(1), QStringLiteral("2024-10-31/0.0/0.0"));
    EXPECT_EQ(row(3), QStringLiteral("2024-06-30/0.0/0.0"));

    // saving the house again with the row untouched changes nothing of it
    TFrm_AA_HouseEdit1 again;
    open(again, 1, 0);
    setCell(again, 1, "remark", QStringLiteral("东区车位"));
    click(again, again.form()->BitBtn2);
    ASSERT_TRUE(again.Saved);
    saveReceipt("2024-11-05", {{10, QStringLiteral("2024-11-01"), QStringLiteral("2024-11-30"), 0, 0, 1, 2.5, 1}});
    EXPECT_EQ(row(1), QStringLiteral("2024-11-30/0.0/0.0"));
    EXPECT_EQ(row(3), QStringLiteral("2024-06-30/0.0/0.0"));
}

// SF codes typed into 收费编号 and Enter: a known one fills the row with
// its item at once (the list's pick), an unknown one is refused at once;
// 保存退出 writes the typed item.
TEST_F(HouseEditorRows, ACodeTypedIntoTheItemGridFillsTheRowOrIsRefused)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    e.onAddChargeItem();
    const int added = e.FDM_Detail1.rowCount() - 1;
    typeCode(e, added, QStringLiteral("S02"));
    EXPECT_EQ(e.FDM_Detail1.value(added, u"by_chargeitemno").toString(), QStringLiteral("S02"));
    EXPECT_EQ(e.FDM_Detail1.value(added, u"chargeitemid").toLongLong(), 11);
    EXPECT_EQ(e.FDM_Detail1.value(added, u"by_chargeitemname").toString(), QStringLiteral("水费"));
    EXPECT_EQ(e.FDM_Detail1.value(added, u"price").toDouble(), 3.2);
    EXPECT_TRUE(boxes.infoTexts().isEmpty());

    // an unknown code: refused at once, the row keeps its item
    typeCode(e, added, QStringLiteral("S99"));
    EXPECT_EQ(boxes.infoTexts(), QStringList{QStringLiteral("收费编号“S99”不存在，请在下拉列表里选择收费项目！")});
    EXPECT_EQ(e.FDM_Detail1.value(added, u"chargeitemid").toLongLong(), 11);
    EXPECT_EQ(e.FDM_Detail1.value(added, u"by_chargeitemno").toString(), QStringLiteral("S02"));

    // the earlier item of a row typed over: the row is the typed one
    typeCode(e, 0, QStringLiteral("S02"));
    EXPECT_EQ(e.FDM_Detail1.value(0, u"chargeitemid").toLongLong(), 11);
    click(e, e.form()->BitBtn2);
    ASSERT_TRUE(e.Saved);
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(chargeitemid,',') from (select chargeitemid from "
                                    "aa_housechargeitem where houseid=1 order by housechargeitemid)"))
                  .toString(),
              QStringLiteral("11,11,11"));
}
