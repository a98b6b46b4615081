#pragma once
// Rows for the lookup and pick tests: houses, staff, charge items, a house's
// charge items and the receipt line table a host hands to the house pick.
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/joinviews.h"
#include "testsupport/fixturedb.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class LookupTestDb : public FixtureDb {
public:
    LookupTestDb() : db_(data()) {}

    qlonglong house(qlonglong id, const QString &code, const QString &name, const QString &phone = {},
                    int useflag = 0, const QString &linkman = {}, double area = 0)
    {
        db_.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,linkman,phone,marea,useflag,"
                                "housestatus_name,floors,units,yjamt) values(?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {id, code, name, QString(), linkman, phone, area, useflag, QStringLiteral("已入住"), 3, 2, 150.5});
        return id;
    }
    qlonglong staff(qlonglong id, const QString &code, const QString &name, int useflag = 0, int zg = 0)
    {
        db_.exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,namecode,useflag,zg_flag) "
                                "values(?,?,?,?,?,?)"),
                 {id, code, name, QString(), useflag, zg});
        return id;
    }
    qlonglong formula(qlonglong id, const QString &text)
    {
        db_.exec(QStringLiteral("insert into aa_calcformula(calcformulaid,name) values(?,?)"), {id, text});
        return id;
    }
    // A charge item with its list price and start date, which a house pick
    // must not take (the house's own are read).
    qlonglong item(qlonglong id, const QString &code, const QString &name, int chargeflag, double listPrice,
                   qlonglong formulaId = 0, const QString &remark = {})
    {
        db_.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,"
                                "cycleflag,calcformulaid,stepid,gtflag,gtrate,dfrate,remark,startdate) "
                                "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {id, code, name, QString(), listPrice, chargeflag, 1, formulaId, 7, 1, 0.5, 10, remark,
                  QStringLiteral("1999-09-09")});
        return id;
    }
    void houseItem(qlonglong id, qlonglong houseId, qlonglong itemId, const QVariant &start, const QVariant &end,
                   double endqty, double qty, double price)
    {
        db_.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,"
                                "enddate,startqty,endqty,qty,price) values(?,?,?,?,?,?,?,?,?)"),
                 {id, houseId, itemId, start, end, 1.0, endqty, qty, price});
    }
    SqlConnection &db() { return db_; }

private:
    SqlConnection db_;
};

// An empty receipt line table shaped like the receipt entry's: every column
// of the line view, cached updates on.
inline void OpenReceiptLines(MemTable &lines)
{
    OpenQueryToMemTable(lines, kQueryAll, gSaleDetailViewFrom, gSaleDetailViewFields,
                        QStringLiteral("a.saledetailid asc"), 1, QStringLiteral("a.saleid=0"));
    lines.setFieldsReadOnly(false);
    lines.setCachedUpdates(true);
}

// The texts of one column, top to bottom.
inline QStringList Column(const MemTable &t, const QString &field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toString();
    return out;
}
