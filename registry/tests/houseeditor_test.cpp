// The house editor through its real widgets on a fixture database: new
// houses with charge items and generated numbers, 保存新增 twice, updates of
// changed columns only, the refusals, the charge-item rows and the birth
// date taken from the ID card.
#include "houseeditorfixture.h"

#include "core/db/records.h"
#include "registry/housesave.h"
#include "core/save/savechangeset.h"
#include "receipts/housestate.h"
#include "receipts/listedrows.h"
#include "receipts/receiptstate.h"
#include "core/settings/systemsettings.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorypopup.h"

#include <QTreeWidget>

// A new house through the blank editor: the name and remark carry a quote, two items are added,
// and the save is read back from the table and from the opener's list; a second blank house then
// shows that the generated number moves forward.
TEST_F(HouseEditorTest, NewHouseWithTwoChargeItemsAndAnEmptyNumberGetsTheNextCode)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 0);
    auto *f = e.form();
    EXPECT_FALSE(f->LB_UpdateLog->isVisible());
    TypeText(f->Edit1, QStringLiteral("欧'阳"));
    f->Edit4->setText(QStringLiteral("120.5"));
    addItem(e, QStringLiteral("S01"));
    addItem(e, QStringLiteral("S02"));
    ASSERT_EQ(e.FDM_Detail1.rowCount(), 2);
    EXPECT_EQ(e.FDM_Detail1.value(0, u"by_chargeitemname").toString(), QStringLiteral("物业费"));
    EXPECT_EQ(e.FDM_Detail1.value(1, u"price").toDouble(), 3.2);
    f->Memo1->setPlainText(QStringLiteral("朝南'三居"));
    // BitBtn2 saves and closes: no message box appears, the window is hidden and Saved is set.
    click(e, f->BitBtn2);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(e.Saved);
    // The house is found by a bound parameter, so the apostrophe in 欧'阳 must have been stored as
    // typed.
    const qint64 id = scalar(QStringLiteral("select houseid from aa_house where name=?"), {QStringLiteral("欧'阳")}).toLongLong();
    // The fixture holds houses 1 and 2, so the new house gets id 3, and the editor's HouseId
    // reports that same id.
    EXPECT_EQ(id, 3);
    EXPECT_EQ(e.HouseId, 3);
    const QString code = scalar(QStringLiteral("select tablecode from aa_house where houseid=3")).toString();
    // The number box was left empty, so the code is generated; only its length is checked, not its
    // digits.
    EXPECT_EQ(code.size(), 5) << code.toStdString(); // the next code of scheme 1
    EXPECT_EQ(scalar(QStringLiteral("select namecode from aa_house where houseid=3")).toString(),
              MakeNameCode(QStringLiteral("欧'阳")));
    EXPECT_EQ(scalar(QStringLiteral("select remark from aa_house where houseid=3")).toString(), QStringLiteral("朝南'三居"));
    // Boxes never touched keep the blank form's values: sex 男, category 0 and no birth date.
    EXPECT_EQ(scalar(QStringLiteral("select sex from aa_house where houseid=3")).toString(), QStringLiteral("男"));
    EXPECT_EQ(scalar(QStringLiteral("select marea from aa_house where houseid=3")).toDouble(), 120.5);
    EXPECT_EQ(scalar(QStringLiteral("select housetypeid from aa_house where houseid=3")).toInt(), 0);
    EXPECT_TRUE(scalar(QStringLiteral("select birthday from aa_house where houseid=3")).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("select phone from aa_house where houseid=3")).isNull()); // left out while empty
    // updateop is the operator the fixture publishes, and startdate is today's date in ISO form.
    EXPECT_EQ(scalar(QStringLiteral("select updateop from aa_house where houseid=3")).toString(), QStringLiteral("王会计"));
    EXPECT_EQ(scalar(QStringLiteral("select startdate from aa_house where houseid=3")).toString(),
              QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid=3")).toInt(), 2);
    // The inner ordering by chargeitemid makes the joined text independent of insert order; S01
    // and S02 are items 10 and 11.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(chargeitemid) from (select chargeitemid from "
                                    "aa_housechargeitem where houseid=3 order by chargeitemid)")).toString(),
              QStringLiteral("10,11"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0); // master data: no log row
    // the opener's table gained the row, read back through the view
    ASSERT_EQ(list.rowCount(), 3);
    // Index 2 is the third row, appended after the fixture's two houses.
    EXPECT_EQ(list.value(2, u"tablecode").toString(), code);
    EXPECT_EQ(list.value(2, u"name").toString(), QStringLiteral("欧'阳"));

    // a second new house with an empty number gets the next code
    TFrm_AA_HouseEdit1 second;
    // The second house is given only a name. Both codes have five characters, so the text
    // comparison orders them as codes of equal width.
    open(second, 0);
    TypeText(second.form()->Edit1, QStringLiteral("赵六"));
    click(second, second.form()->BitBtn2);
    const QString next = scalar(QStringLiteral("select tablecode from aa_house where name='赵六'")).toString();
    EXPECT_EQ(next.size(), 5);
    EXPECT_GT(next, code);
}

// 保存新增 (BitBtn1) saves and keeps the window open for the next house. The default category and the
// preset name are set before open, so the blank form starts with them.
TEST_F(HouseEditorTest, SaveAndNewTwiceGivesTwoHousesAndStartsAfreshEachTime)
{
    TFrm_AA_HouseEdit1 e;
    e.DefaultTypeId = 2;
    e.DefaultTypeName = QStringLiteral("一号楼");
    e.PresetName = QStringLiteral("预设业主");
    open(e, 0);
    auto *f = e.form();
    EXPECT_EQ(f->Edit1->text(), QStringLiteral("预设业主"));
    EXPECT_EQ(f->Box_Goodstype->text(), QStringLiteral("一号楼"));
    f->Edit3->setText(QStringLiteral("2-201"));
    f->Edit4->setText(QStringLiteral("66"));
    f->Edit5->setText(QStringLiteral("3"));
    f->Box_Sex->setCurrentIndex(1);
    // Edit_D7 is what is stored as htenddate, as the query below reads it.
    f->Edit_D7->setDateText(QStringLiteral("2030-12-31"));
    addItem(e, QStringLiteral("S03"));
    click(e, f->BitBtn1);
    EXPECT_EQ(boxes.texts(), QStringList());
    // After BitBtn1 the window stays visible and Saved is true, but HouseId is back to 0, ready
    // for a new house.
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(e.Saved);
    EXPECT_EQ(e.HouseId, 0);
    EXPECT_EQ(scalar(QStringLiteral("select housetypeid from aa_house where tablecode='2-201'")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select htenddate from aa_house where tablecode='2-201'")).toString(),
              QStringLiteral("2030-12-31"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem a join aa_house h on "
                                    "a.houseid=h.houseid where h.tablecode='2-201'")).toInt(), 1);
    // blank again: the default category, no preset name, the starting numbers
    EXPECT_EQ(f->Edit1->text(), QString());
    EXPECT_EQ(f->Edit3->text(), QString());
    // The default category survives the reset, while the preset name does not come back. The
    // numbers restart at 0 for area (Edit4) and at 1 for unit (Edit5) and floor (Edit6).
    EXPECT_EQ(f->Box_Goodstype->tag(), 2);
    EXPECT_EQ(f->Box_Goodstype->text(), QStringLiteral("一号楼"));
    EXPECT_EQ(f->Edit4->text(), QStringLiteral("0"));
    EXPECT_EQ(f->Edit5->text(), QStringLiteral("1"));
    EXPECT_EQ(f->Edit6->text(), QStringLiteral("1"));
    EXPECT_EQ(f->Box_Sex->currentText(), QStringLiteral("男"));
    EXPECT_TRUE(f->Edit_D7->isNull());
    // The detail table is empty with nothing pending, so the next save inserts no charge item.
    // Focus goes back to the name box.
    EXPECT_EQ(e.FDM_Detail1.rowCount(), 0);
    EXPECT_FALSE(e.FDM_Detail1.hasChanges());
    EXPECT_TRUE(f->Edit1->hasFocus());

    TypeText(f->Edit1, QStringLiteral("第二户"));
    click(e, f->BitBtn1);
    // The fixture's two houses plus the two saved here make four. The second got no charge item
    // because its detail table was empty.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_house")).toInt(), 4);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem a join aa_house h on "
                                    "a.houseid=h.houseid where h.name='第二户'")).toInt(), 0);
    EXPECT_EQ(list.rowCount(), 4);
}

// House 2 is given the number 1-101, which house 1 already holds. The save is refused, and neither
// the number nor the phone 000 reaches the table.
TEST_F(HouseEditorTest, NumberOfAnotherHouseIsRefusedAndNothingIsWritten)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 1); // 李四
    auto *f = e.form();
    f->Edit3->setText(QStringLiteral("1-101"));
    f->Edit7->setText(QStringLiteral("000"));
    addItem(e, QStringLiteral("S01"));
    click(e, f->BitBtn2);
    // The refusal keeps the window open and unsaved, and puts focus back on the name box.
    EXPECT_EQ(boxes.infoTexts(), QStringList{QStringLiteral("门牌号重复！")});
    EXPECT_TRUE(e.isVisible());
    EXPECT_FALSE(e.Saved);
    EXPECT_TRUE(f->Edit1->hasFocus());
    EXPECT_EQ(scalar(QStringLiteral("select tablecode||phone from aa_house where houseid=2")).toString(),
              QStringLiteral("1-10213900000002"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid=2")).toInt(), 0);
    // the pending row is still there for a second attempt
    EXPECT_TRUE(e.FDM_Detail1.hasChanges());
    // With a number no other house uses, the same session saves. The pending S01 row is written
    // then, and row 1 of the opener's list shows the new number.
    f->Edit3->setText(QStringLiteral("1-102A"));
    click(e, f->BitBtn2);
    EXPECT_TRUE(e.Saved);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid=2")).toInt(), 1);
    EXPECT_EQ(list.value(1, u"tablecode").toString(), QStringLiteral("1-102A"));
}

// Two sessions on house 1. The first saves without any change and compares the row against a copy
// taken just before. The second empties the birth date, phone and remark.
TEST_F(HouseEditorTest, UnchangedHouseRewritesOnlyTheStampsAndEmptiedBoxesStoreNullDatesAndEmptyTexts)
{
    {
        TFrm_AA_HouseEdit1 e;
        open(e, 1, 0); // 张三
        auto *f = e.form();
        EXPECT_EQ(f->Edit1->text(), QStringLiteral("张三"));
        EXPECT_EQ(f->Box_Goodstype->text(), QStringLiteral("一号楼"));
        EXPECT_EQ(f->Edit_D5->dateText(), QStringLiteral("1980-05-06"));
        EXPECT_EQ(f->LB_UpdateLog->text(), QStringLiteral("管理员最后更新于2024-01-02 08:00:00"));
        EXPECT_EQ(e.FDM_Detail1.rowCount(), 2);
        // The copy is taken after the editor has loaded, so the comparison sees only what the save
        // writes. Because = is never true for NULL, a count of 1 also needs every compared column
        // of house 1 to hold a value.
        fx.data().exec(QStringLiteral("create table house_before as select * from aa_house"));
        click(e, f->BitBtn2);
        EXPECT_TRUE(e.Saved);
        // only updatetime and updateop differ from the row before
        EXPECT_EQ(scalar(QStringLiteral(
                      "select count(*) from aa_house a join house_before b on a.houseid=b.houseid where a.houseid=1 "
                      "and a.tablecode=b.tablecode and a.name=b.name and a.namecode=b.namecode and a.phone=b.phone "
                      "and a.housetypeid=b.housetypeid and a.sex=b.sex and a.marea=b.marea and a.remark=b.remark "
                      "and a.birthday=b.birthday and a.useflag=b.useflag and a.updatetime<>b.updatetime"))
                      .toInt(),
                  1);
        EXPECT_EQ(scalar(QStringLiteral("select updateop from aa_house where houseid=1")).toString(),
                  QStringLiteral("王会计"));
    }
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    auto *f = e.form();
    // The emptied date becomes NULL, but phone and remark become empty text. This differs from the
    // new house, whose empty phone was left out and stayed NULL.
    f->Edit_D5->clear();
    f->Edit7->clear();
    f->Memo1->clear();
    click(e, f->BitBtn2);
    EXPECT_TRUE(scalar(QStringLiteral("select birthday from aa_house where houseid=1")).isNull());
    // typeof tells empty text from NULL: "text:" is the type text followed by an empty phone.
    EXPECT_EQ(scalar(QStringLiteral("select typeof(phone)||':'||phone from aa_house where houseid=1")).toString(),
              QStringLiteral("text:"));
    EXPECT_EQ(scalar(QStringLiteral("select typeof(remark) from aa_house where houseid=1")).toString(),
              QStringLiteral("text"));
    // Row 0 of the opener's list is house 1.
    EXPECT_EQ(list.value(0, u"phone").toString(), QString());
}

// Every label except the two filled from the record must carry text. Two failing saves then show
// the refusals in order.
TEST_F(HouseEditorTest, FactoryLayoutLabelsAndTheRequiredBoxes)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 1);
    auto *f = e.form();
    ASSERT_TRUE(WaitFor([&] { return !f->AID_Label->isVisible(); }));
    for (QLabel *label : e.findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("LB_UpdateLog") || label->objectName() == QLatin1String("LB_UpgradeListed"))
            continue; // filled from the record shown
        EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
    }
    EXPECT_EQ(f->Label11->text(), QStringLiteral("业主姓名："));
    // A name of spaces only counts as empty, so the first save is refused for the name. The
    // second, with the name set and the number cleared, is refused for the number and leaves focus
    // on Edit3.
    f->Edit1->setText(QStringLiteral("   "));
    click(e, f->BitBtn2);
    f->Edit1->setText(QStringLiteral("李四"));
    f->Edit3->clear();
    click(e, f->BitBtn2);
    EXPECT_EQ(boxes.infoTexts(), (QStringList{QStringLiteral("业主姓名不能为空，请重新输入！"),
                                              QStringLiteral("门牌号不能为空，请重新输入！")}));
    EXPECT_TRUE(f->Edit3->hasFocus());
    EXPECT_FALSE(e.Saved);
}

TEST_F(HouseEditorTest, ChargeItemRowsEmptyDeletedAndChanged)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    auto *f = e.form();
    ASSERT_EQ(e.FDM_Detail1.rowCount(), 2);
    // a row left without a charge item
    e.onAddChargeItem();
    click(e, f->BitBtn2);
    EXPECT_EQ(boxes.infoTexts(), QStringList{QStringLiteral("固定收费项目：第(3)行为空，请删除！")});
    boxes.clear();
    // deleted (after the question) and the new row too
    boxes.setAnswer(MessageBoxAnswerer::Answer::No);
    e.onDeleteChargeItem();
    EXPECT_EQ(e.FDM_Detail1.rowCount(), 3);
    boxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    e.onDeleteChargeItem();
    f->cxGrid2->setCurrentSourceRow(0);
    e.onDeleteChargeItem();
    EXPECT_EQ(boxes.questions(), (QStringList(3, QStringLiteral("是否确定删除数据？"))));
    EXPECT_EQ(e.FDM_Detail1.rowCount(), 1);
    // 取消退出 writes nothing
    QTest::mouseClick(f->BitBtn3, Qt::LeftButton);
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_housechargeitem where houseid=1")).toInt(), 2);

    // only the 说明 of one row changed: that row alone is sent, and a reminder
    // counted meanwhile survives
    TFrm_AA_HouseEdit1 again;
    open(again, 1, 0);
    // This update runs after the editor loaded, so the editor holds stale sf_smsqty, sf_smsdate
    // and amt. A save that sent whole rows would overwrite them; sf_smsqty goes from the fixture's
    // 0 to 1.
    fx.data().exec(QStringLiteral("update aa_housechargeitem set sf_smsqty=sf_smsqty+1,sf_smsdate='2024-07-01 09:00:00',"
                                  "amt=7 where housechargeitemid in (1,2)"));
    MemTable &items = again.FDM_Detail1;
    ASSERT_TRUE(items.locate(u"housechargeitemid", 2));
    items.edit();
    items.setFieldValue(QStringLiteral("remark"), QStringLiteral("改'过"));
    items.post();
    // HouseChargeItemChanges is called directly to see what the save would send: one edit, no
    // insert or delete, and no sf_smsqty among the edit's columns.
    const DetailChanges changes = HouseChargeItemChanges(items);
    ASSERT_EQ(changes.edits.size(), 1);
    EXPECT_TRUE(changes.inserts.isEmpty());
    EXPECT_TRUE(changes.deletes.isEmpty());
    EXPECT_FALSE(changes.edits[0].columns.contains(QStringLiteral("sf_smsqty")));
    click(again, again.form()->BitBtn2);
    EXPECT_TRUE(again.Saved);
    // Row 2 keeps the editor's remark together with the values changed meanwhile. Row 1, untouched
    // in the editor, keeps its remark 按面积.
    EXPECT_EQ(scalar(QStringLiteral("select remark||'/'||sf_smsqty||'/'||sf_smsdate||'/'||amt from aa_housechargeitem "
                                    "where housechargeitemid=2")).toString(),
              QStringLiteral("改'过/1/2024-07-01 09:00:00/7.0"));
    EXPECT_EQ(scalar(QStringLiteral("select remark from aa_housechargeitem where housechargeitemid=1")).toString(),
              QStringLiteral("按面积"));
}

// A receipt moves the house's rows on (水费 20→40, 物业费 to 2024-07-31);
// the clerk then sets a new meter's reading 0 and another paid-up date in
// the editor. Voiding the receipt returns the rows to what the clerk set,
// not to what they held before the receipt.
TEST_F(HouseEditorTest, AnEditAfterAReceiptIsWhatAVoidReturnsTo)
{
    // RegisterHouseStateRecompute installs the handler; the test clears it again with an empty
    // handler at its end.
    RegisterHouseStateRecompute();
    // The receipt pays 物业费 (item 10) for July and reads 水费 (item 11) from 20 to 40: 20 units at
    // 3.2.
    const qint64 saleId = saveReceipt("2024-07-05", {{10, QStringLiteral("2024-07-01"), QStringLiteral("2024-07-31"), 0, 0, 1, 2.5},
                                                     {11, QVariant(), QVariant(), 20, 40, 20, 3.2}});
    ASSERT_GT(saleId, 0);
    // rows lists house 1's rows by id as enddate/endqty, separated by spaces.
    const auto rows = [this] {
        return scalar(QStringLiteral("select group_concat(ifnull(enddate,'null')||'/'||endqty,' ') from "
                                     "(select * from aa_housechargeitem where houseid=1 order by housechargeitemid)"))
            .toString();
    };
    // a reading without dates leaves the meter's paid-up date as it was
    ASSERT_EQ(rows(), QStringLiteral("2024-07-31/0.0 2024-06-30/40.0"));

    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    MemTable &items = e.FDM_Detail1;
    ASSERT_TRUE(items.locate(u"housechargeitemid", 2));
    items.edit();
    // The clerk sets the meter back to 0 and moves the 物业费 paid-up date to 2024-08-31, then saves.
    items.setFieldValue(QStringLiteral("endqty"), 0.0);
    items.post();
    ASSERT_TRUE(items.locate(u"housechargeitemid", 1));
    items.edit();
    items.setFieldValue(QStringLiteral("enddate"), QStringLiteral("2024-08-31"));
    items.post();
    click(e, e.form()->BitBtn2);
    ASSERT_TRUE(e.Saved);
    EXPECT_EQ(rows(), QStringLiteral("2024-08-31/0.0 2024-06-30/0.0"));

    // The void is expected to return empty text, and afterwards both rows still read as the clerk
    // left them.
    EXPECT_EQ(ChangeReceiptState(0, ReceiptStateMode::Void, saleId, receiptOp), QString());
    // the 水费 row's paid-up date was not edited: it returns as before
    EXPECT_EQ(rows(), QStringLiteral("2024-08-31/0.0 2024-06-30/0.0"));
    SetUpdateHouseChargeItemStateHandler({});
}

// A row an upgrade listed is shown under the house's rows with its line;
// correcting that row's reading here and saving settles it (the mark goes);
// the other listed row of the house, whose price alone was changed (the
// listing asks where it is paid up to), stays listed.
TEST_F(HouseEditorTest, ARowAnUpgradeListedIsShownUntilItIsCorrectedHere)
{
    {
        // Rows 1 and 2 of house 1 each get a listing line.
        SqlConnection c = fx.data();
        MarkListedHouseRows(c, {{1, QStringLiteral("1-101 物业费：……请核对此行实际缴到哪一天")},
                                {2, QStringLiteral("1-101 水费：……请核对此行的读数实际到多少")}},
                            16);
    }
    // The shown lines carry today's date, so the expected text is built with the same yyyy-MM-dd
    // format.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString settle =
        QStringLiteral("\n核对无误请按“已核对”（收据开单 和 业主资料 里都有）；在 业主资料 中改正这一行的截止日期或止码也不再提示。");
    {
        TFrm_AA_HouseEdit1 e;
        open(e, 1, 0);
        // The listing text is filled after open returns, so the test waits for it.
        ASSERT_TRUE(WaitFor([&] { return !e.listedRowsText().isEmpty(); }));
        EXPECT_EQ(e.listedRowsText(), QStringLiteral("数据升级（%1）列出请核对：1-101 物业费：……请核对此行实际缴到哪一天\n"
                                                     "数据升级（%1）列出请核对：1-101 水费：……请核对此行的读数实际到多少")
                                              .arg(day)
                                          + settle);
        MemTable &items = e.FDM_Detail1;
        ASSERT_TRUE(items.locate(u"housechargeitemid", 2));
        items.edit();
        // Row 2's reading is corrected to 55, while row 1 gets only a new price. After the save,
        // only row 1 is left in aa_housechargeitem_listed.
        items.setFieldValue(QStringLiteral("endqty"), 55.0);
        items.post();
        ASSERT_TRUE(items.locate(u"housechargeitemid", 1));
        items.edit();
        items.setFieldValue(QStringLiteral("price"), 123.0);
        items.post();
        click(e, e.form()->BitBtn2);
        ASSERT_TRUE(e.Saved);
    }
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(housechargeitemid) from aa_housechargeitem_listed")).toString(),
              QStringLiteral("1"));
    // a line of the whole house shows first; 已核对 here settles every mark shown
    {
        SqlConnection c = fx.data();
        // A whole-house line is added; the expected text shows it before the remaining row-1 line.
        MarkListedHouses(c, {{1, QStringLiteral("1-101：押金余额 0（按有效收据为 50），与有效收据不符，未改动，请核对")}}, 19);
    }
    TFrm_AA_HouseEdit1 again;
    open(again, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !again.listedRowsText().isEmpty(); }));
    EXPECT_EQ(again.listedRowsText(),
              QStringLiteral("数据升级（%1）列出请核对：1-101：押金余额 0（按有效收据为 50），与有效收据不符，未改动，请核对\n"
                             "数据升级（%1）列出请核对：1-101 物业费：……请核对此行实际缴到哪一天")
                      .arg(day) +
                  settle);
    // BtnUpgradeChecked settles every mark shown: the text empties, and both listed tables end
    // with zero rows.
    QTest::mouseClick(again.findChild<QPushButton *>(QStringLiteral("BtnUpgradeChecked")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return again.listedRowsText().isEmpty(); })) << again.listedRowsText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select (select count(*) from aa_housechargeitem_listed)+(select count(*) from "
                                    "aa_house_listed)"))
                  .toInt(),
              0);
}

// 面积, 单元 and 楼层 keep every character typed: a text that is no number
// is refused naming the field, never stored with characters dropped
// ("1e400" as 1400).
TEST_F(HouseEditorTest, ANumberFieldKeepsWhatIsTypedAndRefusesWhatIsNoNumber)
{
    // Each case types into one number box of house 1. A refused case must leave the stored value
    // at its reset, and a saved case stores the typed number, for example "-1" as -1.0 and an
    // empty area as 0.0.
    struct Case {
        const char *field, *typed;
        QString message; // empty: saved
        const char *stored;
    } const cases[] = {
        {"Edit6", "1e400", QStringLiteral("楼层不是有效的数字，请重新输入！"), "1.0"},
        {"Edit4", "abc", QStringLiteral("面积不是有效的数字，请重新输入！"), "88.5"},
        {"Edit5", "inf", QStringLiteral("单元不是有效的数字，请重新输入！"), "1.0"},
        {"Edit6", "-1", QString(), "-1.0"},
        {"Edit4", "", QString(), "0.0"},
    };
    const QStringList columns{QStringLiteral("marea"), QStringLiteral("units"), QStringLiteral("floors")};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The reset runs on every pass because a saved case changes the row.
        fx.data().exec(QStringLiteral("update aa_house set marea=88.5,units=1,floors=1 where houseid=1"));
        TFrm_AA_HouseEdit1 e;
        open(e, 1, 0);
        QLineEdit *field = e.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        field->clear();
        TypeText(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed)); // nothing swallowed
        click(e, e.form()->BitBtn2);
        // The column comes from the box's last digit minus 4: Edit4 gives marea, Edit5 units and
        // Edit6 floors.
        const QString column = columns[QString::fromLatin1(c.field).right(1).toInt() - 4];
        // ||'' reads the stored value as text, so reals show as "88.5" or "1.0".
        EXPECT_EQ(scalar(QStringLiteral("select %1||'' from aa_house where houseid=1").arg(column)).toString(),
                  QString::fromLatin1(c.stored));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.infoTexts().isEmpty()) << boxes.infoTexts().join(u'|').toStdString();
            EXPECT_TRUE(e.Saved);
        } else {
            EXPECT_EQ(boxes.infoTexts(), QStringList{c.message});
            EXPECT_TRUE(field->hasFocus());
            EXPECT_FALSE(e.Saved);
        }
        boxes.clear();
    }
}

TEST_F(HouseEditorTest, LeavingTheIdCardSetsTheBirthDate)
{
    struct Case {
        const char *idcard;
        const char *birth; // expected after leaving the box
    };
    // The 18-character card carries 19900307 after its six-digit area code. The 15-character card
    // carries 850709, read as 1985-07-09. An impossible date or any other length leaves the box as
    // it was.
    const Case cases[] = {
        {"110101199003074518", "1990-03-07"}, // 18 characters
        {"110101850709451", "1985-07-09"},    // 15 characters: the 1900s
        {"110101199002304518", "2001-02-03"}, // no 30 February: unchanged
        {"1101011990030745", "2001-02-03"},   // 16 characters: unchanged
    };
    TFrm_AA_HouseEdit1 e;
    open(e, 0);
    auto *f = e.form();
    for (const Case &c : cases) {
        // The birth date is reset before each case, so an unchanged result shows as 2001-02-03.
        // Each Enter also moves focus to the date box.
        f->Edit_D5->setDateText(QStringLiteral("2001-02-03"));
        f->Edit12->setFocus();
        f->Edit12->setText(QString::fromLatin1(c.idcard));
        QTest::keyClick(f->Edit12, Qt::Key_Return); // leaves the box
        EXPECT_EQ(f->Edit_D5->dateText(), QString::fromLatin1(c.birth)) << c.idcard;
        EXPECT_TRUE(f->Edit_D5->hasFocus());
    }
}

TEST_F(HouseEditorTest, AddRightWithoutEditRightOffersOnlySaveAndNew)
{
    // With this operator, the blank editor enables BitBtn1 and BitBtn3 but not BitBtn2.
    PublishTestOperator(2, QStringLiteral("收费员"), false, QStringLiteral("0100802-0100803"));
    TFrm_AA_HouseEdit1 e;
    open(e, 0);
    EXPECT_TRUE(e.form()->BitBtn1->isEnabled());
    EXPECT_FALSE(e.form()->BitBtn2->isEnabled());
    EXPECT_TRUE(e.form()->BitBtn3->isEnabled());
}

TEST_F(HouseEditorTest, CategoryAndStateDropDowns)
{
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    auto *f = e.form();
    QTreeWidget *tree = e.categoryPanel()->tree();
    // The tree fills after open, so the test waits for its single top item. Picking child 1 (二期)
    // sets tag 3 and its text and moves focus to Box_Sex. Enter on the root clears both tag and
    // text.
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 1; }));
    f->Box_Goodstype->showPopup();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    tree->setCurrentItem(root->child(1)); // 二期
    e.categoryPanel()->onPickNode();
    EXPECT_EQ(f->Box_Goodstype->tag(), 3);
    EXPECT_EQ(f->Box_Goodstype->text(), QStringLiteral("二期"));
    EXPECT_TRUE(f->Box_Sex->hasFocus());
    f->Box_Goodstype->showPopup();
    tree->setCurrentItem(root);
    QTest::keyClick(tree, Qt::Key_Return); // the root clears the category
    EXPECT_EQ(f->Box_Goodstype->tag(), 0);
    EXPECT_EQ(f->Box_Goodstype->text(), QString());

    f->Box_HouseStatus->showPopup();
    TFrm_AA_OneQuery *one = e.houseStatusLookup();
    // The state lookup loads after the popup opens, so the test waits before locating 空置.
    ASSERT_TRUE(WaitFor([one] { return !one->isLoading(); }));
    ASSERT_TRUE(one->FDM_Pop.locate(u"name", QStringLiteral("空置")));
    one->PickRow();
    EXPECT_EQ(f->Box_HouseStatus->text(), QStringLiteral("空置"));
    click(e, f->BitBtn2);
    // After the save, housetypeid 0 and housestatus_name 空置 are read back as "0空置", and the list's
    // category column is empty.
    EXPECT_EQ(scalar(QStringLiteral("select housetypeid||housestatus_name from aa_house where houseid=1")).toString(),
              QStringLiteral("0空置"));
    EXPECT_EQ(list.value(0, u"by_housetype").toString(), QString());
}

TEST_F(HouseEditorTest, ScreenshotsOfBothTabs)
{
    // Fills a few boxes only for the pictures, one of each tab; nothing is saved.
    TFrm_AA_HouseEdit1 e;
    open(e, 1, 0);
    auto *f = e.form();
    f->Edit12->setText(QStringLiteral("110101198005064518"));
    f->Box_HouseStatus->setText(QStringLiteral("已入住"));
    f->Edit_D1->setDateText(QStringLiteral("2020-08-01"));
    SaveScreenshot(e, "houseedit_basic.png");
    f->PageControl1->setCurrentWidget(f->TabSheet2);
    ASSERT_EQ(e.FDM_Detail1.rowCount(), 2);
    SaveScreenshot(e, "houseedit_chargeitems.png");
}
