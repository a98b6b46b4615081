/*
 * Implements the SaleTest helpers that write houses, charge items and receipts into the fixture
 * database with plain inserts, and reads back which saleids the receipt query's select finds for a
 * condition. AddReceipt works the receipt total out from its lines, stores the amount in words and
 * the digit columns with the header, then writes each line against the new saleid. Found loads
 * every matching row in all-rows mode.
 */
#include "salefixture.h"

#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/pagedselect.h"
#include "charging/capitals.h"
#include "receipts/amountdigits.h"
#include "reports/salequery.h"

// The operator published here is named 管理员, the same name Receipt uses as its default opName.
SaleTest::SaleTest() : db(fx.data())
{
    PublishTestOperator(1, QStringLiteral("管理员"), true);
}

qint64 SaleTest::AddHouse(const QString &code, const QString &owner, const QString &phone)
{
    db.exec(QStringLiteral("insert into aa_house(tablecode,name,phone) values(?,?,?)"), {code, owner, phone});
    // The new house's key, which callers pass as Receipt::houseId.
    return db.lastInsertRowId();
}

qint64 SaleTest::AddChargeItem(const QString &code, const QString &name)
{
    db.exec(QStringLiteral("insert into aa_chargeitem(tablecode,name) values(?,?)"), {code, name});
    return db.lastInsertRowId();
}

qint64 SaleTest::AddReceipt(const Receipt &r)
{
    // The total is the sum of the line amounts, so the header and its lines agree: lines of 30.5
    // and 20 store a totalamt of 50.5.
    double total = 0;
    for (const auto &line : r.lines)
        total += line.second;
    QString columns = QStringLiteral("billcode,billdate,houseid,billstate,printqty,linkman,phone,m_remark,op_name,totalamt");
    QList<QVariant> values{r.billCode, r.date.toString(QStringLiteral("yyyy-MM-dd")), r.houseId, r.state, r.printQty,
                           r.linkman, r.phone, r.remark, r.opName, total};
    // the amount in words and its digit columns, as a save stores them
    columns += QStringLiteral(",cnamt");
    values << AmountToChineseCapitals(total);
    const AmountDigitRow digits = AmountDigitsOf(total, AmountFormat{});
    // Each digit column name is paired with the digit at the same index, so columns and values
    // stay in step.
    for (int i = 0; i < kAmountDigitCount; ++i) {
        columns += u',' + AmountDigitColumns()[i];
        values << digits[i];
    }
    for (const auto &[column, value] : r.more) {
        columns += u',' + column;
        values << value;
    }
    // The placeholder count comes from values.size(), covering the fixed columns, the digit
    // columns and any extra ones.
    db.exec(QStringLiteral("insert into ss_sale(%1) values(%2)").arg(columns, SqlPlaceholders(values.size())), values);
    const qint64 saleId = db.lastInsertRowId();
    // Each line is stored with quantity 1 and both price and amount set to the line's amount.
    for (const auto &line : r.lines)
        db.exec(QStringLiteral("insert into ss_saledetail(saleid,chargeitemid,qty,price,amt) values(?,?,1,?,?)"),
                {saleId, line.first, line.second, line.second});
    return saleId;
}

QList<qint64> SaleTest::Found(const SqlCondition &condition)
{
    MemTable rows;
    // kQueryAll with page 1 loads every matching row rather than one page; on an error the
    // expectation fails and the id list comes back empty.
    const QueryCounts counts = OpenPagedQuery(rows, kQueryAll, SaleQuerySelect(), 1, condition);
    EXPECT_TRUE(counts.error.isEmpty()) << counts.error.toStdString();
    QList<qint64> ids;
    for (int i = 0; i < rows.rowCount(); ++i)
        ids << rows.value(i, u"saleid").toLongLong();
    return ids;
}
