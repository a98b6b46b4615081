#pragma once
// The step of version 20 (the upgrade step hook, once, inside the upgrade's
// transaction): a row's state becomes its history replayed in the order it
// was written (receipts/itemlines.h). The folder's lines and marks were
// written before there was an order, so:
//  - every line gets an order by its key, twice the key, and each mark of
//    what the clerk set by hand (aa_housechargeitem_set, kept as the key of
//    the last line saved then) the order right after that line, so that the
//    lines and marks keep the order they had;
//  - each value the clerk set by hand becomes a change of the row's history
//    (aa_housechargeitem_hand) with the value kept for it; the row's kept
//    base, which that value had overwritten, keeps its set-up as far as it is
//    known: no paid-up date and the row's 起码 where the clerk set them (what
//    the row held before is not known; the change sets them again at its
//    place); a row without a kept base gets one;
//  - a meter line that starts at a reading no other line of its house's item
//    ended at (what the rule of the earlier versions took as a new or rolled
//    over meter's chain) is kept as a confirmed new meter;
//  - the counter starts above every order given.
// No row's state is written.
#include <QStringList>

class SqlConnection;

inline constexpr int kWrittenOrderVersion = 20;

// Stamps the folder; raises SqlError.
void StampWrittenOrder(SqlConnection &conn);
// Its statements (for the query-plan check).
QStringList WrittenOrderStatements();
