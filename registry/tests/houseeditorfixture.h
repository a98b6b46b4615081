/*
 * Seeds a fixture database with three house categories, two house states, three charge items, two
 * houses and two charge-item rows on house 1, then loads the house list into a MemTable shown in a
 * two-column DataGrid, so each editor test starts from the rows the list would hand the editor.
 * The helpers follow the list's own path. open() selects a grid row, sets the mode, passes the
 * list and grid, shows the editor and waits for it to go idle. click() and addItem() drive buttons
 * and the charge-item lookup the same way, each waiting until nothing is loading. saveReceipt()
 * writes a receipt for house 1 through the save engine, and scalar() reads the database back.
 */
#pragma once
// A fixture database with house categories, states, charge items and a few
// houses with their charge items, the house list's rows in a grid, and the
// helpers to open the house editor as the list does.
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "core/save/savechangeset.h"
#include "registry/ui/frm_aa_houseedit1.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/grid/datagrid.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "registrytestsupport.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ui_TFrm_AA_HouseEdit1.h"

// A line of a receipt of house 1: item, period, readings, quantity, price
// and the row it names (0: none, as lines saved before rows were named).
struct HouseReceiptLine {
    // The charge item's key, and the house charge-item row the line names; a row of 0 is written
    // as a null housechargeitemid (see saveReceipt).
    qlonglong item;
    QVariant start, end;
    // Readings run from `from` to `to`; the line's amount is not stored but computed as qty *
    // price when the receipt is built.
    double from, to, qty, price;
    qlonglong row = 0;
};

class HouseEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All rows are inserted before loadList() so the list, and any editor opened from it, sees
        // both houses.
        SqlConnection db = fx.data();
        // Categories 1 and 3 are top-level (parentid -1) and 2 sits under 1; both houses are filed
        // under 2.
        db.exec(QStringLiteral(
            "insert into aa_housetype(housetypeid,name,parentid,tablecode,levelcode) values"
            "(1,'一期',-1,'01','01'),(2,'一号楼',1,'0101','0101'),(3,'二期',-1,'02','02')"));
        db.exec(QStringLiteral("insert into aa_housestatus(housestatusid,name,namecode) values(1,'已入住','YRZ'),"
                               "(2,'空置','KZ')"));
        // The three items differ in chargeflag and cycleflag, so tests can tell the kinds apart.
        db.exec(QStringLiteral(
            "insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag) values"
            "(10,'S01','物业费',2.5,0,1),(11,'S02','水费',3.2,1,4),(12,'S03','押金',500,3,11)"));
        // House 2 has a null birthday and an empty remark; house 1 has both set, so the editor's
        // empty-value paths are covered.
        db.exec(QStringLiteral(
            "insert into aa_house(houseid,tablecode,name,namecode,phone,housetypeid,sex,marea,units,floors,"
            "birthday,remark,useflag,updateop,updatetime) values"
            "(1,'1-101','张三','ZS','13900000001',2,'男',88.5,1,1,'1980-05-06','南向',0,'管理员','2024-01-02 08:00:00'),"
            "(2,'1-102','李四','LS','13900000002',2,'女',92,1,1,null,'',0,'管理员','2024-01-02 08:00:00')"));
        // Both charge-item rows belong to house 1 (items 10 and 11); house 2 has none.
        db.exec(QStringLiteral(
            "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
            "qty,price,amt,remark,sf_smsqty) values"
            "(1,1,10,'2024-01-01','2024-06-30',0,0,1,2.5,0,'按面积',0),"
            "(2,1,11,'2024-01-01','2024-06-30',10,20,1,3.2,0,'',0)"));
        // The stored max key of each table is set to its highest seeded id, 2, so keys drawn from
        // xt_tablekey follow the seeded rows; insert or replace overwrites any row the fixture
        // already had.
        db.exec(QStringLiteral("insert or replace into xt_tablekey(tablename,maxkey) values('aa_house',2),"
                               "('aa_housechargeitem',2)"));
        // The operator is published before the list loads, and TearDown clears it again.
        PublishTestOperator(1, QStringLiteral("王会计"), true);
        loadList();
        grid.setMemTable(&list);
        grid.setColumns({MakeGridColumn(QStringLiteral("tablecode"), QStringLiteral("门牌号"), 80),
                         MakeGridColumn(QStringLiteral("name"), QStringLiteral("业主姓名"), 80)});
        grid.resize(400, 300);
        grid.show();
    }
    void TearDown() override
    {
        grid.setMemTable(nullptr);
        PublishOperator({});
        gLoggedIn = false;
    }
    void loadList()
    {
        // Orders by houseid ascending, so source row 0 is house 1 and row 1 is house 2, which
        // open()'s row argument relies on.
        OpenQueryToMemTable(list, kQueryAll, gHouseViewFrom, gHouseViewFields, QStringLiteral("houseid asc"), 1, QString());
    }
    // Shows the editor as the list opens it and waits for its loads.
    void open(TFrm_AA_HouseEdit1 &e, int mode, int row = -1)
    {
        // A negative row leaves the grid's current row as it is, as when adding a house.
        if (row >= 0)
            grid.setCurrentSourceRow(row);
        e.OpenMode = mode;
        // The list and grid are handed over before show(), so whatever the editor loads on showing
        // can already use them.
        e.setListView(&list, &grid);
        e.show();
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    void click(TFrm_AA_HouseEdit1 &e, QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !e.isBusy(); }));
    }
    // Adds a charge-item row and picks the item with the given code through
    // the 收费编号 lookup.
    void addItem(TFrm_AA_HouseEdit1 &e, const QString &code)
    {
        // Order matters: the new row must exist before the lookup opens, and the lookup's first
        // load must finish before the search text is typed.
        e.onAddChargeItem();
        e.OpenChargeItemLookup();
        TFrm_AA_TwoQuery *two = e.chargeItemLookup();
        ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
        QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        TypeText(search, code);
        ASSERT_TRUE(WaitFor([two] { return !two->isLoading(); }));
        // The code must narrow the lookup to exactly one row, so Return picks that item; a prefix
        // shared by several codes stops the helper here.
        ASSERT_EQ(two->FDM_Pop.rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Return);
    }
    // Saves a receipt of house 1 through the save engine (the recompute
    // runs where it is registered); its key.
    qint64 saveReceipt(const char *billDate, const QList<HouseReceiptLine> &lines)
    {
        // A receipt ChangeSet inserts one ss_sale master keyed by saleid, plus its ss_saledetail
        // lines, in a single save.
        ChangeSet receipt;
        receipt.kind = ChangeSetKind::Bill;
        receipt.billFlag = BillFlag::Receipt;
        receipt.write = MasterWrite::Insert;
        receipt.table = QStringLiteral("ss_sale");
        receipt.keyColumn = QStringLiteral("saleid");
        receipt.scheme = 4;
        AddJsonPair(receipt, QStringLiteral("billdate"), QString::fromLatin1(billDate));
        AddJsonPair(receipt, QStringLiteral("houseid"), 1);
        AddJsonPair(receipt, QStringLiteral("billstate"), 0);
        const QStringList columns{QStringLiteral("chargeitemid"), QStringLiteral("startdate"), QStringLiteral("enddate"),
                                  QStringLiteral("startqty"),     QStringLiteral("endqty"),    QStringLiteral("qty"),
                                  QStringLiteral("price"),        QStringLiteral("amt"),
                                  QStringLiteral("housechargeitemid")};
        DetailChanges detail{QStringLiteral("ss_saledetail"), {}};
        double total = 0;
        // Each line's amt is qty * price, and totalamt sums them. For example, lines of 1 × 2.5
        // and 10 × 3.2 give amounts 2.5 and 32 and a total of 34.5.
        for (const HouseReceiptLine &l : lines) {
            detail.inserts.append({columns,
                                   {l.item, l.start, l.end, l.from, l.to, l.qty, l.price, l.qty * l.price,
                                    l.row ? QVariant(l.row) : QVariant()},
                                   QStringLiteral("saledetailid")});
            total += l.qty * l.price;
        }
        AddJsonPair(receipt, QStringLiteral("totalamt"), total);
        receipt.details = {detail};
        // Saves as receiptOp rather than the published operator, so the receipt's operator does
        // not depend on what the test has published.
        const SaveReply saved = SaveChangeSet(receipt, receiptOp);
        // EXPECT rather than ASSERT so a key is still returned; on failure it is whatever the
        // reply carries.
        EXPECT_TRUE(saved.ok()) << saved.msg.toStdString();
        return saved.key;
    }
    QVariant scalar(const QString &sql, const QList<QVariant> &params = {})
    {
        return fx.data().scalar(sql, params);
    }

    // Operator id 1, the same id SetUp publishes.
    const OperatorSnapshot receiptOp{1, QStringLiteral("王会计"), {}, {}};
    // Declared first so the database is built before the list and grid and is destroyed after
    // them.
    FixtureDb fx;
    MessageBoxAnswerer boxes;
    MemTable list;
    DataGrid grid;
};
