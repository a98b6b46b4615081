#pragma once
#include "core/db/sqlconnection.h"

#include <QList>
#include <QString>
#include <QStringList>

// The house charge-item state recompute: after a receipt is saved, voided,
// un-voided or deleted, the state of its house (aa_housechargeitem: up to
// which end date and end reading each item is paid, the quantity and price
// of the last charge; aa_house: the deposit balance yjamt and the latest
// receipt date newchargedate) is recomputed from the house's valid receipts
// (billstate 0), for the charge items on that receipt.
//
// Per charge item, by its kind: periodic (0) and shared-energy (4) items
// follow the valid line with the largest enddate, metered items (1) the one
// with the largest endqty (ties: the first row the database returns);
// one-off (2), deposit (3) and other kinds keep no state.
//   - no state row: one is inserted from that latest valid line (amt 0);
//     without a valid line nothing is inserted;
//   - state rows: enddate and endqty go to every row of the item; qty and
//     price only when the house holds the item in one row (a house holding
//     it twice would otherwise charge the summed quantity twice over);
//     without a valid line the rows keep qty and price and return to what
//     they held before the first receipt that changed them (enddate,
//     endqty), kept in aa_housechargeitem_base when that receipt's
//     recompute updated them (a row the recompute inserts held nothing:
//     enddate null, endqty its startqty). A row changed before that table
//     existed (entry with known 0) returns to the start of the item's first
//     line among the house's receipts (by billdate, then key; void ones
//     included, and a receipt being deleted is still there while this
//     runs): endqty its startqty, enddate the day before its startdate as
//     the start-day setting (autoadd_startdays) made it from the paid-up
//     date, null when the line has no start or starts where the row starts.
//     The entries are then dropped: the rows are as set up again. Rows
//     without an entry are left alone. startdate and startqty stay.
// The house: yjamt is the sum of the deposit lines (kind 3) of its valid
// receipts (0 when none), newchargedate its latest valid billdate (null).
//
// Runs on the caller's connection inside its open transaction; starts,
// commits and rolls back nothing. `formerItems` are charge items the
// receipt carried before a modification deleted or changed lines: they are
// recomputed too, so an item taken off a receipt goes back to its previous
// valid line. An unknown saleId changes nothing. Throws SqlError on any
// failure (the caller undoes the work and logs).
void UpdateHouseChargeItemState(SqlConnection &conn, qint64 saleId, const QList<qint64> &formerItems = {});

// The same recompute for one charge item of one house, outside a receipt
// change (repairs of stored state): its rows, then the house's deposit
// balance and latest receipt date. An unknown item changes nothing.
void RecomputeHouseItemState(SqlConnection &conn, qint64 houseId, qint64 chargeItemId);

// Hands the recompute to the save engine (SetUpdateHouseChargeItemStateHandler):
// from then on every saved receipt recomputes its house.
void RegisterHouseStateRecompute();

// Every statement the recompute runs, for the query-plan check.
QStringList HouseStateStatements();
