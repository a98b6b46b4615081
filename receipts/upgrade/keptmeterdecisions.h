#pragma once
// The step of version 21 (the upgrade step hook, once, inside the upgrade's
// transaction): what a meter line does to its row is decided once, when it
// is written, and kept with the line (ss_saledetail.meterplace; the replay
// applies it: receipts/itemlines.h). The lines already there were written
// before anything was kept, so each meter line of a row's replayed history
// gets what the replay decides of it at its place, judged by its readings
// where it meets the row: a back payment (0), or it moves the meter, in the
// place the meter read it among its receipt's lines of the row (1, 2, …). A
// voided receipt's lines get what they would do at their place were the
// receipt valid, so that 取消作废 puts back what the void took out. Lines of
// no replayed history (naming no row, or a row following the rule of lines
// naming no row) keep none: the rule of such lines never asks. No row's
// state is written.
#include <QHash>
#include <QStringList>

class SqlConnection;

inline constexpr int kKeptMeterDecisionVersion = 21;

// The first place of the written order given after the step of 20 stamped
// the lines there were (none given yet: the largest number): the lines
// before it carry that step's guess of a new meter (MeterPlacesAtReplay).
qint64 FirstPlaceAfterTheStampedLines(SqlConnection &conn);
// Sets the decisions; returns how many lines got one. Raises SqlError.
int KeepMeterDecisions(SqlConnection &conn);
// Keeps the decisions `places` (by line key) with their lines.
void KeepMeterPlaces(SqlConnection &conn, const QHash<qint64, int> &places);
// Its statements (for the query-plan check).
QStringList KeptMeterDecisionStatements();
