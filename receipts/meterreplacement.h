#pragma once
// A meter line that starts below the reading its row stands at is either the
// first reading of a new meter (the old one replaced) or a back payment of
// readings already charged; one that starts above it leaves readings
// between uncharged. The lines cannot tell; the clerk can:
//  - the entry's save asks (MeterReplacedQuestion). Yes: the line starts a
//    new chain and the confirmation is kept with it (ss_saledetail.newmeter),
//    read after the old meter's lines of its receipt. No: a
//    line alone is saved as a back payment that changes nothing; a line
//    sharing readings with another line of its row on the same receipt pays
//    them twice and the overlap check refuses it (CheckLineRows);
//  - the receipt import cannot ask, so it refuses such a line
//    (MeterBelowImportRefusal).
// What was decided is kept with every meter line written (meterplace,
// KeepMeterPlaces) and the replay applies it: a void, 取消作废, delete or
// correction of another line never asks again nor changes it.
#include "core/save/changeset.h"
#include "receipts/lineeffect.h"
#include "receipts/linerows.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class MemTable;
class SqlConnection;

// A meter line written anew that starts below the reading its row stands at.
struct MeterBelow {
    int line = -1; // its place among the lines
    // the other lines of its row on the receipt whose readings it shares (the
    // old meter's); none: the line alone
    QList<int> oldLines;
    QString itemName, rowCaption;
    double standsAt = 0; // the reading the row stands at when the line meets it
    double startQty = 0, endQty = 0;
    QVariant units; // its quantity
    // it starts above where the row stands: the readings between are not
    // charged (Yes: it goes on from the line; No: a back payment)
    bool above = false;
};

// The meter lines the save writes anew (all of them with `everyLineWritten`)
// that do not start where their row stands, in line order: those below it,
// and those of the meter's order starting above the reading they meet
// (MeterBelow::above: readings missed between). Per row
// the lines written anew go on from the reading the row's history gives
// (`rows`' reading, as the house pick starts the next line): the line
// starting at that reading, else the one starting nearest above it (a
// reading missed), carries the row on to its end reading (a roll-over too),
// then the next; the lines left over start below where the row stands. So
// the lines' order on the receipt decides nothing. A dated line whose period
// ends on or before the row's paid-up date (`rows`' paidUpTo) is a back
// payment by its period, asked nothing (where `byPeriod`; the receipt import
// refuses every line off its row's reading). A line not written anew keeps
// what was decided when it was: it is asked nothing.
QList<MeterBelow> FindMetersBelow(const LineEffects &effects, bool everyLineWritten = false, bool byPeriod = true);
// The same of `lines` on `rows` (LineEffectsOf).
QList<MeterBelow> FindMetersBelow(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows,
                                  bool everyLineWritten = false, bool byPeriod = true);

// Keeps with each meter line the save writes anew what it does to its row
// (meterplace): the lines of the meter's order above take the places 1, 2, …
// of their row, a confirmed new meter (a line of `confirmed`) the place after
// them, all after the places of the row's lines the receipt keeps (a line
// rewritten by 修改单据 reads after its receipt's other lines); every other
// (starting below where its row stands and not confirmed, or a back payment
// by its period) 0, a back payment. Lines not written anew keep theirs;
// nothing happens where the table has no such column. `effects` are those of
// `lines` (LineEffectsOf) and take the places kept.
void KeepMeterPlaces(MemTable &lines, LineEffects &effects, const QList<int> &confirmed, bool everyLineWritten = false,
                     bool byPeriod = true);
void KeepMeterPlaces(MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, const QList<int> &confirmed,
                     bool everyLineWritten = false, bool byPeriod = true);

// The save's question (Yes: a new meter). It names the line, the reading
// its row stands at and the units; for two lines which is the old meter and
// which the new; and what No does.
QString MeterReplacedQuestion(const MeterBelow &below);
// The receipt import's refusal of such a line, naming its sheet row.
QString MeterBelowImportRefusal(const MeterBelow &below, int sheetRow);

// Sets the confirmation (newmeter) of every line the save writes anew: 1 on
// the lines of `confirmed`, 0 on the others (a copied or rewritten line
// holds no earlier answer). Lines not written anew keep theirs; nothing
// happens where the table has no such column. `effects` are those of
// `lines` (LineEffectsOf) and take the marks.
void MarkNewMeters(MemTable &lines, LineEffects &effects, const QList<int> &confirmed);
void MarkNewMeters(MemTable &lines, const QList<int> &confirmed);

// For a modification of receipt `saleId`: sets the reading and paid-up date
// of each metered row of house `houseId` that `lines` writes anew to those its
// history gives without the receipt's lines the save writes anew or deletes
// (those are written after everything else and meet that state). On `conn`;
// throws SqlError.
void ReadRowsBeforeRewrite(SqlConnection &conn, QHash<qint64, QList<HouseRowState>> &rows, qint64 houseId,
                           qint64 saleId, const MemTable &lines);

// What the entry's save does with the rows its lines pay, before the change
// set is built: names the row each line pays (NameLineRows), reads the rows
// a rewrite meets (ReadRowsBeforeRewrite), reads what each line does to its
// row once (LineEffectsOf), asks `ask` about every meter line that does not
// start where its row stands (Yes: confirmed; the question from
// MeterReplacedQuestion), marks the new meters (MarkNewMeters), keeps what
// each meter line written anew does to its row (KeepMeterPlaces), then
// refuses what CheckLineRows refuses: every step after the naming on those
// effects. `saleId` 0: a new receipt; `houseChanged`: a saved receipt moved
// to another house (every line is written anew). A question withdrawn (`ask`
// answers none: Esc, the box closed, its window gone) stops the save:
// kNotSaved. Returns the refusal, "" when the lines may be saved. Any thread;
// throws SqlError.
//
// With `decisions`, what is decided of the lines written anew (newmeter,
// meterplace) is given there for the change set to carry (ValuesInPlace),
// and `lines` keeps its cells: the same change set as of the lines with the
// decisions written into them. A receipt moved to another house writes them
// into `lines` all the same (every line takes its place there).
QString SettleLineRows(MemTable &lines, qint64 houseId, qint64 saleId, bool houseChanged, int startDays,
                       const std::function<std::optional<bool>(const QString &question)> &ask,
                       std::optional<ValuesInPlace> *decisions = nullptr);
inline const QString kNotSaved = QStringLiteral("未保存");
