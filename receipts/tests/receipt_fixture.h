/*
 * ReceiptFixture opens its connection on a FixtureDb. On construction it keeps the current
 * settings and registers the house-state recompute; on destruction it clears that handler and puts
 * the kept settings back. Tests seed items, houses and state rows through item, house and
 * stateRow, then save receipts either from Line values (SaveReceipt) or from a ready line table
 * (SaveReceiptLines). Both paths sum amt into the master's totalamt and send one change set to
 * SaveChangeSet under op. modify reloads a saved receipt and writes it back under an Update
 * master, and states, houseValue, one and count read the same connection for the assertions.
 */
#pragma once
// A fixture database with charge items and houses, receipts saved through
// the change-set engine with the house state recompute registered as the
// program registers it, and readers of the house state.
#include "core/auth/operator.h"
#include "core/db/memtable.h"
#include "core/save/changeset.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "receipts/housestate.h"
#include "receipts/receiptlines.h"
#include "testsupport/fixturedb.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>

// Every house and item whose rows keep a state (periodic, metered, shared
// energy), by house, then item.
inline QList<QPair<qint64, qint64>> HouseItemsKeepingState(SqlConnection &c)
{
    QList<QPair<qint64, qint64>> items;
    // distinct folds several rows of one house and item into one pair, and order by 1,2 sorts on
    // houseid, then chargeitemid.
    SqlQuery q = c.query("select distinct h.houseid,h.chargeitemid from aa_housechargeitem h inner join "
                         "aa_chargeitem i on i.chargeitemid=h.chargeitemid where i.chargeflag in (0,1,4) order by 1,2");
    while (q.next())
        items.append({q.intValue(0), q.intValue(1)});
    return items;
}

// The marks the upgrade step of `version` left on the rows it listed:
// "house item=the mark's last line", by house and item.
inline QStringList MarksOfVersion(SqlConnection &c, int version)
{
    QStringList marks;
    SqlQuery q = c.query("select a.tablecode||' '||i.name,l.listing from aa_housechargeitem_listed l "
                         "inner join aa_housechargeitem h on h.housechargeitemid=l.housechargeitemid "
                         "inner join aa_house a on a.houseid=h.houseid inner join aa_chargeitem i "
                         "on i.chargeitemid=h.chargeitemid where l.version=? order by 1",
                         {version});
    while (q.next())
        marks << q.textValue(0) + u'=' + q.textValue(1).section(u'\n', -1);
    return marks;
}

class ReceiptFixture : public ::testing::Test {
public:
    // One receipt line as a test writes it. SaveReceipt copies each field into the line table, but
    // writes housechargeitemid only for a non-zero row and newmeter only when newMeter is set;
    // amt() is qty × price, so qty 2 at price 20 gives 40, and the defaults give 0.
    struct Line {
        qlonglong item;
        QString start, end;
        double startQty = 0, endQty = 0, qty = 1, price = 0;
        qlonglong row = 0; // the house row it names (0: none, as lines saved before rows were named)
        bool newMeter = false; // the clerk confirmed the meter was replaced
        double amt() const { return qty * price; }
    };

protected:
    // fx is declared before db, and members are built in declaration order, so the fixture
    // database exists when db is made from fx.data().
    ReceiptFixture() : db(fx.data())
    {
        // The settings are taken before any test changes them, so the destructor can restore
        // exactly these.
        savedSettings = CurrentSettings();
        RegisterHouseStateRecompute();
    }
    ~ReceiptFixture() override
    {
        // Passing an empty handler unregisters the recompute that the constructor registered.
        SetUpdateHouseChargeItemStateHandler({});
        ReplaceSettings(savedSettings);
    }

    void item(qlonglong id, const QString &name, int kind, int cycle = 1, double price = 0, qlonglong formula = 0,
              qlonglong step = 0, double dfrate = 1)
    {
        // tablecode is "S" plus the id, zero-padded to two digits: id 3 gives "S03" and id 12
        // gives "S12". kind goes to chargeflag and cycle to cycleflag, while gtflag 0, gtrate 1,
        // an empty remark and useflag 0 are the same for every item.
        db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,"
                               "cycleflag,calcformulaid,stepid,gtflag,gtrate,dfrate,remark,useflag) "
                               "values(?,?,?,'',?,?,?,?,?,0,1,?,'',0)"),
                {id, QStringLiteral("S%1").arg(id, 2, 10, QChar(u'0')), name, price, kind, cycle, formula, step,
                 dfrate});
    }
    void house(qlonglong id, const QString &code, const QString &owner, double area = 88.5)
    {
        // units 2, floors 3, yjamt 0, the status text and useflag 0 are fixed; only id, code,
        // owner and area vary.
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,marea,units,floors,yjamt,"
                               "housestatus_name,useflag) values(?,?,?,'',?,2,3,0,'已入住',0)"),
                {id, code, owner, area});
    }
    void stateRow(qlonglong id, qlonglong houseId, qlonglong itemId, const QVariant &start, const QVariant &end,
                  double startQty, double endQty, double qty, double price)
    {
        db.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,"
                               "enddate,startqty,endqty,qty,price,amt) values(?,?,?,?,?,?,?,?,?,0)"),
                {id, houseId, itemId, start, end, startQty, endQty, qty, price});
        // Raises the aa_housechargeitem entry of xt_tablekey to at least id and never lowers it.
        // With 4 stored, id 2 leaves 4 and id 9 stores 9; with no entry, coalesce supplies 0, so
        // the id itself is stored.
        db.exec(QStringLiteral("insert or replace into xt_tablekey(tablename,maxkey) values('aa_housechargeitem',"
                               "max(?,coalesce((select maxkey from xt_tablekey where tablename='aa_housechargeitem'),0)))"),
                {id});
    }

    // The master of a receipt change set for the house.
    ChangeSet master(MasterWrite write, qint64 saleId, qlonglong houseId, const QString &billDate, double total)
    {
        // Forwards to ReceiptMaster with the fixture's operator.
        return ReceiptMaster(op, write, saleId, houseId, billDate, total);
    }
public:
    static ChangeSet ReceiptMaster(const OperatorSnapshot &op, MasterWrite write, qint64 saleId, qlonglong houseId,
                                   const QString &billDate, double total)
    {
        ChangeSet cs;
        cs.kind = ChangeSetKind::Bill;
        cs.billFlag = BillFlag::Receipt;
        cs.write = write;
        cs.table = QStringLiteral("ss_sale");
        cs.keyColumn = QStringLiteral("saleid");
        cs.key = saleId;
        cs.scheme = 4;
        // Only an Insert master carries billdate, billsource, billtype, op_name and houseid. An
        // Update writes totalamt alone, so the zero houseId and empty billDate that modify passes
        // never reach the row.
        if (write == MasterWrite::Insert) {
            AddJsonPair(cs, QStringLiteral("billdate"), billDate);
            AddJsonPair(cs, QStringLiteral("billsource"), 0);
            AddJsonPair(cs, QStringLiteral("billtype"), 0);
            AddJsonPair(cs, QStringLiteral("op_name"), op.name);
            AddJsonPair(cs, QStringLiteral("houseid"), houseId);
        }
        AddJsonPair(cs, QStringLiteral("totalamt"), total);
        return cs;
    }

protected:

    // Saves the lines of `lines` (a receipt line table) as a new receipt of
    // the house; answers its key.
    qint64 saveLines(qlonglong houseId, const QString &billDate, const MemTable &lines)
    {
        const SaveReply reply = trySaveLines(houseId, billDate, lines);
        // EXPECT rather than ASSERT: a failed save is reported, the test goes on, and reply.key is
        // still returned.
        EXPECT_TRUE(reply.ok()) << reply.msg.toStdString();
        return reply.key;
    }
    SaveReply trySaveLines(qlonglong houseId, const QString &billDate, const MemTable &lines)
    {
        return SaveReceiptLines(op, houseId, billDate, lines);
    }
public:
    // The same by `op` on whichever folder the program's connections point at.
    static SaveReply SaveReceiptLines(const OperatorSnapshot &op, qlonglong houseId, const QString &billDate,
                                      const MemTable &lines)
    {
        double total = 0;
        // totalamt is the sum of the lines' amt, for example 40 and 173.7 giving 213.7; a line
        // with no amt adds 0, because an empty QVariant converts to 0.
        for (int r = 0; r < lines.rowCount(); ++r)
            total += lines.value(r, u"amt").toDouble();
        // Key 0 marks a new master; the detail table is added under the same key 0.
        ChangeSet cs = ReceiptMaster(op, MasterWrite::Insert, 0, houseId, billDate, total);
        AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
        return SaveChangeSet(cs, op);
    }

protected:

    qint64 saveReceipt(qlonglong houseId, const QString &billDate, const QList<Line> &receiptLines)
    {
        const SaveReply reply = trySaveReceipt(houseId, billDate, receiptLines);
        EXPECT_TRUE(reply.ok()) << reply.msg.toStdString();
        return reply.key;
    }
    SaveReply trySaveReceipt(qlonglong houseId, const QString &billDate, const QList<Line> &receiptLines)
    {
        return SaveReceipt(op, houseId, billDate, receiptLines);
    }
public:
    static SaveReply SaveReceipt(const OperatorSnapshot &op, qlonglong houseId, const QString &billDate,
                                 const QList<Line> &receiptLines)
    {
        MemTable lines;
        LoadReceiptLines(lines, 0);
        for (const Line &l : receiptLines) {
            lines.append();
            lines.setFieldValue(u"chargeitemid", l.item);
            lines.setFieldValue(u"startdate", l.start);
            lines.setFieldValue(u"enddate", l.end);
            lines.setFieldValue(u"startqty", l.startQty);
            lines.setFieldValue(u"endqty", l.endQty);
            lines.setFieldValue(u"qty", l.qty);
            lines.setFieldValue(u"price", l.price);
            lines.setFieldValue(u"amt", l.amt());
            // Lines with row 0 leave housechargeitemid as loaded, which is how lines saved before
            // rows were named look.
            if (l.row != 0)
                lines.setFieldValue(u"housechargeitemid", l.row);
            if (l.newMeter)
                lines.setFieldValue(u"newmeter", 1);
            lines.post();
        }
        return SaveReceiptLines(op, houseId, billDate, lines);
    }

protected:

    // Loads a saved receipt's lines, lets `change` edit them and saves the
    // changes as the entry window's modify does.
    SaveReply modify(qint64 saleId, const std::function<void(MemTable &)> &change)
    {
        MemTable lines;
        // The lines are loaded before change runs, so change works on the stored rows and its
        // edits become the table's pending changes that AddDetailTableToChangeSet writes.
        LoadReceiptLines(lines, saleId);
        change(lines);
        // An Update master carries only totalamt, and here that is 0.
        ChangeSet cs = master(MasterWrite::Update, saleId, 0, {}, 0);
        AddDetailTableToChangeSet(lines, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
        return SaveChangeSet(cs, op);
    }

    // What the house editor's save does with a changed cell of a row
    // (enddate, endqty, qty or price): the row written, then the change kept
    // with what the row held before, in one transaction.
    void editHouseRow(qlonglong row, const QString &column, const QVariant &value)
    {
        EditedHouseItem edited{row};
        {
            // The before values are read before the update, so KeepEditedHouseItemBase receives
            // what the row held before this edit; a missing row fails the ASSERT and returns
            // without writing anything.
            SqlQuery q = db.query(QStringLiteral("select enddate,endqty,qty,price from aa_housechargeitem "
                                                 "where housechargeitemid=?"),
                                  {row});
            ASSERT_TRUE(q.next());
            edited.beforeKnown = true;
            edited.endDateBefore = q.value(0);
            edited.endQtyBefore = q.value(1);
            edited.qtyBefore = q.value(2);
            edited.priceBefore = q.value(3);
        }
        // Any column other than enddate, endqty or qty is recorded as a price change, while the
        // update below still writes the named column.
        if (column == u"enddate")
            edited.endDate = value;
        else if (column == u"endqty")
            edited.endQty = value;
        else if (column == u"qty")
            edited.qty = value;
        else
            edited.price = value;
        SqlTransaction tx(db);
        // The column name is spliced into the SQL text, so it must be one of the four columns of
        // aa_housechargeitem the comment names.
        db.exec(QStringLiteral("update aa_housechargeitem set %1=? where housechargeitemid=?").arg(column), {value, row});
        KeepEditedHouseItemBase(db, {edited});
        tx.commit();
    }

    // A house's state rows of an item, as "startdate|enddate|startqty|endqty|qty|price|amt" in key order.
    QStringList states(qlonglong houseId, qlonglong itemId)
    {
        QStringList out;
        // ifnull turns a null date into the text "null", so an open-ended row reads
        // "2022-01-01|null|…".
        SqlQuery q = db.query(QStringLiteral("select ifnull(startdate,'null')||'|'||ifnull(enddate,'null')||'|'||"
                                             "startqty||'|'||endqty||'|'||qty||'|'||price||'|'||amt "
                                             "from aa_housechargeitem where houseid=? and chargeitemid=? "
                                             "order by housechargeitemid"),
                              {houseId, itemId});
        while (q.next())
            out << q.textValue(0);
        return out;
    }
    QVariant houseValue(qlonglong houseId, const char *column)
    {
        // The column is spliced into the SQL, and the value is returned as the raw QVariant the
        // query gives.
        return db.scalar(QStringLiteral("select %1 from aa_house where houseid=?").arg(QString::fromLatin1(column)),
                         {houseId});
    }
    QVariant one(const QString &sql, const QList<QVariant> &params = {}) { return db.scalar(sql, params); }
    // The table name is appended to the SQL text as given.
    int count(const QString &table) { return one(QStringLiteral("select count(*) from ") + table).toInt(); }

    FixtureDb fx;
    SqlConnection db;
    SystemSettings savedSettings;
    // Operator id 2, 收款员, used by every save and master the fixture builds.
    const OperatorSnapshot op{2, QStringLiteral("收款员"), {}, {}};
};
