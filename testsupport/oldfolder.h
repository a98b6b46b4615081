#pragma once
// Program folders as earlier builds left them, for the upgrade tests: made
// from the schema scripts of the build before database version 11
// (testsupport/fixtures/before_v11), with the houses and receipts below.
#include <QString>

enum class OldFolder {
    // As the build before version 11 made it and used it: version 10, its
    // update database holding steps up to version 10.
    MadeBeforeVersion11,
    // The same folder after a build of version 11 started on it with that
    // update database: marked version 11, without the table version 11
    // creates.
    MarkedVersion11WithoutItsTable,
};

// The houses and the charge item of an old folder: 水费 (metered, price
// 3.2) on
//  - house 1-101: set up read at 100; a valid receipt of today 100→120
//    (kOldReceipt), so the house row reads 120;
//  - house 1-102: set up read at 50; a receipt 50→70 that the earlier rule
//    voided (kOldVoidedReceipt): the row holds no paid-up date and reading,
//    quantity and price 0.
inline constexpr qint64 kOldHouse = 1, kOldVoidedHouse = 2, kOldWaterItem = 1;
inline constexpr qint64 kOldReceipt = 1, kOldVoidedReceipt = 2;
inline constexpr char kOldHouseCode[] = "1-101";

// Makes the folder's three database files (the grid database of the current
// build: upgrades never touch it). Throws SqlError.
void MakeOldProgramFolder(const QString &folder, OldFolder kind);
