#pragma once
// A program folder as the build of database version 20 (e3dcf51) left it
// after its own save engine, house editor, void and 取消作废 worked on it
// (testsupport/fixtures/ate3dcf51/filled.sql): items 物业费 (1, periodic),
// 水费 (2, metered at 3.2), 停车费 (3, periodic), houses 1-101..1-106, and
// what that build's recompute left in the rows:
//  - 1-101 (row 11 物业费, row 12 水费 from 100): months to 2024-04-30; the
//    meter read 100→150, then 150→170 and a new meter 0→5 (confirmed) on one
//    receipt, 5→20 (receipt 3, voided), 20→32; receipt 1's first line
//    re-priced in 修改单据. Row 12 stands at 32.
//  - 1-102: 停车费 held twice (rows 21 and 22, each its own lines), 水费 row 23
//    500→520, 止码 set to 530 in 业主资料, then 530→545.
//  - 1-103 (row 31 水费 from 0): 0→8, 止码 set to 610, 610→620 (receipt 8,
//    voided and restored).
//  - 1-104: 物业费 row 41 with 截止日期 set to 2024-02-29, three months, a
//    month after voided (receipt 10); 水费 row 42 9990→9999 and a new meter
//    0→20 on one receipt.
//  - 1-105 (row 51 水费 from 150): a new meter 0→20 (confirmed), 20→40, 单价
//    set to 3.5, 40→55.
// The update database is that build's (its steps up to version 20), the grid
// database the current build's (upgrades never touch it).
#include <QString>

inline constexpr qint64 kAt20VoidedMeterReceipt = 3, kAt20WaterOf101 = 12, kAt20RestoredReceipt = 8;

// Makes the folder's three database files. Throws SqlError.
void MakeFolderThePreviousBuildFilled(const QString &folder);
