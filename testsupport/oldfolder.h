#pragma once
// Program folders as earlier builds left them, for the upgrade tests: made
// from the schema scripts of the build before database version 11
// (testsupport/fixtures/before_v11), with the houses and receipts below.
#include <QList>
#include <QString>
#include <QStringList>

enum class OldFolder {
    // As the build before version 11 made it and used it: version 10, its
    // update database holding steps up to version 10.
    MadeBeforeVersion11,
    // The same folder after a build of version 11 started on it with that
    // update database: marked version 11, without the table version 11
    // creates.
    MarkedVersion11WithoutItsTable,
    // An office's folder (OfficeHouses below): used with the build before
    // version 11, then with the build that marked it 11 without the table
    // (its saves kept the receipts but not the house rows, its voids
    // failed), every statement as those builds ran it.
    UsedAtBrokenVersion11,
    // That office (with 1-109 below) upgraded to version 12 by the build of
    // version 12 (59311e4) and worked by it for months: the houses of
    // OfficeHousesAtVersion12, its update database that build's.
    WorkedAtVersion12,
    // That folder worked further at version 12 (the clerk's edits after
    // receipts of HousesOfClerkEdits, besides 2-104's new meter and 2-107's
    // date set back), then taken to version 13 by the build of 6cd4159 on
    // kEarlierStep13Day: its step of version 13, and its upgrade log entry
    // ("数据升级到第 13 版"); then worked by that build (4-107's receipt read
    // on from what its 收据开单 proposed, with its operation log row).
    UpgradedByTheEarlierStep13,
    // That folder taken to version 14 by the build of ef5d5d5 on
    // atef5d5d5::kStep14Day (testsupport/atef5d5d5.h: its step of 14 as it
    // ran on this folder, returning 4-107's row from the 530 its receipt
    // after step 13 read to the new meter's 5, its upgrade log entry, its
    // update database), then worked by that build: 4-101's next receipt read
    // from the 5 that step had put back to 540.
    UpgradedByTheEarlierStep14,
    // A folder made at version 13 by the set-up of 6cd4159 (its schema
    // scripts, testsupport/fixtures/at6cd4159) and worked by that build:
    // 2-102 (never paid, its receipt from March voided), 2-103 (its January
    // voided), 2-104 (read 100→200→220, then the new meter's 3 typed) and the
    // 3-1xx houses of OfficeHousesAtVersion12; its upgrade log holds the
    // maker's notes only.
    MadeAtVersion13,
};

// The receipts the builds of versions 12 and 13 saved, voided and un-voided
// carry the operation log rows those builds wrote, on a clock that runs on
// (a receipt billed in January and entered in March is logged in March);
// those of the builds before have none here, as in an office that cleared
// its oldest operation log rows (系统日志).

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

// The office of OldFolder::UsedAtBrokenVersion11 (start-day setting 1;
// 物业费 100 a month, 水费 metered ×2 at 3.5, 面积管理费 1.5 per m² a month by
// the formula 面积*单价*数量): its houses, and what the next receipt of each
// must charge once its rows agree with its receipts (水费 read at
// `nextReading`).
struct OfficeHouse {
    qint64 id;
    const char *code;
    const char *story;
    double nextReading;
    double nextTotal;
};
inline constexpr qint64 kOfficeFee = 1, kOfficeWater = 2, kOfficeArea = 3;
QList<OfficeHouse> OfficeHouses();

// The houses of OldFolder::WorkedAtVersion12 beyond the office above (which
// it holds too, with 1-109: paid to 2023-12-31, its January voided by the
// rule before version 11 and paid again at the broken 11). 物业费, 水费 and
// 面积管理费 as above, 季度服务费 30 a quarter (04) and 装修押金 (05, a
// deposit) added at version 12; each house's rows start 2023-01-01 paid to
// 2023-12-31 unless its story says. The 2-1xx houses are the cases of the
// version-12 build's users, 3-1xx houses whose rows agree with their
// receipts.
struct HouseAtVersion12 {
    qint64 id;
    const char *code;
    const char *story;
};
QList<HouseAtVersion12> OfficeHousesAtVersion12();

// The houses of OldFolder::UpgradedByTheEarlierStep13 beyond those: a
// clerk's value typed in the house editor after their receipts (水费 unless
// the story says), and 4-109 set up at a reading below where its first
// receipt started.
QList<HouseAtVersion12> HousesOfClerkEdits();

// The day the build of 6cd4159 took OldFolder::UpgradedByTheEarlierStep13
// to version 13 (its upgrade log entry's day): the office's receipts of 2024
// before it, 4-107's of 2024-06-05 after it.
inline constexpr char kEarlierStep13Day[] = "2024-06-03";

// Makes the folder's three database files (the grid database of the current
// build: upgrades never touch it). Throws SqlError.
void MakeOldProgramFolder(const QString &folder, OldFolder kind);
