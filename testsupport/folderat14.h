#pragma once
// A program folder as the build of database version 14 (ef5d5d5) made it
// with its set-up (its schema scripts, testsupport/fixtures/atef5d5d5) and
// left it after a receipt of a house that holds two items twice, written by
// that build's statements: its receipt lines name no house row (that build
// had no such column) and its recompute set the rows as its rule did.
//
// House 6-101 (houseid 1), start-day setting 1 (the set-up's is 0; this
// office set 1):
//  - 停车费 (item 1, 100.00 a month) in two rows (1 and 2), both paid to
//    2023-12-31 before the receipt;
//  - 水费 (item 2, metered at 3.2) as two meters: row 3 from 2023-01-01
//    read at 100 and paid to 2023-12-31, row 4 a new meter from 2024-01-01
//    at 0;
//  - receipt SK0001 of 2024-01-05, as that build's house pick proposed it:
//    one 停车费 line 2024-01-01..2024-02-29 of quantity 2 (the rows summed),
//    one 水费 line 2024-01-01..2024-01-31 read 100→130, and a 水费 line the
//    clerk added for the new meter, 0→5 without dates. That build's
//    recompute left both 停车费 rows paid to 2024-02-29 and both 水费 rows
//    at 2024-01-31 / 130 (the second meter's 5 lost), bases kept.
#include <QString>

inline constexpr qint64 kAt14House = 1, kAt14Parking = 1, kAt14Water = 2, kAt14Receipt = 1;
inline constexpr char kAt14HouseCode[] = "6-101";

// Makes the folder's three database files (the grid database of the current
// build: upgrades never touch it). Throws SqlError.
void MakeFolderAtVersion14(const QString &folder);

// A house of a folder at version 14 (`folder`, made with that build's schema:
// MakeFolderAtVersion14 or an old folder of OldFolder::UpgradedByTheEarlierStep14)
// whose 水费 (item 2, at the folder's price) meter was set up read at 100 and
// paid to 2024-05-31, read 100→200 on receipt SK9001 (2024-06), then a slip
// 120→130 (2024-07) saved on receipt SK9002 and voided, with their operation
// log rows, each change followed by that build's recompute: the slip moved
// the meter back to 130, the void returned it to 200, so the row stands at
// 2024-06-30 / 200. No line of the folder ends at 120. Throws SqlError.
inline constexpr qint64 kSlipHouse = 900, kSlipRow = 9001, kSlipValidReceipt = 90001, kSlipVoidedReceipt = 90002;
inline constexpr char kSlipHouseCode[] = "9-101";
void AddAVoidedMeterSlipAt14(const QString &folder);
