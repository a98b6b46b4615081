#pragma once

// Attaches the windows of the charging subsystem to the main window: the
// category trees 收费分类 and 业主分类, the charge-item list 收费项目, the
// system dictionary 系统字典, the step-price plans 阶梯方案, and the editors
// behind the lookups' 新增 (charge items and dictionary entries).
void RegisterChargingWindows();
