#pragma once
// The earlier form of the step of version 13, on the folders an earlier
// build took to 13: whether a folder went through it (EarlierStep13Of), and
// the order of a value kept for a house row, the item's receipts and that
// step, as the folder tells it: what the upgrade's repairs of versions 14
// and 16 decide a clerk's overwritten value by (rowsfromreceipts.h,
// earlierstep14.h). The step of version 13 itself has no work any more (its
// step of an earlier build set rows that were right; version 14 does its
// work).
//
// That step set every row of an item to its latest valid line wherever the
// row looked behind it, also where the row held a value a clerk had typed in
// the house editor after the receipts (kept in the row's kept base, known
// 1). A row standing where the step put it whose kept base holds a value the
// step would have moved is judged (KeptValueJudge):
//  - a receipt of the item worked (saved, changed, voided, un-voided) on a
//    later day than the step had the row recomputed since: the row is where
//    that receipt put it (ReceiptSince);
//  - the value goes back (Back) only where every receipt of the item came
//    before the step's day, none is voided, no valid line starts from the
//    value, and it cannot be the row's state before its receipts;
//  - otherwise the folder cannot tell (Listed, with why).
// A receipt's day is that of its operation log rows, which prove an order
// only where the log is whole (OperationLog).
#include "receipts/upgrade/repairrows.h"

#include <QDate>
#include <QHash>
#include <QString>

inline constexpr int kEarlierHouseRowsRepairVersion = 13; // no work of its own now

// The earlier form of the step of version 13 on a folder (EarlierStep13Of).
struct EarlierStep13 {
    bool ran = false;
    QDate on; // the day of that upgrade, where the upgrade log tells it
    // made at version 13 by that build's set-up: no step of 13 and no rule
    // of the builds before it ran on the folder
    bool madeAt13 = false;
};

// Whether the folder being upgraded from `fromVersion` went through the
// earlier form of the step of version 13, as the folder shows it: only a
// folder at 13 can have, and it has where its upgrade log (升级日志, beside
// its databases, with the entries waiting or kept in the database) holds an
// entry of reaching version 13 (that build wrote it after its step: its day
// is `on`) or of reaching a version below 13 (the folder was upgraded before
// and stands at 13: only that step took folders there), or where its
// database holds kept bases with known 0 (only the statements of versions 11
// and 12 write them, on a folder being upgraded). A folder at 13 with none
// of these was made at version 13 by that build's set-up (`madeAt13`): no
// step of 13 ever ran on it.
EarlierStep13 EarlierStep13Of(SqlConnection &conn, int fromVersion);

// The operation log (系统日志, xt_log) as evidence of when receipts were
// worked: the rows of a receipt's save (新增), change (修改, 新增 or 删除 of
// lines), void, un-void and delete, not of a print, an export or a message.
// It proves an order only where it is whole:
//  - its days rise with its keys: where a row holds an earlier day than a row
//    written before it, the computer's clock once went back, and no day of
//    the log tells what came first (clockWentBack says where);
//  - every receipt has its rows: a receipt without any while other receipts
//    of the folder have them lost its rows (the log was trimmed), and its
//    bill date may be an older day typed for it (receiptsLogged).
// A receipt without rows is dated by its bill and void dates, which prove
// only that it came after a day (a bill date after a step is after it): an
// older day may have been typed for it, also where no receipt has rows (the
// log emptied: 系统日志 deletes any selection).
class OperationLog {
public:
    explicit OperationLog(SqlConnection &conn) : conn_(conn) {}

    // "" where the days rise with the keys; else where they went back
    // ("第 57 条记为 2024-06-01，在记为 2024-06-10 的第 42 条之后").
    QString clockWentBack();
    // Some receipt of the folder has rows of its work.
    bool receiptsLogged();
    // Why a receipt without rows proves no order: the log trimmed (others
    // have theirs) or emptied (none has any).
    QString unloggedWhy();

    struct ReceiptDay {
        QDate day;           // the latest day the receipt was worked (invalid: none can be read)
        bool logged = false; // from its log rows (else its bill and void dates)
    };
    ReceiptDay dayOf(const ItemLine &line);

private:
    SqlConnection &conn_;
    std::optional<QString> clock_;
    std::optional<bool> logged_;
    QHash<qint64, ReceiptDay> days_;
};

// The days on which an item's receipts at a house were worked.
struct ReceiptDays {
    QDate latest;
    QString latestCode;
    QString undated;  // a receipt of which no day can be read
    QString unlogged; // a receipt without log rows
};
ReceiptDays ReceiptDaysOf(OperationLog &log, const QList<ItemLine> &lines);

// What the judgment finds for a row.
struct KeptValueVerdict {
    enum Kind { None, Back, Listed, ReceiptSince };
    Kind kind = None;
    QVariant date, reading; // the kept value as the row would hold it (Back, Listed)
    QString latestCode;     // the receipt of the line the step took the row from
    QString doubt;          // Listed: why the folder cannot tell ("设在收据 SK0002 之前（…）")
};

class KeptValueJudge {
public:
    KeptValueJudge(const EarlierStep13 &step13, const HouseStateSettings &settings, OperationLog &log);

    // The row `r` of `item` (whose lines and valid lines are those the
    // judgment may see) on the folder of the step.
    KeptValueVerdict judge(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r) const;

    // The upgrade log's line of a listed row ("… 可能被第 13 版升级（…）改掉，
    // 也可能…；未改动，请核对") and of a row gone back.
    QString listedLine(const QString &houseCode, const ItemAtHouse &item, const Row &r,
                       const KeptValueVerdict &v) const;
    QString backLine(const QString &houseCode, const ItemAtHouse &item, const Row &r,
                     const KeptValueVerdict &v) const;
    // "第 13 版升级（2024-06-03）".
    QString stepShown() const;

    const EarlierStep13 &step13() const { return step13_; }

private:
    struct KeptValue {
        bool date = false, reading = false;
        std::optional<QDate> on;
        std::optional<double> at;
    };
    struct StepOrder {
        bool receiptSince = false;
        QString doubt;
    };
    StepOrder orderOfTheKeptValue(const ItemAtHouse &item, const QList<ItemLine> &valid, const KeptValue &kept) const;

    EarlierStep13 step13_;
    HouseStateSettings settings_;
    OperationLog &log_;
};

// The valid line the earlier step took a row of the item from: the latest
// period end (a meter's line without one at its bill date), then bill date,
// then the line written last. Null without a valid line.
const ItemLine *EarlierStepLatestLine(const QList<ItemLine> &valid, int kind);
