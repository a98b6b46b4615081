#pragma once
// The house row a receipt line pays (ss_saledetail.housechargeitemid): an
// item the house holds twice (two parking spaces, two meters) is two rows,
// and each is paid by the lines that name it (receipts/itemlines.h). The
// house pick, 转入开单 and a row chosen in the code cell's drop-down name it
// in the entry; what the save and the receipt import make sure of is here.
#include "charging/amountformat.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class MemTable;
struct LineEffects;

// A row of a house's charge items as the lines are matched to it.
struct HouseRowState {
    qint64 id = 0; // housechargeitemid
    qint64 itemId = 0;
    QString startDate; // its start, as stored ("" none)
    QString paidUpTo;  // its paid-up date, as stored ("" none)
    double qty = 0, price = 0;
    // the reading its next line starts from, as the house pick proposes it
    // (ContinuedReadingColumn: a new meter's 起码 before its first receipt);
    // none: not a number
    std::optional<double> reading;
    QString remark; // 说明: what tells two rows of an item apart
};

// The rows of house `houseId`, by charge item, each item's in key order. Any
// thread (a connection of its own); throws SqlError.
QHash<qint64, QList<HouseRowState>> LoadHouseRowsByItem(qint64 houseId);

// Names, in the lines a save writes (the inserted and changed lines of
// `lines`, the entry's line table or a copy of it), the row of house
// `houseId` each pays:
//  - a line naming a row the house holds for its item keeps it;
//  - a saved line keeps the row it named, also one the house no longer holds
//    (it pays no row), and a saved line naming none (saved before lines
//    named their rows) keeps naming none while its item, period and
//    readings stay as saved: an edit of its remark asks for nothing;
//  - else an item the house holds in one row takes that row, an item it
//    does not hold names none;
//  - an item held in several rows: a line of a kind that keeps no state
//    (one-off, deposit) names none; any other is refused, since nothing says
//    which row it pays: "收费明细：第(2)行停车费：本户有 2 行停车费，请在收费编号的下拉列表里选出所缴的那一行！"
//    (the line's place among the lines and its item's name).
// `rows` as LoadHouseRowsByItem gives them. With `everyLine` (a saved
// receipt whose house was changed) every line is named so, the unchanged ones
// too (they become changed lines of the save): no line keeps naming a row of
// the house before. Returns the refusal ("" when every line names its row);
// the lines before the refused one are named.
QString NameLineRows(MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, bool everyLine = false);

// What the save refuses of the rows the lines name (after NameLineRows):
//  - a line written now (new, or its period, item or row changed) whose
//    period ends before the row it names began: "收费明细：第(2)行水费：截止日期
//    2023-12-31 早于所缴那一行（厨房水表）的起始日期 2024-01-01，此行在本行收费项目开始之前，…";
//  - two lines paying one row for one period (a day of both periods; of a
//    meter, a reading both read), one of them written now: "收费明细：第(1)行和
//    第(3)行停车费缴的是同一行（东区车位）的同一期间（2024-01-01 至 2024-01-31 与
//    2024-01-01 至 2024-01-31），一张单据不能把同一期间缴两次，…".
//    Under start day 0 (`startDays`, the folder's 起始日期调整天数) a period
//    starting on the end day of the one before is the next period, not the
//    same one; a meter line the clerk confirmed as a new meter's
//    (newmeter, meterreplacement.h) reads none of the old meter's readings.
//    Which of two lines stands first decides nothing.
// Returns the first refusal, "" when none. Of the lines' effects on their
// rows (lineeffect.h), or of `lines` on `rows`.
QString CheckLineRows(const LineEffects &effects, int startDays);
QString CheckLineRows(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, int startDays);

// The same refusal as its parts: the line (its place in `lines`, -1: none),
// the other line paying the same period (-1: the line ends before its row
// began), the item's name and the reason ("截止日期 … 早于所缴那一行…的起始日期
// …，此行在本行收费项目开始之前", "缴的是同一行…的同一期间（… 与 …），一张单据不能把
// 同一期间缴两次"). `everyLineWritten`: every line is written now (the
// receipt import).
struct LineRowRefusal {
    int line = -1, otherLine = -1;
    QString itemName, reason;
};
LineRowRefusal FindLineRowRefusal(const LineEffects &effects, int startDays, bool everyLineWritten = false);
LineRowRefusal FindLineRowRefusal(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows,
                                  int startDays, bool everyLineWritten = false);

// The receipt import's choice of the row a line of an item the house holds
// in several rows pays: the row whose state the line continues, where the
// entry's house pick starts that row's next line (a periodic or
// shared-energy line from the row's next period, RowNextPeriod; a metered
// line from the row's reading, ContinuedReadingColumn: a new meter set up at
// 起码 1000 from 1000). Where the line continues
// several rows in the same state, the one at the line's price, then the
// first by key (they are alike as far as the line goes: a receipt paying
// both has a line for each, the first taking the first row). The chosen
// row's state moves on to the line's end, so that a next line of the same
// receipt continues from there. None (nullopt) when it continues no row.
struct ImportedLineStart {
    int kind = 0, cycle = 0;
    QString startDate, endDate; // "yyyy-mm-dd" or ""
    double startQty = 0, endQty = 0, qty = 0, price = 0;
};
std::optional<qint64> RowTheLineContinues(QList<HouseRowState> &rowsOfItem, const ImportedLineStart &line,
                                          const PeriodOffsets &offsets);

// How a row is named in the messages: "（<its 说明>）", "" without one.
QString RowCaptionOf(const HouseRowState &h);

// Whether an item of this kind keeps a state in its house rows (periodic,
// metered, shared energy).
bool KindKeepsRowState(int kind);
