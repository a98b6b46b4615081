#pragma once

class QWidget;

// 手动备份: asks for the archive's name (proposed: version_operator_手动备份_
// time.zip) and runs a backup of kind 3 on a worker of the owner (the main
// window, busy meanwhile), then shows "备份成功！" or "备份失败！". A cancelled
// dialog does nothing.
void ManualBackup(QWidget *owner);
