#pragma once
#include "receipts/report/functions.h"

// The three functions receipt templates may call, as the designer lists them:
//   AmtToCN(dAmt)             the amount in Chinese capitals
//   NumToCN(sTmp)             one digit in capitals
//   AmtToNum(iFlag, dMoney)   one digit column of an amount (no currency sign)
// Names match case-insensitively. The table is built once and shared
// read-only by every preparation.
const report::ReportFunctions &ReceiptReportFunctions();
