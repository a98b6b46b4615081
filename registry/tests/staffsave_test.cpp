// The change set of the staff save and the staff list's filter, without a
// database.
#include "core/db/memtable.h"
#include "registry/rightsgrid.h"
#include "registry/stafflistfilter.h"
#include "registry/staffsave.h"

#include <gtest/gtest.h>

namespace {

QStringList Columns(const ChangeSet &cs)
{
    return cs.columns;
}

// An absent column gives Undefined, so tests can tell a column not sent apart from one sent as
// null.
QJsonValue ValueOf(const ChangeSet &cs, const char *column)
{
    const qsizetype i = cs.columns.indexOf(QString::fromLatin1(column));
    return i < 0 ? QJsonValue(QJsonValue::Undefined) : ChangeSetJson(cs.values.at(i));
}

// An update request loads staff 7 with code YG007 and loaded values equal to the current ones, so
// nothing differs until a test changes it. An insert has no key, code or loaded values.
StaffSaveRequest Request(bool update)
{
    StaffSaveRequest r;
    r.update = update;
    r.staffId = update ? 7 : 0;
    r.code = update ? QStringLiteral("YG007") : QString();
    r.loadedCode = r.code;
    const auto loaded = [update](const QVariant &v) { return update ? v : QVariant(); };
    // Tests change fields by index: 0 name, 1 phone, 2 remark, 3 birthday, 4 entrydate, 5 useflag,
    // 6 loginflag.
    r.fields = {
        {QStringLiteral("name"), StaffField::Text, QStringLiteral("王五"), loaded(QStringLiteral("王五"))},
        {QStringLiteral("phone"), StaffField::Text, QString(), loaded(QVariant())},
        {QStringLiteral("remark"), StaffField::Text, QStringLiteral("it's"), loaded(QStringLiteral("it's"))},
        {QStringLiteral("birthday"), StaffField::Date, QStringLiteral("1990-05-06"), loaded(QStringLiteral("1990-05-06"))},
        {QStringLiteral("entrydate"), StaffField::Date, QVariant(), loaded(QString())},
        {QStringLiteral("useflag"), StaffField::Flag, 0, loaded(false)},
        {QStringLiteral("loginflag"), StaffField::Flag, 1, loaded(true)},
    };
    r.administratorFlag = true;
    // For an edit the administrator flag was already set, so it counts as changed only once a test
    // clears it.
    r.loadedAdministratorFlag = update;
    r.mayChangeRights = true;
    r.operatorName = QStringLiteral("管理员");
    // A fixed time makes startdate and updatetime known values.
    r.now = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7));
    return r;
}

MemTable PendingRights()
{
    MemTable t;
    t.open({MemField{QStringLiteral("authoritydetailid"), FieldKind::Integer},
            MemField{QStringLiteral("staffid"), FieldKind::Integer}, MemField{QStringLiteral("tablecode"), FieldKind::Text}});
    // Cached updates keep the applied marks as pending rows, and the change set turns them into
    // detail inserts.
    t.setCachedUpdates(true);
    RightsMarks m;
    // One mark applied gives one pending insert, which the first test checks.
    m.set(4, 2, true);
    m.ApplyRightChanges(t);
    return t;
}

TEST(StaffSave, ANewEmployeeSendsItsFilledColumnsEveryFlagAndTheStamps)
{
    const MemTable rights = PendingRights();
    const ChangeSet cs = BuildStaffChangeSet(Request(false), &rights);
    EXPECT_EQ(cs.kind, ChangeSetKind::MasterData);
    EXPECT_EQ(cs.billFlag, BillFlag::Staff);
    EXPECT_EQ(cs.write, MasterWrite::Insert);
    EXPECT_EQ(cs.table, QStringLiteral("aa_staff"));
    EXPECT_EQ(cs.keyColumn, QStringLiteral("staffid"));
    EXPECT_EQ(cs.scheme, 3);
    EXPECT_EQ(cs.code, QString());
    // phone is empty and entrydate null, so both are left out. Both flags are sent although
    // useflag is 0, and gly_flag, startdate and the stamps follow in that order.
    EXPECT_EQ(Columns(cs), (QStringList{"name", "remark", "birthday", "useflag", "loginflag", "gly_flag", "startdate",
                                        "updatetime", "updateop"}));
    EXPECT_EQ(ValueOf(cs, "gly_flag").toInt(), 1);
    EXPECT_EQ(ValueOf(cs, "startdate").toString(), QStringLiteral("2025-03-04"));
    EXPECT_EQ(ValueOf(cs, "updatetime").toString(), QStringLiteral("2025-03-04 05:06:07"));
    // an empty number is tested too
    ASSERT_EQ(cs.duplicateCheck.size(), 1);
    EXPECT_EQ(cs.duplicateCheck.first().first, QStringLiteral("tablecode"));
    EXPECT_EQ(cs.duplicateCheck.first().second.toString(), QString());
    ASSERT_EQ(cs.details.size(), 1);
    EXPECT_EQ(cs.details.first().table, QStringLiteral("xt_authoritydetail"));
    ASSERT_EQ(cs.details.first().inserts.size(), 1);
    EXPECT_EQ(cs.details.first().inserts.first().columns, QStringList{"tablecode"});
    EXPECT_FALSE(cs.columns.contains(QStringLiteral("loginpwd")));

    StaffSaveRequest clerk = Request(false);
    // Without the right to change rights, gly_flag is sent as 0 and the pending rights are
    // dropped.
    clerk.mayChangeRights = false;
    const ChangeSet limited = BuildStaffChangeSet(clerk, &rights);
    EXPECT_EQ(ValueOf(limited, "gly_flag").toInt(), 0);
    EXPECT_TRUE(limited.details.isEmpty());
}

TEST(StaffSave, AnEditSendsOnlyWhatChanged)
{
    StaffSaveRequest r = Request(true);
    // An unchanged edit sends only the stamps; the code equals loadedCode, so no duplicate check
    // is made.
    const ChangeSet same = BuildStaffChangeSet(r, nullptr);
    EXPECT_EQ(same.write, MasterWrite::Update);
    EXPECT_EQ(same.key, 7);
    EXPECT_EQ(Columns(same), (QStringList{"updatetime", "updateop"}));
    EXPECT_TRUE(same.duplicateCheck.isEmpty());

    // These four changes give phone, birthday as null, useflag 1, tablecode and gly_flag (true to
    // false), in field order before the stamps, and the new code is checked for duplicates.
    r.fields[1].value = QStringLiteral("139");          // phone
    r.fields[3].value = QVariant();                      // birthday emptied
    r.fields[5].value = 1;                               // left
    r.code = QStringLiteral("YG070");
    r.administratorFlag = false;
    const ChangeSet changed = BuildStaffChangeSet(r, nullptr);
    EXPECT_EQ(Columns(changed), (QStringList{"phone", "birthday", "useflag", "tablecode", "gly_flag", "updatetime",
                                             "updateop"}));
    EXPECT_TRUE(ValueOf(changed, "birthday").isNull());
    EXPECT_EQ(ValueOf(changed, "useflag").toInt(), 1);
    ASSERT_EQ(changed.duplicateCheck.size(), 1);
    EXPECT_EQ(changed.duplicateCheck.first().second.toString(), QStringLiteral("YG070"));

    // Without the right, the cleared administrator flag is not sent at all, unlike an insert,
    // which gets 0.
    r.mayChangeRights = false; // the administrator flag stays as it was
    EXPECT_FALSE(BuildStaffChangeSet(r, nullptr).columns.contains(QStringLiteral("gly_flag")));
}

TEST(StaffListFilter, EmploymentAndDepartment)
{
    // No employment filter and no department give no condition. The department is a bound
    // parameter, so its quote never reaches the SQL text.
    EXPECT_TRUE(StaffListFilter(Employment::All, {}).isEmpty());
    EXPECT_EQ(StaffListFilter(Employment::InService, {}).sql, QStringLiteral("a.useflag=0"));
    const SqlCondition c = StaffListFilter(Employment::Left, QStringLiteral("工程'部"));
    EXPECT_TRUE(c.sql.startsWith(QStringLiteral("a.useflag=1")));
    EXPECT_TRUE(c.sql.contains(QStringLiteral("a.department_name=?")));
    EXPECT_EQ(c.params, QList<QVariant>{QStringLiteral("工程'部")});
}

} // namespace
