/*
 * Exercises the in-memory table and its Qt item model with GoogleTest cases. Each test builds a
 * small table with Lines(), drives the cursor and edit states (first/next, edit, append, insert,
 * post, cancel, deleteRow), then checks cell values, the change log from changes() and the row
 * statuses it records. Values set through setFieldValue and the typed setters are expected to be
 * coerced to the column's FieldKind the same way for new and loaded rows. The MemTableModel cases
 * check that a model follows its table's rows, reports refused edits through lastError, holds back
 * signals while controls are disabled and drops a destroyed table. FieldPositions is checked to
 * resolve names, ignoring case, against whatever fields a table has at the time.
 */
#include "core/db/memtable.h"
#include "core/db/memtablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A detail table shaped like receipt lines: key first, a joined column.
MemTable Lines()
{
    MemTable t;
    // Eight columns, with column 0 as the key the change log carries; later tests index values
    // directly, so 1 is chargeitemid, 2 remark, 3 startdate and 5 amt.
    t.open({{"saledetailid", FieldKind::Integer},
            {"chargeitemid", FieldKind::Integer},
            {"remark", FieldKind::Text},
            {"startdate", FieldKind::Date},
            {"updatetime", FieldKind::DateTime},
            {"amt", FieldKind::Real},
            {"flag", FieldKind::Boolean},
            {"by_chargeitemname", FieldKind::Text}});
    for (int i = 1; i <= 3; ++i) {
        // Row i holds key i, chargeitemid 10*i, remark "r<i>", a date text, a null updatetime, amt
        // 1.5*i and flag true; so row 1 has key 2, chargeitemid 20 and amt 3.0, values later cases
        // compare against.
        const QVariant row[] = {qlonglong(i), qlonglong(10 * i), QString("r%1").arg(i), QString("2024-03-0%1").arg(i),
                                QVariant(), 1.5 * i, true, QString("item%1").arg(i)};
        t.appendLoadedRow(row);
    }
    // Loaded rows are expected to count as unchanged, so a table fresh from Lines() reports no
    // changes.
    t.finishLoad();
    // Cached updates go on only after the load, so changes() lists just the tests' own edits.
    t.setCachedUpdates(true);
    return t;
}

// Collects only the status of each change-log entry, in log order, so a test can compare the log's
// shape in one expression.
QList<MemTable::RowStatus> Statuses(const MemTable &t)
{
    QList<MemTable::RowStatus> out;
    for (const auto &c : t.changes())
        out << c.status;
    return out;
}

} // namespace

TEST(MemTable, DeclaredTypesGiveKinds)
{
    struct Case {
        const char *decl;
        FieldKind kind;
    } cases[] = {{"INTEGER", FieldKind::Integer}, {"int", FieldKind::Integer},   {"REAL", FieldKind::Real},
                 {"DOUBLE", FieldKind::Real},     {"TEXT", FieldKind::Text},     {"", FieldKind::Text},
                 {"DATE", FieldKind::Date},       {"DATETIME", FieldKind::DateTime},
                 {"BOOLEAN", FieldKind::Boolean}, {"VARCHAR(50)", FieldKind::Text}, {"BLOB", FieldKind::Blob},
                 {" datetime ", FieldKind::DateTime}, {"Timestamp", FieldKind::DateTime}, {"bit", FieldKind::Boolean},
                 {"bigint", FieldKind::Integer}, {"numeric(10,2)", FieldKind::Real}, {"Money", FieldKind::Real},
                 {"varbinary(8)", FieldKind::Blob}, {"BITS", FieldKind::Text}, {"\tdate\n", FieldKind::Date},
                 {"日期", FieldKind::Text}, {"INT日期", FieldKind::Integer}, {"date日期", FieldKind::Date},
                 {"a very long declared type of more than sixty-four characters, int", FieldKind::Integer}};
    // Each declared type is tried both as a QString and as raw UTF-8 bytes and must give the same
    // kind. The cases pin down that case and surrounding whitespace don't matter, that INT
    // followed by other characters is still Integer while BITS is not Boolean, and that empty or
    // unrecognised names give Text.
    for (const auto &c : cases) {
        EXPECT_EQ(FieldKindFromDeclaredType(QString::fromUtf8(c.decl)), c.kind) << c.decl;
        EXPECT_EQ(FieldKindFromDeclaredType(c.decl), c.kind) << c.decl; // SQLite's UTF-8
    }
    // A null char pointer is expected to give Text, the same as an empty name.
    EXPECT_EQ(FieldKindFromDeclaredType(static_cast<const char *>(nullptr)), FieldKind::Text);
    EXPECT_EQ(FieldKindFromDeclaredType("\xc2\xa0" "date" "\xc2\xa0"), FieldKind::Date); // no-break spaces trimmed
}

TEST(MemTable, CursorWalksRowsAndStopsAtEof)
{
    MemTable t = Lines();
    QList<qlonglong> keys;
    // The loop reads each row once, in order.
    for (t.first(); !t.eof(); t.next())
        keys << t.fieldInt(u"saledetailid");
    EXPECT_EQ(keys, (QList<qlonglong>{1, 2, 3}));
    // Once eof() is true, recNo() still reports the last row, index 2, and a further next()
    // returns false.
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_FALSE(t.next());
}

TEST(MemTable, ValuesAreConvertedToTheColumnKind)
{
    MemTable t = Lines();
    t.first();
    // Each value arrives as a different type than its column: text into the integer, real and
    // boolean columns, and a QDate and a QDateTime into the date columns.
    t.setFieldValue(u"chargeitemid", QString("42"));
    t.setFieldValue(u"amt", QString("3.25"));
    t.setFieldValue(u"startdate", QDate(2024, 2, 29));
    t.setFieldValue(u"updatetime", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    t.setFieldValue(u"flag", QString("0"));
    t.post();
    // The integer column stores a qlonglong even though text was set.
    EXPECT_EQ(t.fieldValue(u"chargeitemid").typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.fieldInt(u"chargeitemid"), 42);
    EXPECT_DOUBLE_EQ(t.fieldDouble(u"amt"), 3.25);
    // Date and datetime columns read back as text in the forms yyyy-MM-dd and yyyy-MM-dd hh:mm:ss,
    // while dateValue returns the date itself.
    EXPECT_EQ(t.fieldText(u"startdate"), "2024-02-29");
    EXPECT_EQ(t.fieldText(u"updatetime"), "2024-01-02 03:04:05");
    EXPECT_EQ(t.dateValue(0, t.fieldIndex(u"startdate")), QDate(2024, 2, 29));
    // The text "0", coerced into the boolean column, reads as false.
    EXPECT_FALSE(t.fieldValue(u"flag").toBool());
}

TEST(MemTable, EmptiedTextStaysEmptyButEmptiedDateIsNull)
{
    MemTable t = Lines();
    t.first();
    // A null QString in a text column is stored as an empty, non-null text, but an empty text in a
    // date column is stored as null.
    t.setFieldValue(u"remark", QString());
    t.setFieldValue(u"startdate", QString(""));
    t.post();
    EXPECT_FALSE(t.fieldIsNull(u"remark"));
    EXPECT_EQ(t.fieldText(u"remark"), "");
    EXPECT_TRUE(t.fieldIsNull(u"startdate"));
    const auto ch = t.changes();
    ASSERT_EQ(ch.size(), 1);
    // In the logged values this shows as a valid empty QVariant for remark (index 2) and an
    // invalid one for startdate (index 3).
    EXPECT_TRUE(ch[0].values[2].isValid());
    EXPECT_FALSE(ch[0].values[3].isValid());
}

TEST(MemTable, ChangeLogKeepsInsertsEditsAndDeletesInOrder)
{
    MemTable t = Lines();
    // Row 1 (key 2) is edited, a row is appended, then row 0 (key 1) is deleted; the log must
    // follow the order of these operations, not row order.
    t.setRecNo(1);
    t.setFieldValue(u"remark", QString("changed"));
    t.post();
    t.append();
    t.setFieldValue(u"chargeitemid", 99);
    t.post();
    t.first();
    t.deleteRow();
    ASSERT_EQ(Statuses(t), (QList<MemTable::RowStatus>{MemTable::RowStatus::Modified, MemTable::RowStatus::Inserted,
                                                       MemTable::RowStatus::Deleted}));
    const auto ch = t.changes();
    EXPECT_EQ(ch[0].values[2].toString(), "changed");
    // original keeps the loaded value beside the edited one.
    EXPECT_EQ(ch[0].original[2].toString(), "r2");
    EXPECT_EQ(ch[1].values[1].toLongLong(), 99);
    EXPECT_FALSE(ch[1].values[0].isValid()); // a new row has no key yet
    // The Deleted entry carries the key of the removed row.
    EXPECT_EQ(ch[2].values[0].toLongLong(), 1);
    // mergeChangeLog empties the log and keeps the rows: 3 loaded, minus 1 deleted, plus 1
    // appended, gives 3.
    t.mergeChangeLog();
    EXPECT_FALSE(t.hasChanges());
    EXPECT_EQ(t.rowCount(), 3);
}

TEST(MemTable, DeletingAnAppendedRowLeavesNoTrace)
{
    MemTable t = Lines();
    t.append();
    t.setFieldValue(u"chargeitemid", 7);
    t.post();
    // Editing an appended row again after its post must not add a Modified entry; the row stays a
    // single Inserted one.
    t.edit();
    t.setFieldValue(u"remark", QString("x"));
    t.post();
    EXPECT_EQ(Statuses(t), QList<MemTable::RowStatus>{MemTable::RowStatus::Inserted});
    // Deleting that row removes its Inserted entry, so the log is empty and the table is back to
    // its 3 loaded rows.
    t.deleteRow();
    EXPECT_FALSE(t.hasChanges());
    EXPECT_EQ(t.rowCount(), 3);
}

TEST(MemTable, ModifiedThenDeletedRowIsLoggedOnceAsDeletedWithItsKey)
{
    MemTable t = Lines();
    // Row 2 has key 3; its edit and its later deletion are folded into one Deleted entry whose
    // values still hold key 3.
    t.setRecNo(2);
    t.setFieldValue(u"amt", 9.0);
    t.post();
    t.deleteRow();
    const auto ch = t.changes();
    ASSERT_EQ(ch.size(), 1);
    EXPECT_EQ(ch[0].status, MemTable::RowStatus::Deleted);
    EXPECT_EQ(ch[0].values[0].toLongLong(), 3);
}

TEST(MemTable, PostWithoutARealChangeLogsNothing)
{
    MemTable t = Lines();
    t.first();
    t.edit();
    // Row 0 already holds "r1", so the post finds no difference from the loaded values and logs
    // nothing.
    t.setFieldValue(u"remark", QString("r1"));
    t.post();
    EXPECT_FALSE(t.hasChanges());
}

TEST(MemTable, CancelDropsTheEditAndTheAppendedRow)
{
    MemTable t = Lines();
    t.first();
    t.setFieldValue(u"remark", QString("zzz"));
    // cancel in an edit puts back the value from before setFieldValue.
    t.cancel();
    EXPECT_EQ(t.fieldText(u"remark"), "r1");
    t.append();
    EXPECT_EQ(t.rowCount(), 4);
    // cancel after append removes the new row, so rowCount goes 3, 4, 3 and the log stays empty.
    t.cancel();
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_FALSE(t.hasChanges());
}

TEST(MemTable, BeforePostHookCanRefuseAndKeepsTheEditPending)
{
    MemTable t = Lines();
    // The hook runs inside post on the row being posted; throwing aborts the post, and a normal
    // return may still change fields before the values are stored.
    t.setBeforePost([](MemTable &m) {
        if (m.fieldDouble(u"amt") < 0)
            throw std::runtime_error("negative");
        m.setFieldValue(u"remark", QString("checked"));
    });
    t.first();
    t.setFieldValue(u"amt", -1.0);
    EXPECT_THROW(t.post(), std::runtime_error);
    // After the throw the table stays in Edit and the stored cell still holds the loaded 1.5, so
    // the value can be corrected and posted again.
    EXPECT_EQ(t.state(), MemTable::State::Edit);
    EXPECT_DOUBLE_EQ(t.cell(0, t.fieldIndex(u"amt")).toDouble(), 1.5);
    t.setFieldValue(u"amt", 2.0);
    t.post();
    // The field the hook set is kept by the successful post.
    EXPECT_EQ(t.fieldText(u"remark"), "checked");
}

TEST(MemTable, LocateMatchesNumbersAndTextsWithOptionalCase)
{
    MemTable t = Lines();
    // The text "20" matches the integer 20 on row 1, so the search value is converted to the
    // column's kind before comparing.
    EXPECT_TRUE(t.locate(u"chargeitemid", QString("20")));
    EXPECT_EQ(t.recNo(), 1);
    // Text comparison is case-sensitive unless the third argument is true.
    EXPECT_FALSE(t.locate(u"remark", QString("R3")));
    EXPECT_TRUE(t.locate(u"remark", QString("R3"), true));
    EXPECT_EQ(t.recNo(), 2);
    // With lists of fields and values, one row must match them all: chargeitemid 10 and flag true
    // is row 0.
    EXPECT_TRUE(t.locate({"chargeitemid", "flag"}, {10, true}));
    EXPECT_EQ(t.recNo(), 0);
    // An unknown column finds nothing and returns false.
    EXPECT_FALSE(t.locate(u"nosuchcolumn", 1));
}

TEST(MemTable, SwapContentsHandsOverAWorkersResult)
{
    MemTable shown = Lines();
    MemTable fresh;
    fresh.open({{"id", FieldKind::Integer}});
    const QVariant v[] = {qlonglong(5)};
    fresh.appendLoadedRow(v);
    fresh.finishLoad();
    // swapContents exchanges fields and rows both ways: the shown table takes the one-column,
    // one-row result and fresh ends up with the three loaded lines.
    shown.swapContents(fresh);
    EXPECT_EQ(shown.fieldCount(), 1);
    EXPECT_EQ(shown.rowCount(), 1);
    EXPECT_EQ(fresh.rowCount(), 3);
}

TEST(MemTableModel, FollowsTheTableAndPassesTheModelTester)
{
    MemTable t = Lines();
    MemTableModel m(&t);
    // In fatal mode the tester checks every model change that follows for consistent signals as it
    // happens.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 8);
    // An append and post on the table shows in the model as a fourth row with the new remark in
    // column 2.
    t.append();
    t.setFieldValue(u"remark", QString("new"));
    t.post();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.data(m.index(3, 2)).toString(), "new");
    t.first();
    // Deleting row 0 moves key 2 to the top of the model.
    t.deleteRow();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 0)).toLongLong(), 2);
    // EditRole returns the date column as a QDate, not as text.
    EXPECT_EQ(m.data(m.index(0, 3), Qt::EditRole).toDate(), QDate(2024, 3, 2));
    // setData writes through to the table's cell: the stored value changes, so the edit was
    // posted, not left pending.
    EXPECT_TRUE(m.setData(m.index(1, 2), QString("edited")));
    EXPECT_EQ(t.cell(1, 2).toString(), "edited");
}

TEST(MemTableModel, DisabledControlsSilenceTheModelUntilEnabled)
{
    MemTable t = Lines();
    MemTableModel m(&t);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    // disableControls nests: after two calls, the first enableControls still sends nothing and
    // only the second brings the model up to date.
    t.disableControls();
    t.disableControls();
    // Five appended rows and one deletion go unseen while disabled, so the model still reports 3
    // rows.
    for (int i = 0; i < 5; ++i) {
        t.append();
        t.post();
    }
    t.first();
    t.deleteRow();
    EXPECT_EQ(m.rowCount(), 3); // the count the view knows
    t.enableControls();
    EXPECT_EQ(reset.count(), 0);
    t.enableControls();
    EXPECT_EQ(inserted.count(), 0);
    // The held-back changes arrive as one reset rather than row insertions, after which the model
    // shows 3 + 5 - 1 = 7 rows.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(m.rowCount(), 7);
}

TEST(MemTableModel, RefusedEditKeepsTheStoredValueAndTellsWhy)
{
    MemTable t = Lines();
    // A hook that always throws makes setData return false and keep the exception's message in
    // lastError.
    t.setBeforePost([](MemTable &) { throw std::runtime_error("no"); });
    MemTableModel m(&t);
    EXPECT_FALSE(m.setData(m.index(0, 2), QString("x")));
    EXPECT_EQ(m.lastError(), "no");
    // The cell keeps its loaded value and the table is back in Browse, so unlike a direct post the
    // refused edit is not left pending.
    EXPECT_EQ(t.cell(0, 2).toString(), "r1");
    EXPECT_EQ(t.state(), MemTable::State::Browse);
}

TEST(MemTableModel, ForgetsATableThatGoesAway)
{
    MemTableModel m;
    {
        // The table is destroyed at the end of this block while the model still points at it.
        MemTable t = Lines();
        m.setTable(&t);
        EXPECT_EQ(m.rowCount(), 3);
    }
    // Afterwards the model reports no rows and table() returns null.
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.table(), nullptr);
}

TEST(MemTable, InsertPutsANewRowBeforeTheCurrentOne)
{
    MemTable t = Lines();
    MemTableModel m(&t);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    int hookRuns = 0;
    t.setBeforePost([&hookRuns](MemTable &) { ++hookRuns; });

    // Row 1 is put in Edit with a pending remark before insert is called.
    t.setRecNo(1);
    t.edit();
    t.setFieldValue(u"remark", QString("pending"));
    t.insert(); // posts the pending edit first
    // The hook ran once, for the pending edit; the new row is in Insert state at index 1, in front
    // of the edited row, which moves to index 2.
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(t.state(), MemTable::State::Insert);
    EXPECT_EQ(t.recNo(), 1);
    t.setFieldValue(u"remark", QString("inserted"));
    t.post();
    EXPECT_EQ(hookRuns, 2);
    // The model announces one insertion, at row 1 (argument 1 of rowsInserted is the first
    // inserted row).
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    QStringList remarks;
    for (int r = 0; r < t.rowCount(); ++r)
        remarks << t.value(r, u"remark").toString();
    // The new row sits before the row that was current, and the pending edit was stored in that
    // row.
    EXPECT_EQ(remarks, (QStringList{"r1", "inserted", "pending", "r3"}));
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), "inserted");
    // The log lists the edit before the insert, the order in which they were posted.
    EXPECT_EQ(Statuses(t), (QList<MemTable::RowStatus>{MemTable::RowStatus::Modified, MemTable::RowStatus::Inserted}));

    // Cancelled, the inserted row goes and the cursor stays on the row it stood before.
    t.setRecNo(2);
    t.insert();
    EXPECT_EQ(t.rowCount(), 5);
    t.cancel();
    EXPECT_EQ(t.rowCount(), 4);
    // recNo stays 2, the index the new row took, which again holds the row it was put before.
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.fieldText(u"remark"), "pending");

    // In an empty table it is the first row.
    MemTable empty;
    empty.open({{"a", FieldKind::Integer}});
    empty.setCachedUpdates(true);
    // An empty table has no current row for insert to go before; it still creates row 0 and logs
    // it as Inserted.
    empty.insert();
    empty.setFieldValue(u"a", 7);
    empty.post();
    EXPECT_EQ(empty.rowCount(), 1);
    EXPECT_EQ(Statuses(empty), QList<MemTable::RowStatus>{MemTable::RowStatus::Inserted});
}

TEST(MemTable, FieldPositionsFollowTheTablesFields)
{
    MemTable t;
    t.open({{"a", FieldKind::Text}, {"B", FieldKind::Integer}});
    // With fields a and B, the names b, c, A resolve to 1, -1, 0: case is ignored and a missing
    // name gives -1.
    FieldPositions p({u"b", u"c", u"A"});
    EXPECT_EQ(p.in(t), (std::vector<int>{1, -1, 0}));
    // Reopening with other fields shows at the next in() call: with c, x, b the names give 2, 0,
    // -1.
    t.open({{"c", FieldKind::Text}, {"x", FieldKind::Text}, {"b", FieldKind::Text}});
    EXPECT_EQ(p.in(t), (std::vector<int>{2, 0, -1}));
    MemTable other;
    other.open({{"a", FieldKind::Text}});
    // After swapContents each table's positions follow the fields it now holds, so one
    // FieldPositions serves both.
    t.swapContents(other);
    EXPECT_EQ(p.in(t), (std::vector<int>{-1, -1, 0}));
    EXPECT_EQ(p.in(other), (std::vector<int>{2, 0, -1}));
    // A closed table has no fields, so every name gives -1.
    t.close();
    EXPECT_EQ(p.in(t), (std::vector<int>{-1, -1, -1}));
}

// A table loaded again and again: the positions follow each load's names,
// whether the load has as many fields as the last, the same names in another
// order, one name changed, or the very names of the last load.
TEST(MemTable, FieldPositionsFollowATableLoadedAgain)
{
    const auto fieldsOf = [](const QStringList &names) {
        QList<MemField> out;
        for (const QString &n : names)
            out.append({QString(n.data(), n.size()), FieldKind::Text}); // a copy of its own
        return out;
    };
    struct Case {
        QStringList names;
        std::vector<int> positions; // of b, c, A
    };
    // The loads keep the count, reorder it, repeat a load exactly, change one name (x replaces B,
    // so b gives -1) and change only case; each row lists the expected positions of b, c and A.
    const Case cases[] = {
        {{"a", "B", "c"}, {1, 2, 0}},
        {{"c", "B", "a"}, {1, 0, 2}},
        {{"c", "B", "a"}, {1, 0, 2}},
        {{"c", "x", "a"}, {-1, 0, 2}},
        {{"C", "b", "a"}, {1, 0, 2}},
        {{"b", "c", "a"}, {0, 1, 2}},
    };
    MemTable t;
    FieldPositions p({u"b", u"c", u"A"});
    for (const Case &c : cases) {
        t.open(fieldsOf(c.names));
        EXPECT_EQ(p.in(t), c.positions) << c.names.join(u',').toStdString();
    }
    // the names of the last load themselves, in the same order and turned round
    const QList<MemField> last = t.fields();
    // Reopening with the very fields the table holds still gives their positions, and reversing
    // them moves all three: b, c, a gives 0, 1, 2 and a, c, b gives 2, 1, 0.
    t.open(last);
    EXPECT_EQ(p.in(t), (std::vector<int>{0, 1, 2}));
    t.open({last[2], last[1], last[0]});
    EXPECT_EQ(p.in(t), (std::vector<int>{2, 1, 0}));
}

// A new row's values go straight into its cells: set by value or by the
// typed setters, they must come out exactly as an edit of a loaded row
// stores them (kind, conversion, null), and a cancelled new row must leave
// nothing in the cells the next new row takes.
TEST(MemTable, NewRowCellsHoldWhatAnEditStores)
{
    struct Case {
        const char16_t *field;
        QVariant value;
    };
    const Case cases[] = {
        {u"chargeitemid", 7.0},                    // a whole double into an integer column
        {u"chargeitemid", 7.5},                    // not whole: Qt's conversion
        {u"chargeitemid", QString(" 42 ")},
        {u"chargeitemid", qlonglong(9007199254740993)},
        {u"amt", 2.5},
        {u"amt", QString("")},                     // an empty text is no number
        {u"remark", QString()},                    // a null text is ''
        {u"remark", QString("东区车位")},
        {u"remark", QString("¥")},                 // two bytes of UTF-8
        {u"remark", QString("€5")},                // three
        {u"remark", QString::fromUtf16(u"厨房水表\U0001F4A7")}, // a surrogate pair: four
        {u"remark", QString(QChar(0xD800)) + "x"}, // half a pair: kept as it is
        {u"remark", QString(70, QChar(0x6C34))},   // longer than a short text
        {u"remark", 3.0},
        {u"startdate", QString("2024-02-29")},
        {u"startdate", QString("2023-02-29")},     // no such day: null
        {u"startdate", QString("2024-2-9")},       // not as stored: normalised
        {u"startdate", QString("")},
        {u"startdate", QDate(2024, 1, 31)},
        {u"flag", QString("0")},
        {u"by_chargeitemname", QVariant()},
    };
    for (const Case &c : cases) {
        const QString what = QString::fromUtf16(c.field) + " = " + c.value.toString() + " ("
                             + c.value.metaType().name() + ")";
        // Each case is first applied as an edit of loaded row 0, and the posted value becomes the
        // expectation.
        MemTable edited = Lines();
        edited.first();
        edited.setFieldValue(c.field, c.value);
        edited.post();
        const QVariant expected = edited.fieldValue(c.field);

        // The same value set on an appended row must equal that expectation in value and type,
        // both before and after post.
        MemTable added = Lines();
        added.append();
        added.setFieldValue(c.field, c.value);
        EXPECT_EQ(added.fieldValue(c.field), expected) << what.toStdString() << " (before the post)";
        added.post();
        const QVariant got = added.cell(added.rowCount() - 1, added.fieldIndex(c.field));
        EXPECT_EQ(got, expected) << what.toStdString();
        EXPECT_EQ(got.typeId(), expected.typeId()) << what.toStdString();

        // A third table sets the value through the setter that suits its type: setFieldDouble for
        // doubles, setFieldText for texts, setFieldValue for the rest.
        MemTable typed = Lines();
        typed.append();
        const int col = typed.fieldIndex(c.field);
        if (c.value.typeId() == QMetaType::Double)
            typed.setFieldDouble(col, c.value.toDouble());
        else if (c.value.typeId() == QMetaType::QString) {
            typed.setFieldText(col, c.value.toString());
            // the texts of a line written at once, a column the table lacks skipped; into a new row and an edited one
            const int cols[] = {-1, col, -1};
            const QString texts[] = {QStringLiteral("not kept"), c.value.toString(), QStringLiteral("not kept")};
            // The batch setter is tried on an appended row and on loaded row 0, and both are
            // checked against the same expectation.
            for (const bool newRow : {true, false}) {
                MemTable many = Lines();
                if (newRow)
                    many.append();
                else
                    many.first();
                many.setFieldTexts(cols, texts, 3);
                many.post();
                const int row = newRow ? many.rowCount() - 1 : 0;
                EXPECT_EQ(many.cell(row, col), expected) << what.toStdString() << " (texts at once)";
                EXPECT_EQ(many.cell(row, col).typeId(), expected.typeId()) << what.toStdString() << " (texts at once)";
            }
            if (c.value.toString().isValidUtf16()) { // (half a pair has no UTF-8)
                // A valid text is also given as its UTF-8 bytes through setFieldUtf8 and must be
                // stored as the QString would be.
                const QByteArray utf8 = c.value.toString().toUtf8();
                MemTable bytes = Lines();
                bytes.append();
                bytes.setFieldUtf8(col, utf8);
                bytes.post();
                EXPECT_EQ(bytes.cell(bytes.rowCount() - 1, col), expected) << what.toStdString() << " (UTF-8)";
            }
        } else
            typed.setFieldValue(col, c.value);
        typed.post();
        EXPECT_EQ(typed.cell(typed.rowCount() - 1, col), expected) << what.toStdString() << " (typed)";
    }

    // texts for columns of every kind at once, each as it alone would go in
    {
        const QStringList names = {"remark", "startdate", "amt", "by_chargeitemname", "chargeitemid", "flag"};
        const QString texts[] = {"东区车位", "2024-2-9", "2.5", "", "12", "0"};
        std::vector<int> cols;
        // One table sets the six texts one by one, the other in a single setFieldTexts call with
        // the same columns; their posted fourth rows (index 3) must be identical.
        MemTable one = Lines(), many = Lines();
        one.append();
        many.append();
        for (int i = 0; i < names.size(); ++i) {
            cols.push_back(one.fieldIndex(names[i]));
            one.setFieldText(cols.back(), texts[i]);
        }
        many.setFieldTexts(cols.data(), texts, int(cols.size()));
        one.post();
        many.post();
        EXPECT_EQ(many.rowValues(3), one.rowValues(3));
    }

    MemTable t = Lines();
    t.append();
    t.setFieldValue(u"remark", QString("not kept"));
    t.setFieldValue(u"amt", 9.0);
    // Values set on an appended row are written into its cells before post.
    EXPECT_EQ(t.cell(3, t.fieldIndex(u"remark")).toString(), "not kept"); // a new row's cells hold its values
    t.cancel();
    // After cancel, the next append must find remark and amt null, not the cancelled values.
    t.append();
    EXPECT_TRUE(t.fieldIsNull(u"remark"));
    EXPECT_TRUE(t.fieldIsNull(u"amt"));
    // fieldIsBlank is true for null and for an empty text, but not for a zero number.
    EXPECT_TRUE(t.fieldIsBlank(t.fieldIndex(u"amt")));
    t.setFieldValue(u"remark", QString(""));
    EXPECT_TRUE(t.fieldIsBlank(t.fieldIndex(u"remark")));
    t.setFieldValue(u"amt", 0.0);
    EXPECT_FALSE(t.fieldIsBlank(t.fieldIndex(u"amt")));
    t.post();
    ASSERT_EQ(Statuses(t), QList<MemTable::RowStatus>{MemTable::RowStatus::Inserted});
    // Index 5 is amt: the logged insert carries 0.0, a real zero, not null.
    EXPECT_EQ(t.changes()[0].values[5], QVariant(0.0));
}

// An edit of a loaded row keeps only the values set in it; every other value
// is the row's own. Each case's edit read back field by field while it
// lasts, then posted: the row holds the loaded values with the edit's in
// place, logged as modified with its loaded values exactly when one differs.
TEST(MemTable, AnEditReadsItsOwnValuesAndTheRowsOthers)
{
    struct Set {
        const char16_t *field;
        QVariant value;
    };
    struct Case {
        const char *what;
        QList<Set> sets;
    };
    const Case cases[] = {
        {"one text", {{u"remark", QString("新")}}},
        {"a text set to what it holds", {{u"remark", QString("r2")}}},
        {"set and set back", {{u"amt", 9.0}, {u"amt", 3.0}}},
        {"a number as text", {{u"amt", QString("4.25")}, {u"chargeitemid", QString("77")}}},
        {"an integer as a whole double", {{u"chargeitemid", 20.0}}},
        {"emptied", {{u"remark", QString()}, {u"startdate", QString()}, {u"by_chargeitemname", QVariant()}}},
        {"a null cell given a value", {{u"updatetime", QString("2024-03-05 10:00:00")}}},
        {"every field", {{u"saledetailid", 5}, {u"chargeitemid", 6}, {u"remark", QString("x")},
                         {u"startdate", QString("2024-2-9")}, {u"updatetime", QVariant()}, {u"amt", 0.0},
                         {u"flag", false}, {u"by_chargeitemname", QString("y")}}},
    };
    for (const Case &c : cases) {
        MemTable t = Lines();
        const int row = 1;
        // Row 1's loaded values are the baseline; expected starts as a copy and takes each set
        // value coerced to its column's kind.
        const QList<QVariant> loaded = t.rowValues(row);
        QList<QVariant> expected = loaded;
        t.setRecNo(row);
        t.edit();
        for (const Set &s : c.sets) {
            const int col = t.fieldIndex(s.field);
            t.setFieldValue(col, s.value);
            // A field set twice keeps only the last coerced value, as the set-and-set-back case
            // needs.
            expected[col] = MemTable::coerce(t.field(col).kind, s.value);
        }
        // While the edit lasts, every read is checked for set and unset columns alike: a null
        // reads as an empty QString, counts as blank and gives 0 from the numeric reads.
        for (int col = 0; col < t.fieldCount(); ++col) {
            const std::string at = std::string(c.what) + " / " + t.field(col).name.toStdString();
            const QVariant &e = expected[col];
            const bool null = !e.isValid() || e.isNull();
            EXPECT_EQ(t.fieldValue(col), e) << at;
            EXPECT_EQ(t.fieldValue(col).typeId(), e.typeId()) << at;
            EXPECT_EQ(t.fieldText(col), null ? QString() : e.toString()) << at;
            EXPECT_EQ(t.fieldIsBlank(col), null || e.toString().isEmpty()) << at;
            if (t.field(col).kind == FieldKind::Real || t.field(col).kind == FieldKind::Integer) {
                EXPECT_EQ(t.fieldDouble(col), null ? 0.0 : e.toDouble()) << at;
                EXPECT_EQ(t.fieldInt(col), null ? 0 : e.toLongLong()) << at;
            }
            // The stored cell must keep the loaded value during the edit; only post writes the
            // edit into the row.
            EXPECT_EQ(t.cell(row, col), loaded[col]) << at << " (the cell during the edit)";
        }
        t.post();
        bool differs = false;
        for (int col = 0; col < t.fieldCount(); ++col) {
            // A column differs when the values compare unequal or only one of them is valid, so
            // setting null over a value, or a value over null, counts. In set-and-set-back amt
            // ends at 3.0, its loaded value, so no column differs.
            differs = differs || !(loaded[col] == expected[col]) || loaded[col].isValid() != expected[col].isValid();
            EXPECT_EQ(t.cell(row, col), expected[col]) << c.what << " / " << t.field(col).name.toStdString();
            EXPECT_EQ(t.cell(row, col).typeId(), expected[col].typeId()) << c.what;
        }
        // The row is Modified exactly when some column differs, otherwise Unchanged.
        EXPECT_EQ(t.rowStatus(row), differs ? MemTable::RowStatus::Modified : MemTable::RowStatus::Unchanged) << c.what;
        if (differs) {
            // A modified row has one log entry holding the loaded row as original and the coerced
            // values.
            ASSERT_EQ(t.changes().size(), 1) << c.what;
            EXPECT_EQ(t.changes().first().original, loaded) << c.what;
            EXPECT_EQ(t.changes().first().values, expected) << c.what;
        }
        // Rows 0 and 2 must equal those of a freshly built table, so the edit touched no other
        // row.
        for (const int other : {0, 2})
            EXPECT_EQ(t.rowValues(other), Lines().rowValues(other)) << c.what;
    }
}
