#pragma once
// Part of the step of version 22: what the folder's own operation log
// (xt_log, 系统日志) shows of a receipt made again. Before the written order
// (version 20) a change the clerk made in 业主资料 was kept as the key of the
// last receipt line saved then, and the step of 20 put it right after that
// line. A receipt deleted and its keys given out again by 刷新主键值 lets a
// receipt made after the change take a key at or below it: its lines then
// stand before the change although they were written after it (a month paid
// after the clerk's 截止日期 proposed again).
//
// Where the log shows a receipt deleted and one made afterwards under the
// same key (【删除】单据, then 【新增】单据), and a line of it stands
// by its key before a change by hand of its row kept from before the written
// order, the row is listed for the office to check: the log does not record
// when the house editor saved, so which came first cannot be proved, and
// nothing is moved.
#include "receipts/upgrade/repairrows.h"

class SqlConnection;

// The rows so listed; raises SqlError.
HouseRowRepair ListRowsOfReceiptsMadeAgain(SqlConnection &conn);
