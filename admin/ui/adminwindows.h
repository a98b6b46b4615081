#pragma once

// Attaches the windows and routines of backup, restore and administration
// to the main window: 公司信息, 备份配置 (and the reload of the backup settings
// after it saved), 备份日志, 恢复数据, the exit backup, 手动备份, 压缩数据, 系统设置,
// 系统日志, the operation log of a bill, 在线升级 (and the updater's start at
// the exit) and 升级日志.
void RegisterAdminWindows();
