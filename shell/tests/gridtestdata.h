/*
 * Builds small in-memory MemTables for the grid tests. FillTable opens a table with the given
 * fields, appends each row and finishes the load; FillReceiptLines uses it for six receipt lines.
 * Their amounts sum to 177.75 with one empty amount, and owner 李四 has two lines, which the summary
 * and grouping tests rely on.
 */
#pragma once
// Small tables for the grid tests.
#include "core/db/memtable.h"

#include <QVariant>
#include <initializer_list>

inline void FillTable(MemTable &t, QList<MemField> fields, std::initializer_list<QList<QVariant>> rows)
{
    t.open(std::move(fields));
    for (const QList<QVariant> &r : rows) {
        QList<QVariant> row = r;
        // Short rows are padded with empty values up to the field count, because appendLoadedRow
        // reads one value per field from the row's data.
        while (row.size() < t.fieldCount())
            row.append(QVariant());
        t.appendLoadedRow(row.constData());
    }
    t.finishLoad();
}

// Receipt lines: house, owner, building, amt, qty, billdate.
inline void FillReceiptLines(MemTable &t)
{
    FillTable(t,
              {{"houseno", FieldKind::Text}, {"owner", FieldKind::Text}, {"building", FieldKind::Text},
               {"amt", FieldKind::Real}, {"qty", FieldKind::Integer}, {"billdate", FieldKind::Date}},
              {
                  {"1-101", QStringLiteral("张三"), QStringLiteral("1栋"), 100.5, 2, "2023-08-01"},
                  {"2-201", QStringLiteral("李四"), QStringLiteral("2栋"), 20.0, 1, "2023-07-15"},
                  {"1-102", QStringLiteral("王五"), QStringLiteral("1栋"), 0.0, 0, "2023-08-03"},
                  {"3-301", QStringLiteral("赵六"), QStringLiteral("3栋"), QVariant(), 5, QVariant()},
                  {"2-202", QStringLiteral("李四"), QStringLiteral("2栋"), 7.25, 3, "2023-06-30"},
                  {"1-103", QStringLiteral("阿七"), QStringLiteral("1栋"), 50.0, 1, "2023-08-02"},
              });
}
