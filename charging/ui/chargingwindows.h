#pragma once

// Attaches the windows of the charging subsystem to the main window: the
// category trees 收费分类 and 业主分类, the charge-item list 收费项目, and
// the charge-item editor behind the lookup's 新增.
void RegisterChargingWindows();
