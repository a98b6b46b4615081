#pragma once

// Registers the receipt query and statistics windows with the main window's
// commands and hooks (called by the start-up before the main window exists).
void RegisterReportWindows();
