#pragma once

// Attaches the statistics windows to the main window's commands (part of the
// reports' registration at start-up): 单据明细统计 (B_Y_BillMxTj), 单据汇总统计
// (B_Y_BillHzTj) and 业主欠费明细统计 (B_Y_Yzqfmxtj). The main window checks
// their opening rights.
void RegisterStatWindows();
