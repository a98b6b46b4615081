// Copies of a MemTable share their cells until one of them changes: a copy
// costs no memory for its cells, and a change to either side leaves the
// other exactly as it was, also while the other is read on another thread.
#include "core/db/memtable.h"
#include "testsupport/residentmemory.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

// Everything a reader of a table can see: fields, cells with their types,
// row states, the cursor and the edit state, and the change log, a line
// each.
std::string Seen(const MemTable &t)
{
    const auto shown = [](const QVariant &v) {
        return v.isValid() ? QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString())
                           : QStringLiteral("null");
    };
    QStringList out;
    out << QStringLiteral("active %1 state %2 row %3 eof %4 bof %5")
               .arg(t.isActive())
               .arg(int(t.state()))
               .arg(t.recNo())
               .arg(t.eof())
               .arg(t.bof());
    out << t.fieldNames().join(u',');
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells{QString::number(int(t.rowStatus(r)))};
        for (int c = 0; c < t.fieldCount(); ++c)
            cells << shown(t.cell(r, c));
        out << cells.join(u'|');
    }
    if (t.state() == MemTable::State::Edit || t.state() == MemTable::State::Insert)
        for (int c = 0; c < t.fieldCount(); ++c)
            out << QStringLiteral("buffer ") + shown(t.fieldValue(c));
    for (const MemTable::ChangedRow &ch : t.changes()) {
        QStringList row{QStringLiteral("log %1").arg(int(ch.status))};
        for (const QVariant &v : ch.values)
            row << shown(v);
        row << QStringLiteral("was");
        for (const QVariant &v : ch.original)
            row << shown(v);
        out << row.join(u'|');
    }
    return out.join(u'\n').toStdString();
}

// A list with cached updates: numbers, texts, dates and flags with nulls,
// one row already changed and one deleted (so the log has both).
void FillList(MemTable &t, int rows = 40)
{
    t.open({{"id", FieldKind::Integer},
            {"name", FieldKind::Text},
            {"amt", FieldKind::Real},
            {"stop", FieldKind::Boolean},
            {"day", FieldKind::Date}});
    t.setCachedUpdates(true);
    t.reserveRows(rows);
    for (int i = 0; i < rows; ++i) {
        const QVariant row[] = {qlonglong(i), i % 9 == 0 ? QVariant() : QVariant(QStringLiteral("业主%1").arg(i % 7)),
                                i % 4 == 0 ? QVariant() : QVariant(i * 1.25), QVariant(i % 3 == 0),
                                QStringLiteral("2024-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))};
        t.appendLoadedRow(row);
    }
    t.finishLoad();
    t.setRecNo(5);
    t.setFieldValue(u"name", QStringLiteral("改名"));
    t.post();
    t.setRecNo(7);
    t.deleteRow();
    t.setRecNo(2);
}

// Changes every kind of storage of a table: a cell, the row list, a slot
// freed and used again, a loader's row.
void ChangeAll(MemTable &t, int row)
{
    t.setRecNo(row);
    t.setFieldValue(u"name", QStringLiteral("界面改"));
    t.post();
    t.append();
    t.setFieldValue(u"id", 1);
    t.post();
    t.first();
    t.deleteRow();
    t.appendLoadedNullRow();
    t.setLoadedInt(0, 5);
    t.setLoadedText(1, "载", 3);
}

struct Mutation {
    const char *name;
    std::function<void(MemTable &)> before; // on the table before it is copied (may be empty)
    std::function<void(MemTable &)> change; // on one side after the copy
};

std::vector<Mutation> Mutations()
{
    return {
        {"edit and post", {},
         [](MemTable &t) {
             t.setRecNo(3);
             t.setFieldValue(u"amt", 99.5);
             t.setFieldValue(u"name", QVariant());
             t.post();
         }},
        {"an edit posted by moving on", {},
         [](MemTable &t) {
             t.setFieldValue(u"id", 1000);
             t.next();
         }},
        {"append", {},
         [](MemTable &t) {
             t.append();
             t.setFieldValue(u"id", 500);
             t.setFieldValue(u"name", QStringLiteral("新户"));
             t.post();
         }},
        {"insert", {},
         [](MemTable &t) {
             t.setRecNo(10);
             t.insert();
             t.setFieldValue(u"day", QStringLiteral("2025-01-01"));
             t.post();
         }},
        {"delete", {},
         [](MemTable &t) {
             t.setRecNo(0);
             t.deleteRow();
             t.last();
             t.deleteRow();
         }},
        {"delete, then append into the freed slot", {},
         [](MemTable &t) {
             t.setRecNo(12);
             t.deleteRow();
             t.append();
             t.setFieldValue(u"stop", true);
             t.post();
         }},
        {"clear the rows", {}, [](MemTable &t) { t.clearRows(); }},
        {"a loader's rows", {},
         [](MemTable &t) {
             t.reserveRows(t.rowCount() + 2);
             t.appendLoadedNullRow();
             t.setLoadedInt(0, 77);
             t.setLoadedText(1, "载入", 6);
             t.setLoadedDouble(2, 2.5);
             t.setLoadedBool(3, true);
             t.setLoadedValue(4, QStringLiteral("2024-12-31"));
             const QVariant row[] = {qlonglong(78), QStringLiteral("又一户"), QVariant(), false, QVariant()};
             t.appendLoadedRow(row);
             t.finishLoad();
         }},
        {"a loader's cells of a row appended before the copy",
         [](MemTable &t) { t.appendLoadedNullRow(); },
         [](MemTable &t) {
             t.setLoadedInt(0, 90);
             t.setLoadedText(1, "半行", 6);
             t.finishLoad();
         }},
        {"swap contents, then change the swapped-out rows", {},
         [](MemTable &t) {
             MemTable other;
             other.open({{"x", FieldKind::Text}});
             const QVariant one = QStringLiteral("一");
             other.appendLoadedRow(&one);
             other.finishLoad();
             t.swapContents(other);
             ChangeAll(other, 1);
         }},
        {"close and open", {},
         [](MemTable &t) {
             t.close();
             t.open({{"k", FieldKind::Integer}});
             const QVariant one = qlonglong(1);
             t.appendLoadedRow(&one);
             t.finishLoad();
         }},
        {"cancel an appended row",
         [](MemTable &t) {
             t.append();
             t.setFieldValue(u"id", 700);
         },
         [](MemTable &t) { t.cancel(); }},
        {"post an appended row",
         [](MemTable &t) {
             t.append();
             t.setFieldValue(u"id", 701);
         },
         [](MemTable &t) { t.post(); }},
        {"forget the log", {}, [](MemTable &t) { t.mergeChangeLog(); }},
    };
}

} // namespace

// Each change, made to the table a copy was taken of and to the copy: the
// changed side ends as a table that was never copied ends after the same
// change, and the other side is exactly as it was.
TEST(MemTableSharing, AChangeToEitherSideLeavesTheOtherAsItWas)
{
    for (const Mutation &m : Mutations()) {
        for (const bool changeTheCopy : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (changeTheCopy ? ", the copy changed" : ", the original changed"));
            MemTable alone;
            FillList(alone);
            if (m.before)
                m.before(alone);
            MemTable original;
            FillList(original);
            if (m.before)
                m.before(original);
            const std::string was = Seen(original);
            ASSERT_EQ(was, Seen(alone));
            auto copy = std::make_unique<MemTable>(original);
            EXPECT_TRUE(original.sharesCells());
            EXPECT_TRUE(copy->sharesCells());
            ASSERT_EQ(Seen(*copy), was);

            MemTable &changed = changeTheCopy ? *copy : original;
            const MemTable &kept = changeTheCopy ? original : *copy;
            m.change(alone);
            m.change(changed);
            EXPECT_EQ(Seen(changed), Seen(alone));
            EXPECT_NE(Seen(changed), was);
            EXPECT_EQ(Seen(kept), was);
            EXPECT_FALSE(kept.sharesCells()); // the changed side took cells of its own
            if (!changeTheCopy) {
                copy.reset(); // and the copy going changes neither
                EXPECT_EQ(Seen(original), Seen(alone));
            } else {
                EXPECT_EQ(Seen(original), was);
            }
        }
    }
}

// Reading, moving the cursor, an edit not posted or cancelled, a search and
// the log's reading copy nothing; a copy of a copy shares too.
TEST(MemTableSharing, ReadsAndCursorMovesKeepTheCellsShared)
{
    MemTable original;
    FillList(original);
    const MemTable copy(original);
    const MemTable copyOfCopy(copy);
    const size_t memory = original.cellMemory();
    EXPECT_GT(memory, 0u);
    EXPECT_EQ(copy.cellMemory(), memory); // the same cells

    original.first();
    while (original.next())
        (void)original.cell(original.recNo(), 1);
    original.prior();
    EXPECT_TRUE(original.locate(u"name", QStringLiteral("业主3")));
    (void)original.findRow({"id"}, {qlonglong(20)});
    (void)original.changes();
    (void)original.hasChanges();
    original.edit();
    original.setFieldValue(u"amt", 5.0);
    EXPECT_DOUBLE_EQ(original.fieldDouble(u"amt"), 5.0);
    original.cancel();
    original.edit();
    original.post(); // nothing changed: nothing written
    (void)original.rowValues(0);
    (void)original.numberAt(1, 2);
    (void)original.textId(1, 1);
    EXPECT_TRUE(original.sharesCells());

    MemTable merged;
    FillList(merged);
    merged.mergeChangeLog();
    const MemTable mergedCopy(merged);
    merged.mergeChangeLog(); // an empty log: nothing to forget
    EXPECT_TRUE(merged.sharesCells());

    MemTable assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.sharesCells());
    EXPECT_EQ(Seen(assigned), Seen(copy));
}

// The snapshot an export takes of a large list costs no copy of its cells:
// the process grows by far less than the cells take; the first change of
// the list then gives it cells of its own.
TEST(MemTableSharing, ACopyOfALargeTableTakesNoMemoryForItsCells)
{
    constexpr int kRows = 100000;
    MemTable list;
    list.open({{"code", FieldKind::Text}, {"name", FieldKind::Text}, {"phone", FieldKind::Text},
               {"area", FieldKind::Real}, {"due", FieldKind::Real}, {"count", FieldKind::Integer}});
    list.reserveRows(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QVariant row[] = {QStringLiteral("%1-%2").arg(i / 100 + 1).arg(i % 100 + 101),
                                QStringLiteral("业主%1").arg(i), QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                                60.0 + i % 900 / 10.0, double(i % 5000), qlonglong(i)};
        list.appendLoadedRow(row);
    }
    list.finishLoad();
    const long long cells = (long long)list.cellMemory();
    ASSERT_GT(cells, 8LL << 20);

    const long long before = ResidentBytes();
    auto snapshot = std::make_unique<MemTable>(list);
    const long long grown = ResidentBytes() - before;
    EXPECT_LT(grown, cells / 8) << "a copy of " << cells << " bytes of cells grew the process by " << grown;
    EXPECT_EQ(snapshot->cell(kRows - 1, 1).toString(), QStringLiteral("业主%1").arg(kRows - 1));

    list.setRecNo(kRows - 1);
    list.setFieldValue(u"name", QStringLiteral("改"));
    list.post();
    EXPECT_EQ(snapshot->cell(kRows - 1, 1).toString(), QStringLiteral("业主%1").arg(kRows - 1));
    EXPECT_EQ(list.cell(kRows - 1, 1).toString(), QStringLiteral("改"));
    snapshot.reset();
    EXPECT_EQ(list.cell(kRows - 2, 1).toString(), QStringLiteral("业主%1").arg(kRows - 2));
}

namespace {

// Waits at most a minute until `t` holds its cells alone, learnt from the
// table's own count only: nothing else passes between the two threads, so
// only the count may order the other side's reads of the cells before the
// writes in place that follow (the thread sanitizer sees any that it does
// not). The count is polled: that the other side has let go becomes visible
// in time on any processor, while one look right after some other signal
// might still see the count from before.
bool WaitAlone(const MemTable &t)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (t.sharesCells()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// A worker reads its copy (as an export does) while the table it came from
// changes and goes on the UI thread, round after round: both change at
// once; the worker's copy goes first and the UI table, alone again, is
// changed in place; the UI table goes first and the worker's copy is
// changed in place. Under the sanitizers, and under the thread sanitizer
// (-DPROPFEE_TSAN=ON, README "Building and testing"), which sees any write
// that is not ordered after the other side's reads.
TEST(MemTableSharing, AWorkerReadsItsCopyWhileTheOriginalChangesAndGoes)
{
    constexpr int kRounds = 300;
    constexpr int kRows = 600;
    const auto sum = [](const MemTable &t) {
        qint64 s = 0;
        for (int r = 0; r < t.rowCount(); ++r) {
            s += t.cell(r, 0).toLongLong();
            s += t.cellIsNull(r, 1) ? 0 : t.textOfId(1, t.textId(r, 1)).size();
            s += qint64(t.numberAt(r, 2) * 4);
        }
        return s;
    };
    MemTable model;
    FillList(model, kRows);
    const qint64 want = sum(model);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int kind = round % 3;
        auto ui = std::make_unique<MemTable>();
        FillList(*ui, kRows); // no other copy shares it
        auto copy = std::make_unique<MemTable>(*ui);
        std::atomic<int> workerAlone{-1};
        std::promise<qint64> read;
        std::future<qint64> result = read.get_future();
        std::thread worker([&, c = std::move(copy)]() mutable {
            const qint64 s = sum(*c);
            if (kind == 0 && round % 2 == 1) {
                ChangeAll(*c, round % kRows); // while the UI side changes its own
            } else if (kind == 1) {
                c.reset();
            } else if (kind == 2) {
                workerAlone = WaitAlone(*c) ? 1 : 0;
                ChangeAll(*c, round % kRows);
            }
            read.set_value(s);
        });
        if (kind == 0) {
            ChangeAll(*ui, round % kRows);
        } else if (kind == 1) {
            EXPECT_TRUE(WaitAlone(*ui)) << "the worker's copy gone: alone again, changed in place";
            ChangeAll(*ui, round % kRows);
        } else {
            EXPECT_EQ(sum(*ui), want);
        }
        ui.reset();
        const bool done = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!done) {
            worker.detach();
            FAIL() << "the worker did not finish in a minute";
        }
        worker.join();
        EXPECT_EQ(result.get(), want);
        if (kind == 2) {
            EXPECT_EQ(workerAlone.load(), 1) << "the UI table gone: changed in place";
        }
    }
}
