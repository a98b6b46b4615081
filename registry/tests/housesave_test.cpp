// The change set of a house save, without a window: the columns of a new
// house, the changed columns of an existing one, the duplicate check and the
// charge-item rows.
#include "registry/housesave.h"

#include <gtest/gtest.h>

namespace {

// Builds the six columns of a house form as (name, value shown, value loaded). Only name and
// birthday vary from case to case; the other four pair values of different types, or empty text,
// which the build must treat as unchanged on update and must sort into kept or dropped on insert.
QList<HouseColumn> Columns(const QVariant &name, const QVariant &loadedName, const QVariant &birthday,
                           const QVariant &loadedBirthday)
{
    return {{QStringLiteral("name"), name, loadedName},
            {QStringLiteral("phone"), QStringLiteral(""), QStringLiteral("")},
            {QStringLiteral("housetypeid"), 0, qlonglong(0)},
            {QStringLiteral("birthday"), birthday, loadedBirthday},
            {QStringLiteral("marea"), 12.5, 12.5},
            {QStringLiteral("useflag"), 0, false}};
}

// A fixed clock, so the stamps can be compared as text: its date alone for startdate, and the full
// date and time for updatetime.
const QDateTime kNow(QDate(2024, 3, 4), QTime(5, 6, 7));

} // namespace

TEST(HouseChangeSet, NewHouseLeavesOutEmptyValuesAndAddsTheStamps)
{
    HouseSaveInput in;
    in.columns = Columns(QStringLiteral("O'Neil"), QVariant(), QVariant(), QVariant());
    in.code = QString();
    in.now = kNow;
    const ChangeSet cs = BuildHouseChangeSet(in, QStringLiteral("王会计"));
    EXPECT_EQ(cs.kind, ChangeSetKind::MasterData);
    EXPECT_EQ(cs.billFlag, BillFlag::House);
    EXPECT_EQ(cs.write, MasterWrite::Insert);
    EXPECT_EQ(cs.scheme, 1);
    EXPECT_EQ(cs.key, 0);
    // Empty phone text and the null birthday are dropped, while the zero category and the zero use
    // flag stay; the three stamps follow the form's columns in this order.
    EXPECT_EQ(cs.columns, (QStringList{"name", "housetypeid", "marea", "useflag", "startdate", "updatetime", "updateop"}));
    EXPECT_EQ(cs.values[0].toString(), QStringLiteral("O'Neil"));
    EXPECT_EQ(cs.values[4].toString(), QStringLiteral("2024-03-04"));
    EXPECT_EQ(cs.values[5].toString(), QStringLiteral("2024-03-04 05:06:07"));
    EXPECT_EQ(cs.values[6].toString(), QStringLiteral("王会计"));
    ASSERT_EQ(cs.duplicateCheck.size(), 1);
    EXPECT_EQ(cs.duplicateCheck[0].first, QStringLiteral("tablecode"));
    // A new house is checked for a duplicate number even when its code is empty, and the check
    // carries that empty code.
    EXPECT_EQ(cs.duplicateCheck[0].second.toString(), QString());
    ASSERT_EQ(cs.details.size(), 1);
    EXPECT_EQ(cs.details[0].table, QStringLiteral("aa_housechargeitem"));
}

TEST(HouseChangeSet, ExistingHouseSendsItsChangedColumnsAndChecksOnlyAChangedNumber)
{
    struct Case {
        const char *what;
        QVariant name, birthday;
        QString code;
        QStringList columns;
        bool checksNumber;
    };
    const QString stored = QStringLiteral("1-101");
    // The loaded birthday is a date while the shown one is text in the same form, and the first
    // case expects the two to count as equal. In the last case the code differs from the stored
    // one by a single character.
    const Case cases[] = {
        {"nothing changed", QStringLiteral("张三"), QStringLiteral("1980-05-06"), stored, {"updatetime", "updateop"}, false},
        {"name", QStringLiteral("张三丰"), QStringLiteral("1980-05-06"), stored, {"name", "updatetime", "updateop"}, false},
        {"birthday emptied", QStringLiteral("张三"), QVariant(), stored, {"birthday", "updatetime", "updateop"}, false},
        {"number", QStringLiteral("张三"), QStringLiteral("1980-05-06"), QStringLiteral("1-1O1"),
         {"tablecode", "updatetime", "updateop"}, true},
    };
    for (const Case &c : cases) {
        HouseSaveInput in;
        in.insert = false;
        in.houseId = 7;
        in.columns = Columns(c.name, QStringLiteral("张三"), c.birthday, QDate(1980, 5, 6));
        in.code = c.code;
        in.loadedCode = stored;
        in.now = kNow;
        const ChangeSet cs = BuildHouseChangeSet(in, QStringLiteral("王会计"));
        EXPECT_EQ(cs.write, MasterWrite::Update) << c.what;
        EXPECT_EQ(cs.key, 7) << c.what;
        EXPECT_EQ(cs.columns, c.columns) << c.what;
        // Only a changed number triggers a duplicate check; an unchanged code gives none, even
        // when other columns changed.
        EXPECT_EQ(cs.duplicateCheck.size(), c.checksNumber ? 1 : 0) << c.what;
        // When the birthday is emptied it is the first changed column, and its value goes out as
        // null rather than as empty text.
        if (QString::fromLatin1(c.what) == QLatin1String("birthday emptied")) {
            EXPECT_TRUE(cs.values[0].isNull());
        }
    }
}
