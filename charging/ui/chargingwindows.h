#pragma once

// Attaches the windows of the charging subsystem to the main window: the
// category trees 收费分类 and 业主分类.
void RegisterChargingWindows();
