// Level codes and the writes of category nodes on a fresh database.
#include "charging/categories.h"
#include "core/auth/operator.h"
#include "testsupport/fixturedb.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A null next marks the case where NextLevelCode is expected to return no value, meaning the
// parent is full.
struct LevelCase {
    const char *parent;
    const char *greatest;
    const char *next; // nullptr: overflow
};

class NextLevelCodeTable : public ::testing::TestWithParam<LevelCase> {};

// The parent code is the prefix. The greatest child's last two characters are counted up in base
// 36 (0-9, then a-z), and an empty greatest starts at 01: "0z" gives "10", "9z" gives "a0".
TEST_P(NextLevelCodeTable, CountsTheLastGroupInBase36)
{
    const LevelCase c = GetParam();
    const std::optional<QString> next = NextLevelCode(QString::fromLatin1(c.parent), QString::fromLatin1(c.greatest));
    if (c.next)
        EXPECT_EQ(next.value_or(QStringLiteral("<overflow>")), QString::fromLatin1(c.next)) << c.parent << " " << c.greatest;
    else
        EXPECT_FALSE(next.has_value()) << c.greatest;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NextLevelCodeTable,
    ::testing::Values(LevelCase{"", "", "01"},           // the first node of an empty table
                      LevelCase{"03", "", "0301"},       // the first child of 03
                      LevelCase{"", "01", "02"}, LevelCase{"03", "0309", "030a"}, LevelCase{"03", "030z", "0310"},
                      LevelCase{"", "zy", "zz"}, LevelCase{"", "0z", "10"}, LevelCase{"", "9z", "a0"},
                      LevelCase{"0102", "01020y", "01020z"},
                      LevelCase{"03", "030Z", "0310"},   // read without regard to case
                      LevelCase{"", "zz", nullptr},      // the parent is full
                      LevelCase{"03", "03zz", nullptr}));

// A character outside the alphabet ("0-") or a one-character code ("1") is expected to throw
// invalid_argument.
TEST(NextLevelCode, RefusesCharactersOutsideTheAlphabet)
{
    EXPECT_THROW(NextLevelCode(QString(), QStringLiteral("0-")), std::invalid_argument);
    EXPECT_THROW(NextLevelCode(QString(), QStringLiteral("1")), std::invalid_argument);
}

// Each test runs on a fresh FixtureDb and works on the charge item type table. add takes a name, a
// parent id (-1 for top level) and an optional typed code, and returns the error text, empty on
// success.
class CategoryNodes : public ::testing::Test {
protected:
    const QString table = QStringLiteral("aa_chargeitemtype");
    const QString key = QStringLiteral("chargeitemtypeid");

    QString add(const QString &name, int parentId = -1, const QString &code = {})
    {
        return InsertCategoryNode({table, key, name, parentId, code});
    }
    // The row of a name: "levelcode tablecode parentid namecode".
    QString row(const QString &name)
    {
        SqlConnection c = db.data();
        SqlQuery q = c.query(QStringLiteral("select levelcode,tablecode,parentid,namecode from aa_chargeitemtype where name=?"),
                             {name});
        if (!q.next())
            return QStringLiteral("<none>");
        return QStringLiteral("%1 %2 %3 %4").arg(q.textValue(0), q.textValue(1)).arg(q.intValue(2)).arg(q.textValue(3));
    }
    int idOf(const QString &name)
    {
        return int(db.data().scalar(QStringLiteral("select chargeitemtypeid from aa_chargeitemtype where name=?"), {name}).toLongLong());
    }
    qlonglong count()
    {
        return db.data().scalar(QStringLiteral("select count(*) from aa_chargeitemtype")).toLongLong();
    }

    FixtureDb db;
};

TEST_F(CategoryNodes, CodesFollowTheSiblingsAndAreNotReused)
{
    ASSERT_EQ(add(QStringLiteral("物业费")), QString());
    // A top-level node without a typed code gets levelcode 01, the same text as its tablecode,
    // parent -1, and a namecode of the name's pinyin initials (WYF).
    EXPECT_EQ(row(QStringLiteral("物业费")), QStringLiteral("01 01 -1 WYF"));
    const int top = idOf(QStringLiteral("物业费"));
    for (const char16_t *name : {u"住宅", u"商铺", u"车位"})
        ASSERT_EQ(add(QString::fromUtf16(name), top), QString());
    EXPECT_EQ(row(QStringLiteral("车位")), QStringLiteral("0103 0103 %1 CW").arg(top));

    // a gap in the middle is not filled; the greatest child is reissued
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype where levelcode='0102'"));
    // With 0101 and 0103 left, the next child is 0104, past the greatest, and the freed 0102 is
    // not reused. Once 0104 is deleted, 0103 is the greatest again, so 0104 is issued a second
    // time.
    ASSERT_EQ(add(QStringLiteral("仓库"), top), QString());
    EXPECT_EQ(row(QStringLiteral("仓库")).left(4), QStringLiteral("0104"));
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype where levelcode='0104'"));
    ASSERT_EQ(add(QStringLiteral("会所"), top), QString());
    EXPECT_EQ(row(QStringLiteral("会所")).left(4), QStringLiteral("0104"));

    // the second top-level node, and a grandchild
    ASSERT_EQ(add(QStringLiteral("水电")), QString());
    EXPECT_EQ(row(QStringLiteral("水电")).left(2), QStringLiteral("02"));
    // A grandchild under 住宅 (0101) adds one more group to its parent's code, giving 010101.
    ASSERT_EQ(add(QStringLiteral("一楼"), idOf(QStringLiteral("住宅"))), QString());
    EXPECT_EQ(row(QStringLiteral("一楼")).left(6), QStringLiteral("010101"));
}

TEST_F(CategoryNodes, AFullParentTakesNoChildAndNothingIsWritten)
{
    ASSERT_EQ(add(QStringLiteral("甲")), QString());
    const int parent = idOf(QStringLiteral("甲"));
    // A sibling with code 01zz is inserted directly, so no next code exists. The add must fail
    // with the overflow text and leave the row count unchanged.
    db.data().exec(QStringLiteral("insert into aa_chargeitemtype(chargeitemtypeid,name,parentid,tablecode,levelcode) "
                                  "values(900,'满',?,'x','01zz')"),
                   {parent});
    const qlonglong before = count();
    EXPECT_EQ(add(QStringLiteral("乙"), parent), kCategoryNodeOverflowText);
    EXPECT_EQ(count(), before);
}

TEST_F(CategoryNodes, TypedCodesAreKeptAndCheckedEmptyOnesAreNot)
{
    // A typed code is kept as the tablecode, quote included, while the levelcode is still counted
    // (01). Duplicates are compared without case, so a'01 is refused.
    ASSERT_EQ(add(QStringLiteral("甲"), -1, QStringLiteral("A'01")), QString());
    EXPECT_EQ(row(QStringLiteral("甲")), QStringLiteral("01 A'01 -1 J"));
    EXPECT_EQ(add(QStringLiteral("乙"), -1, QStringLiteral("a'01")), kCategoryCodeInUseText); // NOCASE
    // an empty code is no duplicate of anything, not even of a node whose
    // code once was a fixed sentinel
    db.data().exec(QStringLiteral("update aa_chargeitemtype set tablecode='dvtop2021'"));
    EXPECT_EQ(add(QStringLiteral("丙")), QString());
    EXPECT_EQ(add(QStringLiteral("丁")), QString());
    EXPECT_EQ(row(QStringLiteral("丁")).left(5), QStringLiteral("03 03"));
}

TEST_F(CategoryNodes, AParentDeletedMeanwhileIsReported)
{
    ASSERT_EQ(add(QStringLiteral("甲")), QString());
    const int parent = idOf(QStringLiteral("甲"));
    // The parent row is deleted after its id was read, so the add must report the parent as gone
    // and write nothing.
    db.data().exec(QStringLiteral("delete from aa_chargeitemtype"));
    EXPECT_EQ(add(QStringLiteral("乙"), parent), kCategoryParentGoneText);
    EXPECT_EQ(count(), 0);
}

TEST_F(CategoryNodes, ChangesWriteOnlyWhatChanged)
{
    ASSERT_EQ(add(QStringLiteral("甲"), -1, QStringLiteral("A1")), QString());
    ASSERT_EQ(add(QStringLiteral("乙"), -1, QStringLiteral("B1")), QString());
    const int id = idOf(QStringLiteral("甲"));
    // a namecode edited by hand shows whether the name was written
    db.data().exec(QStringLiteral("update aa_chargeitemtype set namecode='KEEP'"));
    // The fields are table, key, id, new name, new code, old name, old code. Only the code changes
    // here, so namecode must stay at KEEP.
    CategoryNodeChange c{table, key, id, QStringLiteral("甲"), QStringLiteral("A2"), QStringLiteral("甲"), QStringLiteral("A1")};
    EXPECT_FALSE(IsUnchanged(c));
    EXPECT_EQ(UpdateCategoryNode(c), QString());
    EXPECT_EQ(row(QStringLiteral("甲")), QStringLiteral("01 A2 -1 KEEP"));

    // A rename rewrites namecode from the new name (JY), which shows the name was written.
    c = {table, key, id, QStringLiteral("甲乙"), QStringLiteral("A2"), QStringLiteral("甲"), QStringLiteral("A2")};
    EXPECT_EQ(UpdateCategoryNode(c), QString());
    EXPECT_EQ(row(QStringLiteral("甲乙")), QStringLiteral("01 A2 -1 JY"));

    // another node's code; the node's own code in other letters
    c = {table, key, id, QStringLiteral("甲乙"), QStringLiteral("B1"), QStringLiteral("甲乙"), QStringLiteral("A2")};
    // B1 belongs to the other node and is refused. a2 differs from the node's own A2 only in case,
    // so it is accepted and stored as typed.
    EXPECT_EQ(UpdateCategoryNode(c), QStringLiteral("保存失败！该资料已存在！"));
    c.code = QStringLiteral("a2");
    EXPECT_EQ(UpdateCategoryNode(c), QString());
    EXPECT_EQ(row(QStringLiteral("甲乙")).section(u' ', 1, 1), QStringLiteral("a2"));

    db.data().exec(QStringLiteral("delete from aa_chargeitemtype where chargeitemtypeid=?"), {id});
    // The node is gone, so an update is expected to report it missing.
    c = {table, key, id, QStringLiteral("丙"), QStringLiteral("C"), QStringLiteral("甲乙"), QStringLiteral("a2")};
    EXPECT_EQ(UpdateCategoryNode(c), QStringLiteral("保存失败！该资料不存在！"));
}

// Two operators adding under one parent at once (a second instance with
// MoreSoft): every node gets a code of its own.
TEST_F(CategoryNodes, AddersRacingUnderOneParentGetDistinctCodes)
{
    ASSERT_EQ(add(QStringLiteral("根")), QString());
    const int parent = idOf(QStringLiteral("根"));
    constexpr int kThreads = 4, kEach = 8;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Threads spin until all have started, so their adds overlap. Each adds kEach children and
        // counts any non-empty answer as a failure.
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kEach; ++i)
                if (!add(QStringLiteral("子%1-%2").arg(t).arg(i), parent).isEmpty())
                    ++failures;
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    SqlConnection c = db.data();
    SqlQuery q = c.query(QStringLiteral("select levelcode from aa_chargeitemtype where parentid=?"), {parent});
    QSet<QString> codes;
    int rows = 0;
    while (q.next()) {
        codes.insert(q.textValue(0));
        ++rows;
    }
    // 32 rows with 32 distinct codes. The 32nd child is 32 in base 36, written in two places as
    // "0w", so 010w must be among them.
    EXPECT_EQ(rows, kThreads * kEach);
    EXPECT_EQ(codes.size(), kThreads * kEach);
    EXPECT_TRUE(codes.contains(QStringLiteral("01%1").arg(kThreads * kEach, 2, 36, QChar(u'0'))));
}

TEST(CategoryRights, RefusalsNameTheModuleAndTheAction)
{
    // With an empty operator, editing house types is refused. The refusal text names the module
    // (房间分类) and the action (删除).
    PublishOperator({});
    EXPECT_FALSE(MayChangeCategories(QStringLiteral("aa_housetype"), CategoryAction::Edit));
    EXPECT_TRUE(MayChangeCategories(QStringLiteral("aa_department"), CategoryAction::Edit)); // no rights of its own
    EXPECT_EQ(CategoryRefusalText(QStringLiteral("aa_housetype"), CategoryAction::Delete),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->房间分类中添加【删除】权限！"));
    OperatorInfo op;
    // The expectations show that this rights text allows adding charge item types and editing
    // house types, but not editing charge item types.
    op.rights = QStringLiteral("0100503-0100704");
    PublishOperator(op);
    EXPECT_TRUE(MayChangeCategories(QStringLiteral("aa_chargeitemtype"), CategoryAction::Add));
    EXPECT_FALSE(MayChangeCategories(QStringLiteral("aa_chargeitemtype"), CategoryAction::Edit));
    EXPECT_TRUE(MayChangeCategories(QStringLiteral("aa_housetype"), CategoryAction::Edit));
    // Resets the operator and the logged-in flag so later tests start logged out.
    PublishOperator({});
    gLoggedIn = false;
}

} // namespace
