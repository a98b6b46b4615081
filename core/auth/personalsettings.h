#pragma once
#include <QString>

// The logged-in operator's own options (我的设置), kept in their aa_staff row.

struct PersonalSettings {
    int idleLockMinutes = 0; // 0 never locks
    bool printPreview = false;
    bool defaultPrint = false;
};

// The idle minutes of a typed text: a text that is not an integer, or a
// negative number, counts as 0.
int ParseIdleMinutes(const QString &text);

// Writes the options into the row of `staffId` (only that row, even when
// others share the operator's name), on a connection of its own. Answers ""
// on success, "保存失败！该资料不存在！" when the row is gone, or "保存失败！"
// (logged as A_10002). Never raises.
QString SavePersonalSettings(int staffId, const PersonalSettings &settings);
