#pragma once
// The history house of the big database (testsupport/bigdatabase.h) as a
// folder of this version holds it after its receipts were saved one by one:
// every line names the house row it pays, every meter line keeps what it did
// to its row (ss_saledetail.meterplace, the step of version 21), and every
// row keeps its set-up (unpaid at its start reading) as its kept base and
// stands where its history replayed from that set-up leaves it. So a
// recompute of the house replays each row's history by the kept decisions,
// as after a receipt saved now.
#include <QtGlobal>

class FixtureDb;

// Makes it so in `db` (one transaction); throws SqlError.
void KeepHistoryAsNow(FixtureDb &db, qint64 houseId);
