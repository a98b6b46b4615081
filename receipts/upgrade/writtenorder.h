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
// No row's state is written. A row that keeps the earlier rule's values
// (see StampWrittenOrder) is listed for the office to check.
#include "receipts/upgrade/repairrows.h"

#include <QStringList>

class SqlConnection;

inline constexpr int kWrittenOrderVersion = 20;

// Stamps the folder; raises SqlError. A row whose history, replayed, would
// not stand where the rule of the versions before puts it (a value the clerk
// typed before the marks existed, between its lines) keeps that rule's values
// as changes by hand after every line, and is listed with them and with what
// the replay gives instead ("4-106 物业费：保留此行的 截止日期 2024-06-30、止码 0、
// 数量 3、单价 100；按收据与 业主资料 里修改的先后重算会是 数量 6（…）；未改动，
// 请核对"), its 说明 where it has one: the office has to say which is right
// before the row is charged again. Nothing is listed on a folder stamped
// already.
HouseRowRepair StampWrittenOrder(SqlConnection &conn);
// Its statements (for the query-plan check).
QStringList WrittenOrderStatements();
