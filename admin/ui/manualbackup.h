#pragma once

class QWidget;

// 手动备份: asks for the archive's name (proposed: version_operator_手动备份_
// time.zip) and runs a backup of kind 3 on a worker of the owner (the main
// window, busy meanwhile), then shows "备份成功！" or "备份失败！". A cancelled
// dialog does nothing. A file the program lives on (its databases and their
// journals, config.ini, secret.key, login.token, the executable) or a place
// inside T_Zip is refused with a message before anything is written. Where
// the archive's name is a file already, "您想要替换它吗？" is asked: 是 writes
// the archive beside it and renames it over it, 否 opens the dialog again;
// nothing is asked where no file is replaced.
void ManualBackup(QWidget *owner);
