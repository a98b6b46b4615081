#pragma once
// The rules of 在线升级: what the window shows for a check, the progress
// text, and the download of the updater with its signature.

#include "core/net/download.h"
#include "core/net/updatecheck.h"

#include <QString>

#include <functional>

// The update build number of this program; a server build is newer only
// when its number is greater.
inline constexpr int kUpdateBuildNo = 32;

// The texts of the window after a check (UpdateCheckResult 0, 1 or 2).
struct UpdateDisplay {
    QString message;  // LB_Msg
    QString oldVersion, newVersion, title, content;
    QString button;   // BitBtn1
    bool buttonEnabled = true;
};
UpdateDisplay UpdateDisplayFor(int checkResult, const UpdateInfo &info);

// "speed K/s[received K/total K]" in whole kilobytes (1024 bytes), the speed
// received × 1000 / elapsed ms (0 before a millisecond has passed); an
// unknown length (below 0) shows the total as "?K".
QString UpdateProgressText(qint64 length, qint64 received, qint64 elapsedMs);

// config.ini [Update] PublicKey: the maker's key the updater is checked with.
QString UpdatePublicKey();

// Downloads the updater from `url` to `exePath` and its signature from
// url + ".sig" to exePath + ".sig", then checks the signature with
// `publicKey`. Answers "" when both are saved and the signature holds;
// otherwise both files are gone and the answer is the text to show
// ("网络错误或更新文件不存在！…", "暂无更新文件！", "更新文件校验失败，请到官方网站下载新版本！"),
// or "" with `*wasCancelled` set after a cancel. `progress` reports the
// updater's own transfer.
QString DownloadUpdater(const QString &url, const QString &exePath, const QString &publicKey,
                        const DownloadProgress &progress, const std::function<bool()> &cancelled,
                        bool *wasCancelled);
