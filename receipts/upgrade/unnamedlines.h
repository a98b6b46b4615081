#pragma once
// The rows of an item a house holds in several rows (two parking spaces, two
// meters) that lines naming no row pay: the lines written before version 15
// do not say which row they paid, and by the rule of such lines
// (WhatTheLinesGiveTheRow, itemlines.h) they count for every row of the item
// that had begun by their time. One merged line "数量 2 × 100" for two spaces
// and two months leaves both spaces paid for both months; one meter's reading
// stands on a second meter set up at 0. Nothing in the folder tells what
// each row was paid: the office checks them once.
#include "receipts/upgrade/repairrows.h"

// Every row of such an item to which valid lines naming no row give a date
// or a reading, where they give to more than one row of it: a line per row
// with its state (paid-up date / reading, quantity, price) and those lines
// (receipt, period, readings, quantity × price). Rows of periodic,
// shared-energy and metered items only. Nothing is written. Raises SqlError.
HouseRowRepair ListRowsOfUnnamedLines(SqlConnection &conn);
