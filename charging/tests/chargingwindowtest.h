#pragma once
// The fixture of the charging window tests: a fresh database, every message
// recorded, the operator 张三 with the rights a test gives, and an audit of
// the columns an update names.
#include "core/auth/operator.h"
#include "core/db/sqlconnection.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QStringList>
#include <gtest/gtest.h>

class ChargingWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        PublishOperator({});
        gLoggedIn = false;
    }
    static void logIn(const QString &rights) { PublishTestOperator(2, QStringLiteral("张三"), false, rights); }

    // Every later update of `table` adds one audit row per column its set
    // list names (a trigger per column).
    void auditUpdates(const QString &table, const QStringList &columns)
    {
        SqlConnection c = db.data();
        c.exec("create table if not exists audit(what text)");
        for (const QString &column : columns)
            c.exec(QStringLiteral("create trigger audit_%1_%2 after update of %2 on %1 "
                                  "begin insert into audit values('%2'); end")
                       .arg(table, column));
    }
    // The audited columns since the last call, in the order written.
    QStringList audit()
    {
        QStringList out;
        SqlConnection c = db.data();
        SqlQuery q = c.query("select what from audit order by rowid");
        while (q.next())
            out << q.textValue(0);
        c.exec("delete from audit");
        return out;
    }

    FixtureDb db;
    MessageBoxAnswerer boxes;
};
