// The column storage behind MemTable: every value comes back as it went in
// (type, null and text included) through loads, edits, deletes, copies and
// swaps, large tables and texts included.
#include "core/db/cellarena.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace {

// The same value: type, validity, null-ness of a text, and value.
::testing::AssertionResult Same(const QVariant &got, const QVariant &want)
{
    if (got.isValid() != want.isValid() || (want.isValid() && got.typeId() != want.typeId()))
        return ::testing::AssertionFailure() << "got " << got.typeName() << " " << got.toString().toStdString()
                                             << ", want " << want.typeName() << " " << want.toString().toStdString();
    if (want.typeId() == QMetaType::QString && got.toString().isNull() != want.toString().isNull())
        return ::testing::AssertionFailure() << "a null text and an empty one differ";
    if (got != want)
        return ::testing::AssertionFailure() << "got " << got.toString().toStdString() << ", want "
                                             << want.toString().toStdString();
    return ::testing::AssertionSuccess();
}

bool IsNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// One column filled from a list of values as a load fills it.
MemTable Column(FieldKind kind, const QList<QVariant> &values)
{
    MemTable t;
    t.open({{"v", kind}});
    for (const QVariant &v : values)
        t.appendLoadedRow(&v);
    t.finishLoad();
    return t;
}

void ExpectColumn(const MemTable &t, int col, const QList<QVariant> &want)
{
    ASSERT_EQ(t.rowCount(), want.size());
    for (int r = 0; r < t.rowCount(); ++r) {
        EXPECT_TRUE(Same(t.cell(r, col), want[r])) << "row " << r;
        EXPECT_EQ(t.cellIsNull(r, col), IsNullValue(want[r])) << "row " << r;
    }
}

// A loaded table of rows i = 1..n (id i, name "n<i>", amt step * i), its
// log kept or not.
MemTable IdNameAmt(int n, double step, bool cached = true)
{
    MemTable t;
    t.open({{"id", FieldKind::Integer}, {"name", FieldKind::Text}, {"amt", FieldKind::Real}});
    for (int i = 1; i <= n; ++i) {
        const QVariant row[] = {qlonglong(i), QString("n%1").arg(i), step * i};
        t.appendLoadedRow(row);
    }
    t.finishLoad();
    t.setCachedUpdates(cached);
    return t;
}

} // namespace

TEST(MemTableStorage, NullsOfEveryTypeStayNullWhereverTheyStand)
{
    struct Case {
        const char *name;
        FieldKind kind;
        QVariant a, b;
    } cases[] = {
        {"qlonglong", FieldKind::Integer, qlonglong(7), qlonglong(-1LL << 40)},
        {"int", FieldKind::Integer, 7, -3},
        {"double", FieldKind::Real, 1.5, -0.0},
        {"bool", FieldKind::Boolean, true, false},
        {"text", FieldKind::Text, QString("甲"), QString("")},
        {"date text", FieldKind::Date, QString("2024-02-29"), QString("2023-01-01")},
        {"bytes", FieldKind::Blob, QByteArray("\0x", 2), QByteArray("y")},
        {"QDate", FieldKind::Date, QDate(2024, 1, 2), QDate(1999, 12, 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // nulls first, in the middle, in runs and at the end; zero and false
        // values are values
        const QList<QVariant> values = {QVariant(), QVariant(), c.a, QVariant(), c.b, c.b, QVariant(), c.a, QVariant()};
        MemTable t = Column(c.kind, values);
        ExpectColumn(t, 0, values);

        // a value becomes null and a null a value, the others stay
        QList<QVariant> want = values;
        t.setRecNo(4);
        t.setFieldValue(0, QVariant());
        t.post();
        want[4] = QVariant();
        t.setRecNo(0);
        t.setFieldValue(0, c.a);
        t.post();
        want[0] = MemTable::coerce(c.kind, c.a);
        ExpectColumn(t, 0, want);
        EXPECT_TRUE(t.fieldIsNull(u"v") == IsNullValue(want[0]));
    }
}

TEST(MemTableStorage, AColumnWithoutNullsTakesOneInTheMiddle)
{
    QList<QVariant> values;
    for (int i = 0; i < 10000; ++i)
        values << qlonglong(i);
    MemTable t = Column(FieldKind::Integer, values);
    t.setRecNo(6000);
    t.setFieldValue(0, QVariant());
    t.post();
    values[6000] = QVariant();
    ExpectColumn(t, 0, values);
}

TEST(MemTableStorage, EditedTextsChangeOnlyTheirCellAndShareEqualTexts)
{
    QList<QVariant> values;
    for (int i = 0; i < 2000; ++i)
        values << (i % 3 == 0 ? QString("已入住") : QString("空置"));
    MemTable t = Column(FieldKind::Text, values);
    ASSERT_TRUE(t.isTextColumn(0));
    EXPECT_EQ(t.textId(0, 0), t.textId(3, 0));
    EXPECT_NE(t.textId(0, 0), t.textId(1, 0));

    t.setRecNo(3);
    t.setFieldValue(0, QString("装修"));
    t.post();
    values[3] = QString("装修");
    ExpectColumn(t, 0, values);
    EXPECT_EQ(t.textId(0, 0), t.textId(6, 0)); // the others still share theirs

    // edited back: the same number as the cells that held it all along
    t.setFieldValue(0, QString("已入住"));
    t.post();
    values[3] = QString("已入住");
    ExpectColumn(t, 0, values);
    EXPECT_EQ(t.textId(3, 0), t.textId(0, 0));
    EXPECT_FALSE(t.locate(u"v", QString("装修")));
    EXPECT_TRUE(t.locate(u"v", QString("空置")));
    EXPECT_EQ(t.recNo(), 1);
}

TEST(MemTableStorage, TextsThatUtf8CannotCarryOrNullTextsComeBackAsTheyWere)
{
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x"); // half a surrogate pair
    const QList<QVariant> values = {QString("a"), QVariant(QString()), lone, QString(""), QString("b")};
    MemTable t = Column(FieldKind::Text, values);
    ExpectColumn(t, 0, values);
    EXPECT_TRUE(t.cell(1, 0).toString().isNull());
    EXPECT_FALSE(t.cell(3, 0).toString().isNull());
}

TEST(MemTableStorage, AColumnWhoseValuesChangeTypeKeepsEachValueAndType)
{
    const QList<QVariant> values = {qlonglong(1), QVariant(), 2, QString("x"), 2.5, true, QDate(2024, 5, 6),
                                    QByteArray("b"), QVariant(), qlonglong(3)};
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        // the column first holds one type for a while, then the rest come
        QList<QVariant> rows;
        for (int i = 0; i < 100; ++i)
            rows << values[start];
        rows << values;
        MemTable t = Column(FieldKind::Text, rows);
        ExpectColumn(t, 0, rows);
        EXPECT_FALSE(t.isTextColumn(0));
    }
}

TEST(MemTableStorage, AnExpressionColumnOfMixedStorageLoadsEachValueByItsOwnType)
{
    QTemporaryDir dir;
    SqlConnection db = SqlConnection::openFile(dir.filePath("t.db"), true);
    SqlQuery q = db.query(QStringLiteral("select 1 as v union all select 'x' union all select 2.5 union all "
                                         "select null union all select 4"));
    MemTable t;
    FillMemTable(q, t);
    ExpectColumn(t, 0, {qlonglong(1), QString("x"), 2.5, QVariant(), qlonglong(4)});
}

TEST(MemTableStorage, ADeletedRowsPlaceServesANewRowThatStartsEmpty)
{
    MemTable t = IdNameAmt(4, 1.25);

    t.setRecNo(1); // n2 modified, then deleted
    t.setFieldValue(u"name", QString("m2"));
    t.post();
    t.deleteRow();
    t.setRecNo(0); // n1 deleted untouched
    t.deleteRow();
    t.append(); // takes a freed place
    EXPECT_TRUE(t.fieldIsNull(u"id"));
    EXPECT_TRUE(t.fieldIsNull(u"name"));
    EXPECT_TRUE(t.fieldIsNull(u"amt"));
    t.setFieldValue(u"name", QString("new"));
    t.post();
    t.setRecNo(0); // n3 modified
    t.setFieldValue(u"amt", 9.0);
    t.post();

    ASSERT_EQ(t.rowCount(), 3);
    ExpectColumn(t, 0, {qlonglong(3), qlonglong(4), QVariant()});
    ExpectColumn(t, 1, {QString("n3"), QString("n4"), QString("new")});
    ExpectColumn(t, 2, {9.0, 5.0, QVariant()});

    const auto ch = t.changes();
    ASSERT_EQ(ch.size(), 4);
    EXPECT_EQ(ch[0].status, MemTable::RowStatus::Deleted);
    EXPECT_TRUE(Same(ch[0].values[1], QString("m2")));
    EXPECT_TRUE(Same(ch[0].original[1], QString("n2")));
    EXPECT_EQ(ch[1].status, MemTable::RowStatus::Deleted);
    EXPECT_TRUE(Same(ch[1].values[0], qlonglong(1)));
    EXPECT_EQ(ch[2].status, MemTable::RowStatus::Inserted);
    EXPECT_TRUE(Same(ch[2].values[1], QString("new")));
    EXPECT_FALSE(ch[2].values[0].isValid());
    EXPECT_EQ(ch[3].status, MemTable::RowStatus::Modified);
    EXPECT_TRUE(Same(ch[3].values[2], 9.0));
    EXPECT_TRUE(Same(ch[3].original[2], 3.75));
}

// A logged deletion keeps the row's cells where they were (nothing copied at
// the delete): a copy made before the log is merged still reads them, also
// after the original merged its log and filled the freed places with rows
// of its own; the merge frees the places, and a new row there starts empty.
TEST(MemTableStorage, ADeletedRowsCellsStayForTheLogUntilItIsMerged)
{
    MemTable t = IdNameAmt(2, 1.5);
    t.first();
    t.deleteRow();
    t.first();
    t.deleteRow();
    ASSERT_TRUE(t.isEmpty());

    const MemTable copy(t); // shares the cells, the deleted rows' too
    t.mergeChangeLog();
    EXPECT_FALSE(t.hasChanges());
    for (int i = 0; i < 3; ++i) { // the two freed places and one more
        t.append();
        EXPECT_TRUE(t.fieldIsNull(u"id"));
        EXPECT_TRUE(t.fieldIsNull(u"name"));
        EXPECT_TRUE(t.fieldIsNull(u"amt"));
        t.setFieldValue(u"name", QString("x%1").arg(i));
        t.post();
    }
    ExpectColumn(t, 1, {QString("x0"), QString("x1"), QString("x2")});
    ExpectColumn(t, 0, {QVariant(), QVariant(), QVariant()});

    const auto ch = copy.changes();
    ASSERT_EQ(ch.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ch[i].status, MemTable::RowStatus::Deleted);
        EXPECT_TRUE(Same(ch[i].values[0], qlonglong(i + 1)));
        EXPECT_TRUE(Same(ch[i].values[1], QString("n%1").arg(i + 1)));
        EXPECT_TRUE(Same(ch[i].values[2], 1.5 * (i + 1)));
        EXPECT_TRUE(Same(ch[i].original[1], QString("n%1").arg(i + 1)));
    }
}

TEST(MemTableStorage, RowsInsertedInTheMiddleOfALargeTableMoveOnlyTheRowOrder)
{
    QList<QVariant> ids, names;
    MemTable t;
    t.open({{"id", FieldKind::Integer}, {"name", FieldKind::Text}});
    for (int i = 0; i < 10000; ++i) {
        const QVariant row[] = {qlonglong(i), QString("n%1").arg(i % 100)};
        t.appendLoadedRow(row);
        ids << row[0];
        names << row[1];
    }
    t.finishLoad();
    t.setCachedUpdates(true);

    t.setRecNo(7000);
    t.deleteRow(); // its place serves the row inserted next
    ids.removeAt(7000);
    names.removeAt(7000);
    t.setRecNo(5000);
    t.insert();
    EXPECT_TRUE(t.fieldIsNull(u"id"));
    EXPECT_TRUE(t.fieldIsNull(u"name"));
    t.setFieldValue(u"name", QString("新"));
    t.post();
    ids.insert(5000, QVariant());
    names.insert(5000, QString("新"));
    t.setRecNo(0);
    t.insert();
    t.cancel(); // gone again, the rows as they were
    ExpectColumn(t, 0, ids);
    ExpectColumn(t, 1, names);
    const auto ch = t.changes();
    ASSERT_EQ(ch.size(), 2);
    EXPECT_EQ(ch[0].status, MemTable::RowStatus::Deleted);
    EXPECT_TRUE(Same(ch[0].values[0], qlonglong(7000)));
    EXPECT_EQ(ch[1].status, MemTable::RowStatus::Inserted);
    EXPECT_TRUE(Same(ch[1].values[1], QString("新")));
}

TEST(MemTableStorage, CopiesAndSwapsCarryTheirCellsAlong)
{
    MemTable big;
    big.open({{"id", FieldKind::Integer}, {"name", FieldKind::Text}});
    for (int i = 0; i < 20000; ++i) {
        const QVariant row[] = {qlonglong(i), QString("业主%1").arg(i % 5000)};
        big.appendLoadedRow(row);
    }
    big.finishLoad();

    auto expectBig = [](const MemTable &t) {
        ASSERT_EQ(t.rowCount(), 20000);
        for (int r = 0; r < t.rowCount(); r += 997) {
            EXPECT_TRUE(Same(t.cell(r, 0), qlonglong(r)));
            EXPECT_TRUE(Same(t.cell(r, 1), QString("业主%1").arg(r % 5000)));
        }
    };
    auto copy = std::make_unique<MemTable>(big);
    big.first();
    big.setFieldValue(u"name", QString("改"));
    big.post();
    expectBig(*copy); // the copy is its own
    EXPECT_EQ(big.cell(0, 1).toString(), "改");

    MemTable small;
    small.open({{"x", FieldKind::Text}});
    const QVariant one = QString("一");
    small.appendLoadedRow(&one);
    small.finishLoad();

    small.swapContents(*copy);
    copy.reset(); // the swapped-in cells do not depend on the table they came from
    expectBig(small);
    small.last();
    small.setFieldValue(u"name", QString("尾"));
    small.post();
    small.append();
    small.setFieldValue(u"id", 20000);
    small.post();
    EXPECT_EQ(small.cell(19999, 1).toString(), "尾");
    EXPECT_TRUE(Same(small.cell(20000, 0), qlonglong(20000)));

    MemTable assigned;
    assigned = small;
    small.close();
    EXPECT_EQ(assigned.rowCount(), 20001);
    EXPECT_EQ(assigned.cell(19999, 1).toString(), "尾");
}

TEST(MemTableStorage, ALargeTableReadsBackEveryCell)
{
    // unique texts (their column stops indexing them), repeated ones, texts
    // across the 64 KB chunks of the text store and longer than a chunk,
    // numbers with nulls; then a copy, deletes and a locate
    constexpr int kRows = 30000;
    auto text = [](int i) { return QStringLiteral("编号-%1").arg(i, 6, 10, QChar('0')); };
    auto longText = [](int i) { return QString(30 + (i * 37) % 200, QChar('a' + i % 26)); };
    MemTable t;
    t.open({{"id", FieldKind::Integer},
            {"code", FieldKind::Text},
            {"state", FieldKind::Text},
            {"remark", FieldKind::Text},
            {"amt", FieldKind::Real}});
    for (int i = 0; i < kRows; ++i) {
        const QVariant row[] = {qlonglong(i), text(i), i % 7 == 0 ? QVariant() : QVariant(QString("状态%1").arg(i % 5)),
                                i % 10000 == 0 ? QVariant(QString(70000 + i, QChar(0x4E00 + i % 100))) : QVariant(longText(i)),
                                i % 3 == 0 ? QVariant() : QVariant(i * 0.25)};
        t.appendLoadedRow(row);
    }
    t.finishLoad();

    auto expectRow = [&](const MemTable &m, int r, int i) {
        EXPECT_TRUE(Same(m.cell(r, 0), qlonglong(i))) << i;
        EXPECT_TRUE(Same(m.cell(r, 1), text(i))) << i;
        EXPECT_TRUE(Same(m.cell(r, 2), i % 7 == 0 ? QVariant() : QVariant(QString("状态%1").arg(i % 5)))) << i;
        EXPECT_TRUE(Same(m.cell(r, 3), i % 10000 == 0 ? QVariant(QString(70000 + i, QChar(0x4E00 + i % 100)))
                                                    : QVariant(longText(i))))
            << i;
        EXPECT_TRUE(Same(m.cell(r, 4), i % 3 == 0 ? QVariant() : QVariant(i * 0.25))) << i;
    };
    for (int i = 0; i < kRows; ++i)
        expectRow(t, i, i);
    std::set<quint32> states;
    for (int i = 0; i < kRows; ++i)
        states.insert(t.textId(i, 2));
    EXPECT_EQ(states.size(), 6u); // five texts and null

    const MemTable copy(t);
    for (int i = 0; i < kRows; i += 7)
        expectRow(copy, i, i);

    EXPECT_TRUE(t.locate({"state", "amt"}, {QString("状态2"), 0.5}));
    EXPECT_EQ(t.recNo(), 2);

    // every other one of the first 2,000 rows goes
    for (int k = 0; k < 1000; ++k) {
        t.setRecNo(k);
        t.deleteRow();
    }
    ASSERT_EQ(t.rowCount(), kRows - 1000);
    for (int r = 0; r < t.rowCount(); ++r)
        expectRow(t, r, r < 1000 ? 2 * r + 1 : r + 1000);
    EXPECT_TRUE(t.locate(u"code", text(kRows - 1)));
    EXPECT_EQ(t.recNo(), t.rowCount() - 1);
}

TEST(CellArena, PiecesAreSeparateAlignedAndReused)
{
    CellArena arena;
    std::set<char *> seen;
    std::vector<std::pair<char *, size_t>> pieces;
    for (size_t bytes : {1u, 63u, 64u, 65u, 1000u, 16384u, 70000u}) {
        auto *p = static_cast<char *>(arena.allocate(bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0x5A, bytes); // writable, and ASan sees no overlap with others
        EXPECT_TRUE(seen.insert(p).second);
        pieces.emplace_back(p, bytes);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            EXPECT_TRUE(pieces[i].first + pieces[i].second <= pieces[j].first ||
                        pieces[j].first + pieces[j].second <= pieces[i].first);
        }
    }
    arena.deallocate(pieces[4].first, 1000);
    EXPECT_EQ(arena.allocate(1024), pieces[4].first); // the same size class comes back

    // pieces of 2 MB and more get memory of their own, given back at once
    const size_t before = arena.reserved();
    void *huge = arena.allocate(3u << 20);
    std::memset(huge, 1, 3u << 20);
    EXPECT_GE(arena.reserved(), before + (3u << 20));
    arena.deallocate(huge, 3u << 20);
    EXPECT_EQ(arena.reserved(), before);

    // many small pieces over several regions
    for (int i = 0; i < 2000; ++i)
        std::memset(arena.allocate(4096), i & 0xFF, 4096);
    EXPECT_GE(arena.reserved(), 2000u * 4096u);
}

// A column keeps its first texts without looking them up and indexes them
// once it holds many: around each step (a few texts, a page, the index
// built, far beyond it) every cell reads back, equal numbers always mean
// equal texts, and where the column says its numbers are distinct, equal
// texts share one number.
TEST(MemTableStorage, TextNumbersStayTrueAroundTheColumnsIndex)
{
    for (const int distinct : {1, 8, 9, 30, 63, 64, 65, 300}) {
        QList<QVariant> values;
        for (int i = 0; i < 2 * distinct + 70; ++i) // repeats before and after the index comes
            values << QString(QStringLiteral("住户") + QString::number((i * 7) % distinct));
        const MemTable t = Column(FieldKind::Text, values);
        ASSERT_TRUE(t.isTextColumn(0));
        ExpectColumn(t, 0, values);
        const bool distinctIds = t.textIdsDistinct(0);
        for (int a = 0; a < t.rowCount(); ++a) {
            for (int b = a + 1; b < t.rowCount(); ++b) {
                const bool sameText = values[a] == values[b];
                const bool sameId = t.textId(a, 0) == t.textId(b, 0);
                if (sameId) {
                    ASSERT_TRUE(sameText) << distinct << " texts, rows " << a << " and " << b;
                }
                if (distinctIds && sameText) {
                    ASSERT_TRUE(sameId) << distinct << " texts, rows " << a << " and " << b;
                }
            }
        }
    }
}

// Texts of one to three bytes (a receipt's digit columns hold little else)
// that differ in one byte only, at the start, the middle or the end: each
// keeps a number of its own, and an equal text shares it.
TEST(MemTableStorage, ShortTextsDifferingInOneByteKeepTheirOwnNumbers)
{
    const QStringList texts = {"a", "b", "a", "ab", "ac", "bc", "ac", "abc", "abd", "axc", "xbc", "abc", "¥", "", "a"};
    QList<QVariant> values;
    for (const QString &s : texts)
        values << s;
    const MemTable t = Column(FieldKind::Text, values);
    ASSERT_TRUE(t.isTextColumn(0));
    ExpectColumn(t, 0, values);
    const bool distinctIds = t.textIdsDistinct(0);
    for (int a = 0; a < t.rowCount(); ++a)
        for (int b = a + 1; b < t.rowCount(); ++b) {
            const bool sameId = t.textId(a, 0) == t.textId(b, 0);
            EXPECT_TRUE(!sameId || texts[a] == texts[b]) << "rows " << a << " and " << b;
            EXPECT_TRUE(!distinctIds || sameId || texts[a] != texts[b]) << "rows " << a << " and " << b;
        }
}

// Numbers written into the places of rows gone (the rows' slots taken
// again after the log is merged), into columns with and without nulls:
// every cell of the table reads what the rows hold, the new rows' unset
// cells null.
TEST(MemTableStorage, NumbersIntoPlacesTakenAgainReadBackWithTheRest)
{
    struct Case {
        const char *what;
        bool nullsLoaded;  // a null among the loaded cells of each column
        QList<int> gone;   // loaded rows deleted (in this order), then merged
        int added;         // new rows, each given numbers in some columns
    };
    const Case cases[] = {
        {"no nulls, one place", false, {1}, 1},
        {"no nulls, every place and one beyond", false, {0, 0, 0, 0}, 5},
        {"nulls, two places", true, {2, 0}, 2},
        {"nulls, more rows than places", true, {3}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemTable t;
        t.open({{"id", FieldKind::Integer}, {"amt", FieldKind::Real}, {"qty", FieldKind::Real}});
        QList<QList<QVariant>> rows;
        for (int i = 0; i < 4; ++i) {
            QList<QVariant> row = {qlonglong(i + 1), 1.5 * i, double(i)};
            if (c.nullsLoaded && i == 1)
                row = {QVariant(), QVariant(), QVariant()};
            t.appendLoadedRow(row.constData());
            rows << row;
        }
        t.finishLoad();
        t.setCachedUpdates(true);
        for (const int r : c.gone) {
            t.setRecNo(r);
            t.deleteRow();
            rows.removeAt(r);
        }
        t.mergeChangeLog();
        for (int n = 0; n < c.added; ++n) {
            t.append();
            QList<QVariant> row = {QVariant(), QVariant(), QVariant()};
            if (n % 2 == 0) {
                t.setFieldDouble(0, double(100 + n)); // a whole number into the integer column
                row[0] = qlonglong(100 + n);
            } else {
                t.setFieldValue(0, qlonglong(200 + n));
                row[0] = qlonglong(200 + n);
            }
            if (n != 1) {
                t.setFieldDouble(1, 0.25 + n);
                row[1] = 0.25 + n;
            }
            t.post();
            rows << row;
        }
        ASSERT_EQ(t.rowCount(), rows.size());
        for (int r = 0; r < t.rowCount(); ++r)
            for (int col = 0; col < t.fieldCount(); ++col)
                EXPECT_TRUE(Same(t.cell(r, col), rows[r][col])) << "row " << r << " column " << col;
    }
}

// A copy goes on from the texts it was copied with, after the table it came
// from has gone: a text equal to the last one written shares its number
// (read where the copy keeps it, not where the original did), and any other
// text, the empty one too, keeps its own.
TEST(MemTableStorage, ACopysTextsGoOnAfterTheTableItCameFromHasGone)
{
    for (const QString &next : {QStringLiteral("住户abc"), QString(QLatin1StringView(""))}) {
        SCOPED_TRACE(next.toStdString());
        auto original = std::make_unique<MemTable>(Column(FieldKind::Text, {QStringLiteral("x"), QStringLiteral("住户abc")}));
        MemTable copy(*original);
        copy.append(); // the copy's own cells from here
        original.reset();
        copy.setFieldText(0, next);
        copy.post();
        ExpectColumn(copy, 0, {QStringLiteral("x"), QStringLiteral("住户abc"), next});
        EXPECT_EQ(copy.textId(2, 0) == copy.textId(1, 0), next == QStringLiteral("住户abc"));
    }
}

// The texts a new row's text columns take at once (a line's amount digits:
// none or one character, ASCII or not), into columns already holding texts,
// into columns still empty and into a column of mixed values: each cell
// reads back its own text, an empty one as '' and never null, and the
// texts the columns held before are untouched.
TEST(MemTableStorage, ShortTextsOfANewRowReadBackEachInItsColumn)
{
    const QList<QString> rows[] = {
        {"7", "", "¥", "x", ""},
        {"", "7", "", "¥", "é"},
        {"¥", "¥", "7", "", "7"},
        {"", "", "", "", ""},
    };
    MemTable t;
    t.open({{"a", FieldKind::Text}, {"b", FieldKind::Text}, {"c", FieldKind::Text}, {"d", FieldKind::Text},
            {"e", FieldKind::Text}});
    const QList<QVariant> loaded = {QStringLiteral("0"), QStringLiteral("12"), QVariant(), QVariant(), 3.5};
    t.appendLoadedRow(loaded.constData()); // c and d still empty, e a column of numbers
    t.finishLoad();
    const int cols[] = {0, 1, 2, 3, 4};
    for (const QList<QString> &texts : rows) {
        t.append();
        t.setFieldTexts(cols, texts.constData(), 5);
        t.post();
    }
    ASSERT_EQ(t.rowCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_TRUE(Same(t.cell(0, c), loaded[c])) << "column " << c;
        for (int r = 1; r < 5; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_TRUE(Same(t.cell(r, c), rows[r - 1][c]));
            EXPECT_FALSE(t.cellIsNull(r, c));
        }
    }
}

// Rows deleted in any order across many places (within one word of null
// bits, across words, the last place, runs and gaps), the log merged: the
// places taken again by new rows read null where the new rows set nothing,
// in number and text columns alike, and every row left keeps its values.
TEST(MemTableStorage, PlacesFreedInAnyOrderAcrossWordsComeBackNull)
{
    const QList<int> orders[] = {
        {0, 1, 2, 3},
        {149, 3, 70, 64, 130, 2, 63},
        {65, 64, 63, 128, 127, 0},
        {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
    };
    for (const QList<int> &gone : orders) {
        SCOPED_TRACE(testing::Message() << "first gone " << gone.first() << ", " << gone.size() << " gone");
        MemTable t;
        t.open({{"id", FieldKind::Integer}, {"amt", FieldKind::Real}, {"name", FieldKind::Text}});
        QList<qlonglong> ids;
        for (int i = 0; i < 150; ++i) {
            const QVariant row[] = {qlonglong(i), 0.5 * i, QString("n%1").arg(i)};
            t.appendLoadedRow(row);
            ids << i;
        }
        t.finishLoad();
        t.setCachedUpdates(true);
        for (const int id : gone) {
            ASSERT_TRUE(t.locate(u"id", qlonglong(id)));
            t.deleteRow();
            ids.removeOne(id);
        }
        t.mergeChangeLog();
        for (int n = 0; n < gone.size(); ++n) {
            t.append();
            t.setFieldValue(u"id", qlonglong(1000 + n)); // amt and name left unset
            t.post();
            ids << 1000 + n;
        }
        ASSERT_EQ(t.rowCount(), ids.size());
        for (int r = 0; r < t.rowCount(); ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            ASSERT_TRUE(Same(t.cell(r, 0), ids[r]));
            if (ids[r] >= 1000) {
                EXPECT_TRUE(t.cellIsNull(r, 1));
                EXPECT_TRUE(t.cellIsNull(r, 2));
                EXPECT_FALSE(t.cell(r, 1).isValid());
            } else {
                EXPECT_TRUE(Same(t.cell(r, 1), 0.5 * double(ids[r])));
                EXPECT_TRUE(Same(t.cell(r, 2), QString("n%1").arg(ids[r])));
            }
        }
    }
}

// A table loaded again keeps the memory of its cells, never their values:
// each load reads back exactly its own rows (fewer or more than before,
// nulls where the load before had values, a column whose values change
// type keeping each by its own, texts numbered afresh), a copy taken before
// keeps the rows it had, and a large table gives its memory back.
TEST(MemTableStorage, ATableLoadedAgainHoldsOnlyTheNewRows)
{
    QTemporaryDir dir;
    SqlConnection db = SqlConnection::openFile(dir.filePath("t.db"), true);
    struct Load {
        const char *select;
        QList<QList<QVariant>> rows; // k, v, n, t
        bool numbersInV;             // v holds numbers alone (or nulls)
        bool copied;                 // a copy taken (the next load gets cells of its own)
    };
    const Load loads[] = {
        {"select 1 as k, 10 as v, 1.5 as n, 'a' as t union all select 2, 20, 2.5, 'b' union all "
         "select 3, 30, 3.5, 'a'",
         {{qlonglong(1), qlonglong(10), 1.5, "a"}, {qlonglong(2), qlonglong(20), 2.5, "b"},
          {qlonglong(3), qlonglong(30), 3.5, "a"}},
         true, true},
        {"select 4 as k, null as v, null as n, null as t union all select 5, 'x', 7, 'c'",
         {{qlonglong(4), QVariant(), QVariant(), QVariant()}, {qlonglong(5), "x", qlonglong(7), "c"}},
         false, false},
        {"select 6 as k, 2.25 as v, 8.5 as n, 'b' as t",
         {{qlonglong(6), 2.25, 8.5, "b"}},
         true, false},
        {"select 7 as k, 1 as v, null as n, '' as t union all select 8, 2, 9.5, 'a' union all "
         "select 9, null, 10.5, 'a' union all select 10, 4, 11.5, ''",
         {{qlonglong(7), qlonglong(1), QVariant(), ""}, {qlonglong(8), qlonglong(2), 9.5, "a"},
          {qlonglong(9), QVariant(), 10.5, "a"}, {qlonglong(10), qlonglong(4), 11.5, ""}},
         true, true},
    };
    MemTable t;
    std::vector<std::pair<MemTable, const Load *>> copies;
    for (const Load &load : loads) {
        SCOPED_TRACE(load.select);
        SqlQuery q = db.query(QString::fromUtf8(load.select));
        FillMemTable(q, t);
        if (load.copied)
            copies.emplace_back(t, &load);
        ASSERT_EQ(t.rowCount(), load.rows.size());
        EXPECT_EQ(t.isNumberColumn(1), load.numbersInV);
        for (int c = 0; c < 4; ++c) {
            QList<QVariant> column;
            for (const QList<QVariant> &row : load.rows)
                column << row[c];
            ExpectColumn(t, c, column);
        }
        for (int a = 0; a < t.rowCount(); ++a)
            for (int b = 0; b < t.rowCount(); ++b) {
                if (!t.cellIsNull(a, 3) && !t.cellIsNull(b, 3)) {
                    EXPECT_EQ(t.textId(a, 3) == t.textId(b, 3), t.cell(a, 3) == t.cell(b, 3)) << a << " " << b;
                }
            }
    }
    for (const auto &[copy, load] : copies) { // each copy as its load left it
        SCOPED_TRACE(load->select);
        ASSERT_EQ(copy.rowCount(), load->rows.size());
        for (int r = 0; r < copy.rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(Same(copy.cell(r, c), load->rows[r][c])) << r << " " << c;
    }

    SqlQuery many = db.query(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                            "where i < 100000) select i as k, 'row ' || i as t from n"));
    FillMemTable(many, t);
    const size_t large = t.cellMemory();
    SqlQuery one = db.query(QStringLiteral("select 1 as k, 'a' as t"));
    FillMemTable(one, t);
    EXPECT_LT(t.cellMemory() * 100, large);
    ExpectColumn(t, 1, {QStringLiteral("a")});
}

namespace {

void ExpectSameChanges(const QList<MemTable::ChangedRow> &got, const QList<MemTable::ChangedRow> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "change " << i);
        EXPECT_EQ(got[i].status, want[i].status);
        ASSERT_EQ(got[i].values.size(), want[i].values.size());
        for (qsizetype c = 0; c < got[i].values.size(); ++c)
            EXPECT_TRUE(Same(got[i].values[c], want[i].values[c])) << "value " << c;
        ASSERT_EQ(got[i].original.size(), want[i].original.size());
        for (qsizetype c = 0; c < got[i].original.size(); ++c)
            EXPECT_TRUE(Same(got[i].original[c], want[i].original[c])) << "original " << c;
    }
}

} // namespace

// Deleting every row at once is deleting them one by one from the first
// (an open edit dropped, an open new row cancelled first): the same log (a
// modified row with its first values, untouched rows in row order, an
// appended row without a trace), no row, no cursor. After the merge the
// freed places take new rows that start empty, whichever cells they set,
// and a copy taken before the merge still reads the rows it held.
TEST(MemTableStorage, DeletingEveryRowAtOnceIsDeletingThemOneByOne)
{
    struct Case {
        const char *name;
        bool cached;
        std::function<void(MemTable &)> before;
    };
    const Case cases[] = {
        {"untouched rows", true, [](MemTable &) {}},
        {"a modified row, an appended row and an edit left open", true,
         [](MemTable &t) {
             t.setRecNo(2);
             t.setFieldValue(u"name", QString("m3"));
             t.post();
             t.append();
             t.setFieldValue(u"id", qlonglong(9));
             t.post();
             t.setRecNo(0);
             t.setFieldValue(u"amt", 7.5);
         }},
        {"a new row left open", true,
         [](MemTable &t) {
             t.append();
             t.setFieldValue(u"name", QString("open"));
         }},
        {"every row appended since the merge", true,
         [](MemTable &t) {
             t.mergeChangeLog();
             while (!t.isEmpty()) {
                 t.first();
                 t.deleteRow();
             }
             t.mergeChangeLog();
             for (int i = 0; i < 2; ++i) {
                 t.append();
                 t.setFieldValue(u"amt", 0.5 * i);
                 t.post();
             }
         }},
        {"no log kept", false,
         [](MemTable &t) {
             t.setRecNo(1);
             t.setFieldValue(u"name", QString("m2"));
             t.post();
         }},
        {"no row", true, [](MemTable &t) { t.clearRows(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemTable oneByOne = IdNameAmt(3, 1.5, c.cached), atOnce = IdNameAmt(3, 1.5, c.cached);
        c.before(oneByOne);
        c.before(atOnce);
        if (oneByOne.state() != MemTable::State::Browse)
            oneByOne.cancel();
        while (!oneByOne.isEmpty()) {
            oneByOne.first();
            oneByOne.deleteRow();
        }
        atOnce.deleteAllRows();

        EXPECT_TRUE(atOnce.isEmpty());
        EXPECT_EQ(atOnce.state(), MemTable::State::Browse);
        EXPECT_EQ(atOnce.recNo(), oneByOne.recNo());
        EXPECT_TRUE(atOnce.eof() && atOnce.bof());
        ExpectSameChanges(atOnce.changes(), oneByOne.changes());

        const MemTable copy(atOnce);
        const QList<MemTable::ChangedRow> logged = atOnce.changes();
        for (MemTable *t : {&oneByOne, &atOnce}) {
            t->mergeChangeLog();
            // each new row sets one cell: the others read null
            t->append();
            t->setFieldValue(u"id", qlonglong(20));
            t->post();
            t->append();
            t->setFieldValue(u"name", QString("x"));
            t->post();
            t->append();
            t->setFieldValue(u"amt", 2.25);
            t->post();
        }
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << "column " << col);
            QList<QVariant> want = {QVariant(), QVariant(), QVariant()};
            want[col] = QList<QVariant>{qlonglong(20), QString("x"), 2.25}[col];
            ExpectColumn(atOnce, col, want);
            ExpectColumn(oneByOne, col, want);
        }
        ExpectSameChanges(copy.changes(), logged);
    }
}

// A text kept from an earlier read (CellTextMemo) comes back only while the
// cell holds that very text: never for the same number in a table loaded
// again, in a copy that went on with a text of its own under that number,
// or in an edit that changed the cell.
TEST(MemTableStorage, AKeptTextIsOnlyEverTheCellsOwnText)
{
    QTemporaryDir dir;
    SqlConnection db = SqlConnection::openFile(dir.filePath("t.db"), true);
    MemTable t;
    const auto load = [&](const char *select) {
        SqlQuery q = db.query(QString::fromUtf8(select));
        FillMemTable(q, t);
    };
    CellTextMemo memo;
    const auto read = [&memo](const MemTable &table, int row) {
        return table.textOfId(0, table.textId(row, 0), memo);
    };
    load("select 'a' as t union all select 'a' union all select 'b'");
    EXPECT_EQ(read(t, 0), QStringLiteral("a"));
    EXPECT_EQ(read(t, 1), QStringLiteral("a"));
    EXPECT_EQ(read(t, 2), QStringLiteral("b"));
    EXPECT_EQ(read(t, 0), QStringLiteral("a"));
    const quint32 numberOfA = t.textId(0, 0);

    load("select 'c' as t");
    ASSERT_EQ(t.textId(0, 0), numberOfA); // the number 'a' had
    EXPECT_EQ(read(t, 0), QStringLiteral("c"));

    MemTable copy(t);
    for (auto [table, text] : {std::pair{&t, "d"}, std::pair{&copy, "e"}}) {
        table->append();
        table->setFieldValue(u"t", QString::fromLatin1(text));
        table->post();
    }
    ASSERT_EQ(t.textId(1, 0), copy.textId(1, 0)); // one number, a text of each's own
    EXPECT_EQ(read(t, 1), QStringLiteral("d"));
    EXPECT_EQ(read(copy, 1), QStringLiteral("e"));
    EXPECT_EQ(read(t, 1), QStringLiteral("d"));

    t.setRecNo(1);
    EXPECT_EQ(t.fieldText(0, memo), QStringLiteral("d"));
    t.setFieldValue(u"t", QStringLiteral("f"));
    EXPECT_EQ(t.fieldText(0, memo), QStringLiteral("f")); // the edit's value
    t.post();
    EXPECT_EQ(t.fieldText(0, memo), QStringLiteral("f"));
    t.setRecNo(0);
    EXPECT_EQ(t.fieldText(0, memo), QStringLiteral("c"));
}

// A table keeps the memory of its cells from an earlier load (more than a
// block of rows) or from rows all deleted; a copy of it written to then
// holds exactly the rows there are now, and so does the table.
TEST(MemTableStorage, ACopyOfATableThatKeptMoreMemoryThanItsRowsHoldsItsRows)
{
    QTemporaryDir dir;
    SqlConnection db = SqlConnection::openFile(dir.filePath("t.db"), true);
    const auto load = [&db](MemTable &t, int rows) {
        SqlQuery q = db.query(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                             "where i < ?) select i as k, 'row ' || i as t from n where i <= ?"),
                              {rows, rows});
        FillMemTable(q, t);
    };
    struct Case {
        const char *name;
        std::function<void(MemTable &)> then;
        int rows;
    };
    const Case cases[] = {
        {"loaded again with fewer rows than a block", [&load](MemTable &t) { load(t, 10); }, 10},
        {"loaded again with none", [&load](MemTable &t) { load(t, 0); }, 0},
        {"every row deleted", [](MemTable &t) {
             t.setCachedUpdates(true);
             t.deleteAllRows();
             t.mergeChangeLog();
         }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemTable t;
        load(t, 5000);
        c.then(t);
        ASSERT_EQ(t.rowCount(), c.rows);
        MemTable copy(t);
        for (MemTable *written : {&copy, &t}) {
            written->append();
            written->setFieldValue(u"t", QStringLiteral("new"));
            written->post();
            ASSERT_EQ(written->rowCount(), c.rows + 1);
            for (int r = 0; r < c.rows; ++r)
                ASSERT_TRUE(Same(written->cell(r, 0), qlonglong(r + 1))) << r;
            EXPECT_TRUE(written->cellIsNull(c.rows, 0));
            EXPECT_TRUE(Same(written->cell(c.rows, 1), QStringLiteral("new")));
        }
    }
}

// What a rule writes and reads through the current row (CurrentRow) is what
// the field calls write and read, value after value: in a new row, in an
// edited row and in a browsed one (its first write starts the edit), in
// every kind of column, with values a column holds as they are, values it
// converts (a fraction into an integer column, a date not in its stored
// form, a text into a number column) and values only a QVariant keeps; and
// the log the post leaves is the same.
TEST(MemTableStorage, TheCurrentRowReadsAndWritesAsTheFieldCallsDo)
{
    enum class Op { Double, Int64, Text, KeptText, Utf8, Value };
    struct Write {
        Op op;
        QVariant v;
    };
    const QList<Write> writes = {
        {Op::Double, 3.0},
        {Op::Double, 2.5},
        {Op::Double, 1e16},
        {Op::Int64, qlonglong(7)},
        {Op::Text, QStringLiteral("2024-01-31")},
        {Op::KeptText, QStringLiteral("2024-01-31")},
        {Op::KeptText, QStringLiteral("2024-01-31")},
        {Op::KeptText, QStringLiteral("2024/1/31")},
        {Op::Text, QStringLiteral("2024/1/31")},
        {Op::KeptText, QString()},
        {Op::Text, QStringLiteral("")},
        {Op::Text, QStringLiteral("¥")},
        {Op::Text, QStringLiteral("7")},
        {Op::KeptText, QStringLiteral("x")},
        {Op::Utf8, QByteArray("é")},
        {Op::Utf8, QByteArray()},
        {Op::Value, QVariant()},
        {Op::Value, QDate(2024, 2, 29)},
        {Op::Value, true},
        {Op::Double, 4.0},
    };
    const QList<MemField> fields = {{"i", FieldKind::Integer}, {"r", FieldKind::Real}, {"t", FieldKind::Text},
                                    {"d", FieldKind::Date},    {"b", FieldKind::Boolean}};
    enum class Start { NewRow, EditedRow, BrowsedRow };
    for (const Start start : {Start::NewRow, Start::EditedRow, Start::BrowsedRow}) {
        for (int col = 0; col < fields.size(); ++col) {
            SCOPED_TRACE(testing::Message() << "start " << int(start) << ", column " << col);
            MemTable viaRow, viaFields;
            for (MemTable *t : {&viaRow, &viaFields}) {
                t->open(fields);
                const QVariant loaded[] = {qlonglong(1), 1.5, QStringLiteral("a"), QStringLiteral("2024-01-01"), false};
                t->appendLoadedRow(loaded);
                t->finishLoad();
                t->setCachedUpdates(true);
                if (start == Start::NewRow)
                    t->append();
                else if (start == Start::EditedRow)
                    t->edit();
            }
            MemTable::CurrentRow row = viaRow.currentRow();
            CellTextMemo kept;
            std::array<CellTextMemo, 5> read;
            for (qsizetype w = 0; w < writes.size(); ++w) {
                SCOPED_TRACE(testing::Message() << "write " << w << " " << writes[w].v.toString().toStdString());
                const QVariant &v = writes[w].v;
                switch (writes[w].op) {
                case Op::Double:
                    row.setDouble(col, v.toDouble());
                    viaFields.setFieldDouble(col, v.toDouble());
                    break;
                case Op::Int64:
                    row.setInt64(col, v.toLongLong());
                    viaFields.setFieldInt64(col, v.toLongLong());
                    break;
                case Op::Text:
                    row.setText(col, v.toString());
                    viaFields.setFieldText(col, v.toString());
                    break;
                case Op::KeptText:
                    row.setText(col, v.toString(), kept);
                    viaFields.setFieldText(col, v.toString());
                    break;
                case Op::Utf8:
                    row.setUtf8(col, v.toByteArray());
                    viaFields.setFieldUtf8(col, v.toByteArray());
                    break;
                case Op::Value:
                    row.setValue(col, v);
                    viaFields.setFieldValue(col, v);
                    break;
                }
                ASSERT_EQ(viaRow.state(), viaFields.state());
                for (int c = 0; c < fields.size(); ++c) {
                    SCOPED_TRACE(testing::Message() << "read of column " << c);
                    EXPECT_TRUE(Same(viaRow.fieldValue(c), viaFields.fieldValue(c)));
                    EXPECT_EQ(row.number(c), viaFields.fieldDouble(c));
                    EXPECT_EQ(row.integer(c), viaFields.fieldInt(c));
                    EXPECT_EQ(row.text(c, read[size_t(c)]), viaFields.fieldText(c));
                    EXPECT_EQ(row.isBlank(c), viaFields.fieldIsBlank(c));
                }
            }
            viaRow.post();
            viaFields.post();
            ExpectSameChanges(viaRow.changes(), viaFields.changes());
        }
    }
}

// One value set in a row without moving the cursor (setRowValue) leaves
// the table as moving there, setting the field and posting do: the cells,
// each row's status, the log with its loaded values, and a copy that
// shares the cells untouched; a value the cell already holds changes
// nothing. With a before-post hook, or an edit pending, it is those calls.
TEST(MemTableStorage, ARowsValueSetInPlaceIsTheFieldCallsAndThePost)
{
    const QList<MemField> fields = {{"i", FieldKind::Integer}, {"r", FieldKind::Real}, {"t", FieldKind::Text}};
    struct Set {
        int row, col;
        QVariant v;
    };
    const QList<Set> sets = {
        {0, 0, qlonglong(1)},        // what the loaded row holds: still unchanged
        {0, 1, 2.5},                 // the loaded row modified
        {0, 1, 3.0},                 // again: its loaded values are the first ones
        {1, 0, 2.0},                 // a whole double into an integer column
        {1, 0, QVariant()},          // null
        {2, 2, QStringLiteral("x")}, // the new row stays inserted
        {2, 0, QStringLiteral("9")}, // a text into an integer column
        {3, 1, 0.0},                 // the row added last
        {1, 2, QStringLiteral("b")}, // what it holds
    };
    enum class Start { Browsing, Editing, WithHook };
    for (const Start start : {Start::Browsing, Start::Editing, Start::WithHook}) {
        SCOPED_TRACE(testing::Message() << "start " << int(start));
        MemTable inPlace, byCalls;
        int hooked[2] = {0, 0};
        for (MemTable *t : {&inPlace, &byCalls}) {
            t->open(fields);
            for (int r = 0; r < 3; ++r) {
                const QVariant loaded[] = {qlonglong(r + 1), 1.5 * r, QStringLiteral("ab").mid(r, 1)};
                t->appendLoadedRow(loaded);
            }
            t->finishLoad();
            t->setCachedUpdates(true);
            t->setRecNo(2);
            t->edit();
            t->setFieldValue(1, 7.5);
            t->post();
            t->append();
            t->setFieldValue(2, QStringLiteral("new"));
            t->post();
            t->setRecNo(1);
            if (start == Start::Editing) {
                t->edit();
                t->setFieldValue(2, QStringLiteral("edited"));
            }
            if (start == Start::WithHook)
                t->setBeforePost([&hooked, t, &inPlace](MemTable &) { ++hooked[t == &inPlace ? 0 : 1]; });
        }
        const MemTable before(inPlace);
        const QList<QList<QVariant>> beforeRows = [&] {
            QList<QList<QVariant>> rows;
            for (int r = 0; r < before.rowCount(); ++r)
                rows << before.rowValues(r);
            return rows;
        }();
        for (qsizetype i = 0; i < sets.size(); ++i) {
            const Set &set = sets[i];
            SCOPED_TRACE(testing::Message() << "set " << i);
            inPlace.setRowValue(set.row, set.col, set.v);
            byCalls.setRecNo(set.row);
            byCalls.setFieldValue(set.col, set.v);
            byCalls.post();
            ASSERT_EQ(inPlace.state(), MemTable::State::Browse);
            for (int r = 0; r < byCalls.rowCount(); ++r) {
                EXPECT_EQ(inPlace.rowStatus(r), byCalls.rowStatus(r)) << "row " << r;
                for (int c = 0; c < fields.size(); ++c) {
                    EXPECT_TRUE(Same(inPlace.cell(r, c), byCalls.cell(r, c))) << "row " << r << " column " << c;
                }
            }
            ExpectSameChanges(inPlace.changes(), byCalls.changes());
            if (start == Start::Browsing) {
                EXPECT_EQ(inPlace.recNo(), 1); // the cursor stays
            }
        }
        EXPECT_EQ(hooked[0], hooked[1]);
        if (start == Start::WithHook) {
            EXPECT_GT(hooked[0], 0);
        }
        ASSERT_EQ(before.rowCount(), int(beforeRows.size()));
        for (int r = 0; r < before.rowCount(); ++r)
            EXPECT_EQ(before.rowValues(r), beforeRows[r]) << "the copy's row " << r;
    }
}

// A text's number kept from a write (CellTextMemo) goes into a new row
// again only while the column still numbers its texts so: after the table
// is loaded again, where that number is now another text, and in another
// column, the text given is written.
TEST(MemTableStorage, AWrittenTextsKeptNumberIsUsedOnlyWhereItStillNamesTheText)
{
    MemTable t;
    const auto load = [&t](const QList<QString> &dates) {
        t.open({{"d", FieldKind::Date}, {"e", FieldKind::Date}});
        for (const QString &d : dates) {
            const QVariant row[] = {d, d};
            t.appendLoadedRow(row);
        }
        t.finishLoad();
    };
    CellTextMemo kept;
    const auto write = [&t, &kept](int col, const QString &date) {
        t.append();
        MemTable::CurrentRow row = t.currentRow();
        row.setText(col, date, kept);
        t.post();
        return t.cell(t.rowCount() - 1, col);
    };
    load({QStringLiteral("2024-01-31")});
    EXPECT_TRUE(Same(write(0, QStringLiteral("2024-03-31")), QStringLiteral("2024-03-31")));
    EXPECT_TRUE(Same(write(0, QStringLiteral("2024-03-31")), QStringLiteral("2024-03-31")));
    const quint32 number = t.textId(1, 0);
    EXPECT_EQ(t.textId(2, 0), number);

    load({QStringLiteral("2024-06-30"), QStringLiteral("2024-09-30")});
    ASSERT_EQ(t.textId(1, 0), number); // the number now names another date
    EXPECT_TRUE(Same(write(0, QStringLiteral("2024-03-31")), QStringLiteral("2024-03-31")));
    EXPECT_TRUE(Same(write(1, QStringLiteral("2024-03-31")), QStringLiteral("2024-03-31")));
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(Same(t.cell(r, 0), r == 0 ? QStringLiteral("2024-06-30") : QStringLiteral("2024-09-30")));
}

// Texts of no byte or of one ASCII byte (an amount's digits) keep one number
// each in a column; a copy that goes on with texts of its own and a column
// emptied by a load number them anew: every cell reads back its own text.
TEST(MemTableStorage, OneByteTextsReadBackThroughCopiesAndLoads)
{
    MemTable t;
    t.open({{"digit", FieldKind::Text}});
    const auto add = [](MemTable &table, const QString &text) {
        table.append();
        table.setFieldText(0, text);
        table.post();
    };
    const QList<QString> first = {"7", "", "7", "¥", "", "\x01"};
    for (const QString &s : first)
        add(t, s);
    EXPECT_EQ(t.textId(0, 0), t.textId(2, 0));
    EXPECT_EQ(t.textId(1, 0), t.textId(4, 0));
    EXPECT_TRUE(t.textIdsDistinct(0));

    MemTable copy(t);
    add(copy, "8");
    add(t, "9");
    add(t, "8");
    add(copy, "9");
    const auto expect = [](const MemTable &table, const QList<QString> &texts) {
        ASSERT_EQ(table.rowCount(), texts.size());
        for (int r = 0; r < table.rowCount(); ++r)
            EXPECT_TRUE(Same(table.cell(r, 0), texts[r])) << "row " << r;
    };
    add(copy, "7"); // the copy finds its one-byte texts again
    EXPECT_EQ(copy.textId(8, 0), copy.textId(0, 0));
    EXPECT_TRUE(copy.textIdsDistinct(0));
    expect(t, first + QList<QString>{"9", "8"});
    expect(copy, first + QList<QString>{"8", "9", "7"});

    t.open({{"digit", FieldKind::Text}});
    for (const char *s : {"x", "y", "z", "w"}) {
        const QVariant v = QString::fromLatin1(s);
        t.appendLoadedRow(&v);
    }
    t.finishLoad();
    add(t, "7");
    add(t, "");
    expect(t, {"x", "y", "z", "w", "7", ""});
}
