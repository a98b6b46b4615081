#pragma once

// Registers the receipt query and statistics windows with the main window's
// commands and hooks (called by the start-up before the main window exists):
// 单据查询 (B_Y_BillCx), the house receipt history of the receipt entry's
// 业主历史收据, and the statistics windows (RegisterStatWindows).
void RegisterReportWindows();
