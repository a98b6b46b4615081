/*
 * Tests the owner import end to end against a fixture database. A sheet's columns are matched to
 * OwnerImportMapping by label, and OwnerRowImporter runs the rows through ImportRows. Each test
 * then checks the per-row result lines and the aa_house rows written. The fixture publishes
 * operator 1 and seeds one house type, 7 (住宅), so category cells can resolve. Its helpers read one
 * house back or count all houses. Every database call opens its own connection from db_.
 */
#include "registry/ownerimport.h"

#include "core/db/records.h"
#include "core/util/datetext.h"
#include "testsupport/fixturedb.h"
#include "importtext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A sheet as the reader gives it and the mapping the wizard would make of it.
struct OwnerImportRun {
    // One result line per row in the order ImportRows reports them, built by
    // OwnerImportResultLine.
    QStringList lines;
    int processed = 0;

    void run(const WorkbookTable &sheet)
    {
        // For each mapping row, in mapping order, the index of the matching sheet column, or -1
        // when none matches; the importer takes these positionally with the field names.
        QList<int> sources;
        for (const ImportMappingRow &row : OwnerImportMapping())
            sources << MatchImportColumn(row.label, sheet.columns);
        // Operator 1 named 管理员 matches SetUp's PublishTestOperator, and the tests expect it stored
        // in updateop.
        OwnerRowImporter importer(OwnerImportFieldNames(), sources, {1, Q("管理员"), QString(), {}});
        int steps = 0;
        processed = ImportRows(
            sheet, importer,
            [this](bool failed, int row, const QString &m) { lines << OwnerImportResultLine(failed, row, m); },
            [&steps] {
                ++steps;
                return true;
            });
        EXPECT_EQ(steps, processed);
    }
};

class OwnerImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        PublishTestOperator(1, Q("管理员"), true);
        SqlConnection conn = db_.data();
        // House type 7 is the only category, so 住宅 resolves to housetypeid 7 while 别墅 is refused
        // as not existing.
        conn.exec(QStringLiteral("insert into aa_housetype(housetypeid,name,levelcode) values(7,?,'0001')"), {Q("住宅")});
    }
    // Reads the first aa_house row matching `where`, with the values in the order of `columns`. It
    // returns an empty list when no row matches. `columns` and `where` are spliced in as text;
    // only `params` are bound.
    QVariantList house(const QString &where, const QList<QVariant> &params, const QString &columns)
    {
        SqlConnection conn = db_.data();
        SqlQuery q = conn.query(QStringLiteral("select %1 from aa_house where %2").arg(columns, where), params);
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                out << q.value(i);
        return out;
    }
    int houseCount()
    {
        SqlConnection conn = db_.data();
        return conn.scalar(QStringLiteral("select count(*) from aa_house")).toInt();
    }
    FixtureDb db_;
};

// Result lines count the header as row 1, so the fourth data row reports 行(5). a-101 fails as a
// duplicate of the trimmed A-101, so number comparison ignores case. The unmapped 无关列 column is
// ignored.
TEST_F(OwnerImport, RowsBecomeHousesWithTheirCoercions)
{
    WorkbookTable sheet;
    sheet.columns = {Q("门牌号"), Q("*业主姓名"), Q("类别"), Q("面积"), Q("单元"), Q("楼层"), Q("入住日期"),
                     Q("出生日期"), Q("性别"), Q("物业状态"), Q("无关列")};
    sheet.rows = {
        {Q(" A-101 "), Q("O'Neil"), Q("住宅"), Q("89.5"), Q("2"), Q("3"), Q("2024-03-05"), Q("1980年1月2日"), Q("男"),
         Q("自住"), Q("x")},
        {QString(), QString(), QString(), QString(), QString(), QString(), Q("2024/3/5 08:30:00"), QString(),
         Q("?"), Q("随便"), QString()},
        {QString(), Q("张三"), QString(), QString(), QString(), Q("1e1"), QString(), Q("2001.2.3"), QString(), QString(),
         QString()},
        {Q("a-101"), Q("李四"), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
         QString()},
    };
    OwnerImportRun run;
    run.run(sheet);
    EXPECT_EQ(run.processed, 4);
    EXPECT_EQ(run.lines, QStringList({Q("导入成功！行(2)"), Q("导入成功！行(3)"), Q("导入成功！行(4)"),
                                      Q("导入失败！行(5)门牌号重复！")}));
    EXPECT_EQ(houseCount(), 3);

    const QString cols = QStringLiteral(
        "name,namecode,housetypeid,marea,units,floors,enterdate,birthday,sex,housestatus_name,updateop,startdate,useflag");
    // The quote in O'Neil round-trips. 1980年1月2日 is stored as 1980-01-02, and 单元/楼层 come back as
    // doubles.
    EXPECT_EQ(house(QStringLiteral("tablecode=?"), {Q("A-101")}, cols),
              QVariantList({Q("O'Neil"), MakeNameCode(Q("O'Neil")), 7, 89.5, 2.0, 3.0, Q("2024-03-05"),
                            Q("1980-01-02"), Q("男"), Q("自住"), Q("管理员"), TodayText(), 0}));

    // Two rows without a number got two different generated numbers.
    SqlConnection conn = db_.data();
    // Ordering by houseid puts the third sheet row's generated number first and the fourth's
    // second.
    SqlQuery q = conn.query(QStringLiteral("select tablecode from aa_house where tablecode<>'A-101' order by houseid"));
    QStringList generated;
    while (q.next())
        generated << q.textValue(0);
    ASSERT_EQ(generated.size(), 2);
    EXPECT_FALSE(generated[0].isEmpty());
    EXPECT_NE(generated[0], generated[1]);

    // Mapped empty name stores '' and an empty name code; an empty category
    // 0; an empty area 0; empty 单元/楼层 1; an empty date leaves the column out.
    EXPECT_EQ(house(QStringLiteral("tablecode=?"), {generated[0]}, cols),
              QVariantList({QString(), QString(), 0, 0.0, 1.0, 1.0, Q("2024-03-05"), QVariant(), Q("?"), Q("随便"),
                            Q("管理员"), TodayText(), 0}));
    // Here 楼层 "1e1" is read as 10, "2001.2.3" becomes 2001-02-03, and the empty 入住日期 stays null.
    const QVariantList third = house(QStringLiteral("tablecode=?"), {generated[1]}, QStringLiteral("units,floors,birthday,enterdate"));
    EXPECT_EQ(third, QVariantList({1.0, 10.0, Q("2001-02-03"), QVariant()}));
}

// Within one run the second 1-1 is refused. A second run refuses both rows because the first run's
// 1-1 is already stored, leaving one house.
TEST_F(OwnerImport, SameNumberTwiceAndASecondRunFailAsDuplicates)
{
    WorkbookTable sheet;
    sheet.columns = {Q("*门牌号"), Q("业主姓名")};
    sheet.rows = {{Q("1-1"), Q("甲")}, {Q("1-1"), Q("乙")}};
    OwnerImportRun first;
    first.run(sheet);
    EXPECT_EQ(first.lines, QStringList({Q("导入成功！行(2)"), Q("导入失败！行(3)门牌号重复！")}));
    OwnerImportRun second;
    second.run(sheet);
    EXPECT_EQ(second.lines, QStringList({Q("导入失败！行(2)门牌号重复！"), Q("导入失败！行(3)门牌号重复！")}));
    EXPECT_EQ(houseCount(), 1);
}

// A cell that is not empty and cannot be read refuses its row, naming the
// row, the column and the value as the receipt import does; nothing of the
// row is written, the rows around it are imported.
TEST_F(OwnerImport, CellsThatCannotBeReadRefuseTheirRowNamingRowColumnAndValue)
{
    WorkbookTable sheet;
    sheet.columns = {Q("*门牌号"), Q("*业主姓名"), Q("类别"), Q("面积"), Q("单元"), Q("楼层"), Q("入住日期"), Q("合同截止")};
    const QString empty;
    sheet.rows = {
        {Q("R-1"), Q("甲"), Q("别墅"), Q("89"), empty, empty, empty, empty},
        {Q("R-2"), Q("乙"), Q("住宅"), Q("abc"), empty, empty, empty, empty},
        {Q("R-3"), Q("丙"), empty, empty, Q("x"), empty, empty, empty},
        {Q("R-4"), Q("丁"), empty, empty, empty, Q("十二"), empty, empty},
        {Q("R-5"), Q("戊"), empty, empty, empty, empty, Q("2024-13-45"), empty},
        {Q("R-6"), Q("己"), empty, Q("inf"), empty, empty, empty, empty},
        {Q("R-7"), Q("庚"), empty, empty, empty, empty, empty, Q("不是日期\n\u202e") + QString(40, u'长')},
        {Q("R-8"), Q("辛"), Q("住宅"), Q("120.5"), Q("2"), Q("3"), Q("2024-03-05"), Q("2030/1/2")},
        {empty, Q("壬"), Q("别墅"), empty, empty, empty, empty, empty},
    };
    OwnerImportRun run;
    run.run(sheet);
    // Each message repeats the sheet row as 第(n)行. The last row has no number yet is still refused
    // for its category. In the 合同截止 value, the newline and U+202E are shown escaped, and the long
    // value is cut with an ellipsis.
    EXPECT_EQ(run.lines, QStringList({Q("导入失败！行(2)第(2)行类别“别墅”不存在！"),
                                      Q("导入失败！行(3)第(3)行面积“abc”不是有效的数字！"),
                                      Q("导入失败！行(4)第(4)行单元“x”不是有效的数字！"),
                                      Q("导入失败！行(5)第(5)行楼层“十二”不是有效的数字！"),
                                      Q("导入失败！行(6)第(6)行入住日期“2024-13-45”不是有效的日期！"),
                                      Q("导入失败！行(7)第(7)行面积“inf”不是有效的数字！"),
                                      Q("导入失败！行(8)第(8)行合同截止“不是日期\\n\\u202e") + QString(26, u'长')
                                          + Q("…”不是有效的日期！"),
                                      Q("导入成功！行(9)"),
                                      Q("导入失败！行(10)第(10)行类别“别墅”不存在！")}));
    EXPECT_EQ(houseCount(), 1);
    EXPECT_EQ(house(QStringLiteral("tablecode=?"), {Q("R-8")}, QStringLiteral("housetypeid,marea,units,floors,enterdate,htenddate")),
              QVariantList({7, 120.5, 2.0, 3.0, Q("2024-03-05"), Q("2030-01-02")}));
}

// A sheet with columns but no rows processes nothing, reports nothing and writes no house.
TEST_F(OwnerImport, AHeaderOnlySheetWritesNothing)
{
    WorkbookTable sheet;
    sheet.columns = {Q("门牌号"), Q("业主姓名")};
    OwnerImportRun run;
    run.run(sheet);
    EXPECT_EQ(run.processed, 0);
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_EQ(houseCount(), 0);
}

// The star may be on either label. Header "面积 " keeps its space and matches nothing. The duplicate
// 类别 resolves to its first index, 3. Mapping and field names both have 22 entries.
TEST(OwnerImportMapping, MatchesLabelsWithOrWithoutTheStar)
{
    const QStringList file = {Q("业主姓名"), Q("*门牌号"), Q("面积 "), Q("类别"), Q("类别")};
    EXPECT_EQ(MatchImportColumn(Q("*门牌号"), file), 1);
    EXPECT_EQ(MatchImportColumn(Q("*业主姓名"), file), 0);
    EXPECT_EQ(MatchImportColumn(Q("类别"), file), 3);
    EXPECT_EQ(MatchImportColumn(Q("面积"), file), -1);
    EXPECT_EQ(MatchImportColumn(Q("联系电话"), file), -1);
    EXPECT_EQ(OwnerImportMapping().size(), 22);
    EXPECT_EQ(OwnerImportFieldNames().size(), 22);
}

} // namespace
