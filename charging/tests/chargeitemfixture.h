/*
 * Sets up a fresh fixture database for the charge-item window tests: two decimal places for
 * quantity, price and amount, an operator holding every right the windows check, a four-node
 * category tree, three formulas, two step plans and 63 items. SetUp has to create the formulas
 * before the items, because each item stores formulas.value(0) as its formula. Tests use value,
 * valueByName and items to read rows back straight from the database. TearDown clears the operator
 * and puts back default settings, so the next test does not inherit them.
 */
#pragma once
// A fresh database with what the charge-item windows work on: a
// three-level category tree, formulas, step plans and 61 items in use (and
// two stopped ones), an operator holding the rights, the factory settings.
#include "core/auth/operator.h"
#include "core/db/numbering.h"
#include "core/settings/systemsettings.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

// The full set of rights the tests log in with; a test can log in with one code alone to see
// refusals, then call logIn with this again.
inline const QString kChargeItemRights =
    QStringLiteral("0100502-0100503-0100504-0100505-0100602-0100603-0100604-0100605-0100606-0102203");

class ChargeItemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemSettings settings;
        // Two decimal places for quantity, price and amount.
        settings.pointQty = 2;
        settings.pointPrice = 2;
        settings.pointAmt = 2;
        ReplaceSettings(settings);
        logIn(kChargeItemRights);
        // 物业服务费 01 > 住宅 0101 > 高层住宅 010101; 水电能耗 02
        wy = category(QStringLiteral("物业服务费"), QStringLiteral("01"), -1);
        zz = category(QStringLiteral("住宅"), QStringLiteral("0101"), wy);
        gc = category(QStringLiteral("高层住宅"), QStringLiteral("010101"), zz);
        sd = category(QStringLiteral("水电能耗"), QStringLiteral("02"), -1);
        // The order here fixes the indices tests use: 0 数量*单价, 1 面积*单价, 2 the meter formula.
        for (const char16_t *f : {u"数量*单价", u"面积*单价", u"(止数-起数)*倍率*单价"})
            formulas << named(QStringLiteral("aa_calcformula"), QStringLiteral("calcformulaid"), QString::fromUtf16(f));
        for (const char16_t *p : {u"居民阶梯水价", u"商业阶梯电价"})
            plans << named(QStringLiteral("aa_step"), QStringLiteral("stepid"), QString::fromUtf16(p));
        // 1-20 高层住宅, 21-30 住宅, 31-40 水电能耗, 41-61 none; 62, 63 stopped
        for (int i = 1; i <= 63; ++i) {
            // For example, i=25 gives zz, i=50 gives 0 (no category), and i=62 gives gc with
            // useflag 1.
            const int type = i <= 20 ? gc : i <= 30 ? zz : i <= 40 ? sd : i <= 61 ? 0 : gc;
            // Codes are padded to three digits and names to two, so i=5 gives SF005 and 物业费05.
            item(QStringLiteral("SF%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("物业费%1").arg(i, 2, 10, QLatin1Char('0')),
                 type, i > 61 ? 1 : 0);
        }
    }
    void TearDown() override
    {
        // Clears the operator and the settings so the next test starts from defaults.
        PublishOperator({});
        gLoggedIn = false;
        ReplaceSettings(SystemSettings{});
    }
    // Always publishes operator id 2, the id that operator-specific layouts are saved under.
    static void logIn(const QString &rights) { PublishTestOperator(2, QStringLiteral("张三"), false, rights); }

    int category(const QString &name, const QString &level, int parent)
    {
        SqlConnection c = db.data();
        // The next key of the table becomes the new row's id.
        const int id = int(NextTableKey(c, QStringLiteral("aa_chargeitemtype")));
        c.exec(QStringLiteral("insert into aa_chargeitemtype(chargeitemtypeid,name,namecode,parentid,tablecode,levelcode) "
                              "values(?,?,'',?,?,?)"),
               {id, name, parent, level, level});
        return id;
    }
    int named(const QString &table, const QString &key, const QString &name)
    {
        SqlConnection c = db.data();
        const int id = int(NextTableKey(c, table));
        c.exec(QStringLiteral("insert into %1(%2,name,namecode,useflag) values(?,?,'',0)").arg(table, key), {id, name});
        return id;
    }
    int item(const QString &code, const QString &name, int type, int useflag = 0, const QString &remark = {})
    {
        SqlConnection c = db.data();
        const int id = int(NextTableKey(c, QStringLiteral("aa_chargeitem")));
        c.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeitemtypeid,"
                              "chargeflag,cycleflag,calcformulaid,stepid,gtflag,gtrate,dfrate,remark,useflag,startdate,"
                              "updatetime,updateop) values(?,?,?,'',2.5,?,0,1,?,0,0,1,1,?,?,'2026-01-01',"
                              "'2026-01-01 08:00:00','李四')"),
               {id, code, name, type, formulas.value(0), remark, useflag});
        return id;
    }
    QVariant value(const QString &column, int id)
    {
        // The column name is spliced into the SQL text; tests compare the result with QVariant()
        // when a value or row should be missing.
        return db.data().scalar(QStringLiteral("select %1 from aa_chargeitem where chargeitemid=?").arg(column), {id});
    }
    QVariant valueByName(const QString &column, const QString &name)
    {
        // Names are not unique in the table, so tests look up only names they made unique.
        return db.data().scalar(QStringLiteral("select %1 from aa_chargeitem where name=?").arg(column), {name});
    }
    qlonglong items() { return db.data().scalar(QStringLiteral("select count(*) from aa_chargeitem")).toLongLong(); }
    static void screenshot(QWidget *w, const QString &name)
    {
        // The directory is created first, since saving an image into a missing directory fails.
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + name);
    }

    FixtureDb db;
    // Answers Yes to every message box and keeps its text, which tests read through texts() or
    // run().
    MessageBoxAnswerer boxes{MessageBoxAnswerer::Answer::Yes};
    // Category ids, filled in by SetUp.
    int wy = 0, zz = 0, gc = 0, sd = 0;
    QList<int> formulas, plans;
};
