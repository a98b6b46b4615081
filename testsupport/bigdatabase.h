#pragma once
#include <QString>

// A big main database for benchmarks: the shipped schema filled with many
// houses, their charge items and a long receipt history, so that a
// benchmark measures statements against the sizes an office reaches.
//
// Built once per layout and schema into the build tree
// (<build>/bench-data/), then reused: each benchmark copies the file into a
// program folder of its own (FixtureDb's constructor takes it), so what one
// benchmark writes never reaches another.
//
// The layout, deterministic for a given spec:
//   - charge items 1..10 (codes S01..S10): 1-4 and 6 periodic monthly
//     (物业费, 卫生费, 电梯费, 车位费, 有线电视费; 6 has the formula 面积*单价),
//     5 shared energy (公摊电费, kind 4), 7 metered water (水费, step plan 1
//     of three tiers), 8 metered electricity (电费, multiplier 2), 9 deposit
//     (装修押金, kind 3), 10 one-off (门禁卡费, kind 2);
//   - houses 1..houses (tablecode "A01-00001", owner "业主1", area, units,
//     floors), each holding items 1-8 in aa_housechargeitem;
//   - history houses 1..historyHouses: `months` monthly receipts each (from
//     January 2019), every receipt one line of each of the ten items, every
//     50th receipt void; their state rows are paid up to the last receipt;
//   - the remaining receipt lines spread as receipts of ten lines over the
//     other houses in turn, dated in 2023.
struct BigDatabaseSpec {
    int houses = 100000;
    qint64 receiptLines = 1000000;
    int historyHouses = 1000;
    int months = 60;
};

struct BigDatabaseInfo {
    QString path;          // the cached file (never write to it)
    qint64 houses = 0;
    qint64 receipts = 0;
    qint64 lines = 0;
    qint64 historyHouse = 1; // a house with the whole monthly history
    int linesPerReceipt = 10;
};

// The cached database of the spec, built first when missing. Throws
// SqlError when it cannot be built.
BigDatabaseInfo BigDatabase(const BigDatabaseSpec &spec = {});
