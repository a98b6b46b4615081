/*
 * Builds the guide's fixed office data and writes it into a new program folder. TheGuideOffice
 * holds one constant office, created once. MakeGuideOffice runs the setup tool and then inserts
 * that office's items, house and rows. The key table is set from the list sizes, so the ids in the
 * data must run from 1 to n.
 */
#include "guideoffice.h"

#include "core/db/sqlconnection.h"
#include "core/db/sqlerror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

// Linear search by id. When no item has that id, it returns the first item instead of failing.
const GuideItem &GuideOffice::item(int id) const
{
    for (const GuideItem &i : items)
        if (i.id == id)
            return i;
    return items.front();
}

const GuideOffice &TheGuideOffice()
{
    // A function-local static, built on the first call and shared by every later one. Rows 4 and 5
    // share item 3 and differ only by remark and dates. 物业费 at area 90 comes to 90 × 1.8 × 1 =
    // 162.
    static const GuideOffice office{
        QStringLiteral("阳光花园物业服务中心"),
        QStringLiteral("1-101"),
        QStringLiteral("王秀英"),
        QStringLiteral("13800001101"),
        90,
        {
            {1, QStringLiteral("01"), QStringLiteral("物业费"), 0, 1, 1.8},
            {2, QStringLiteral("02"), QStringLiteral("水费"), 1, 2, 3.2},
            {3, QStringLiteral("03"), QStringLiteral("停车费"), 0, 2, 100},
        },
        {
            {1, 1, QStringLiteral("2026-01-01"), QStringLiteral("2026-11-30"), 0, 0, 1, 1.8, QString()},
            {2, 2, QStringLiteral("2026-01-01"), QStringLiteral("2026-11-30"), 120, 135, 0, 3.2, QStringLiteral("厨房水表")},
            {3, 2, QStringLiteral("2026-01-01"), QStringLiteral("2026-11-30"), 40, 52, 0, 3.2, QStringLiteral("卫生间水表")},
            {4, 3, QStringLiteral("2026-01-01"), QStringLiteral("2026-11-30"), 0, 0, 1, 100, QStringLiteral("东区车位 A-12")},
            {5, 3, QStringLiteral("2026-06-01"), QStringLiteral("2026-10-31"), 0, 0, 1, 100, QStringLiteral("西区车位 B-07")},
        },
        2,
        QStringLiteral("150"),
    };
    return office;
}

bool MakeGuideOffice(const QString &folder, QString *error)
{
    // The main database's presence marks a folder that is already set up, so setup never runs over
    // one. error must point to a string.
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("TP_datacfg22.1.db")))) {
        *error = folder + QStringLiteral(" holds a program folder already");
        return false;
    }
    QProcess setup;
    setup.start(QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup"), {folder});
    // Fails when the tool cannot start, does not finish within 60 seconds, or exits nonzero; its
    // standard error becomes the reason.
    if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
        *error = QStringLiteral("propfee-setup: ") + QString::fromUtf8(setup.readAllStandardError());
        return false;
    }
    const GuideOffice &o = TheGuideOffice();
    try {
        SqlConnection db = SqlConnection::openFile(QDir(folder).filePath(QStringLiteral("TP_datacfg22.1.db")));
        // begin immediate takes the write lock before the first insert, so every row lands
        // together at commit.
        db.exec(QStringLiteral("begin immediate"));
        for (const GuideItem &i : o.items)
            db.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag,"
                                   "calcformulaid,useflag,startdate,updateop) values(?,?,?,?,?,1,?,0,'2026-01-01','管理员')"),
                    {i.id, i.code, i.name, i.price, i.chargeFlag, i.formula});
        db.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,namecode,phone,housestatus_name,marea,units,"
                               "floors,useflag,startdate,updateop) values(1,?,?,'WXY',?,'已入住',?,1,1,0,'2026-01-01','管理员')"),
                {o.houseCode, o.owner, o.phone, o.area});
        for (const GuideRow &r : o.rows)
            db.exec(QStringLiteral("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,"
                                   "enddate,startqty,endqty,qty,price,amt,remark) values(?,1,?,?,?,?,?,?,?,0,?)"),
                    {r.id, r.item, r.start, r.paidUpTo, r.startReading, r.endReading, r.qty, r.price, r.remark});
        // Sets maxkey to the row counts (3 items, 5 rows), which match ids that run from 1. insert
        // or replace overwrites whatever the setup tool left there.
        db.exec(QStringLiteral("insert or replace into xt_tablekey(tablename,maxkey) values('aa_chargeitem',?),"
                               "('aa_house',1),('aa_housechargeitem',?)"),
                {o.items.size(), o.rows.size()});
        // the office's name, which its receipts print (the company request is answered)
        db.exec(QStringLiteral("update xt_userinfo set username=? where userinfoid=1"), {o.company});
        // Any exception from opening the database or from a statement is caught below and returned
        // as the reason.
        db.exec(QStringLiteral("commit"));
    } catch (const std::exception &e) {
        *error = ExceptionText(e);
        return false;
    }
    return true;
}
