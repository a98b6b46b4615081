/*
 * Builds the texts of the update window, formats the download progress line and reads the update
 * public key from the configuration. It downloads the updater with its detached signature (the
 * same URL plus ".sig") and verifies them. Any failed step removes both files, so only a verified
 * pair is left on disk.
 */
#include "admin/onlineupdate.h"

#include "core/config/configini.h"
#include "core/globals.h"

#include <QFile>

namespace {

const QString kNetworkFailure = QStringLiteral("网络错误或更新文件不存在！");

QString VersionLabel(const QString &build)
{
    // For a build text "512", this gives "V" + VersionText() + "(Build512)".
    return QStringLiteral("V") + VersionText() + QStringLiteral("(Build") + build + u')';
}

// The text a failed download shows; "" when it was saved or cancelled.
QString FailureText(const DownloadResult &r)
{
    switch (r.outcome) {
    case DownloadResult::Outcome::Saved:
    case DownloadResult::Outcome::Cancelled:
        return {};
    case DownloadResult::Outcome::Empty:
        return QStringLiteral("暂无更新文件！");
    case DownloadResult::Outcome::HttpStatus:
        return kNetworkFailure + QStringLiteral("HTTP ") + QString::number(r.httpStatus);
    case DownloadResult::Outcome::Failed:
        // Failed, and any outcome the switch does not return for, ends with the network text
        // followed by the download's own error.
        break;
    }
    return kNetworkFailure + r.error;
}

} // namespace

UpdateDisplay UpdateDisplayFor(int checkResult, const UpdateInfo &info)
{
    UpdateDisplay d;
    d.oldVersion = QStringLiteral("当前版本：") + VersionLabel(QString::number(gBuildNumber));
    // Both results show the server's title and content. The upgrade button is enabled only when a
    // newer version exists.
    if (checkResult == UpdateUpToDate || checkResult == UpdateNewerExists) {
        d.newVersion = QStringLiteral("最新版本：") + VersionLabel(info.title);
        d.title = info.title + QStringLiteral("升级内容：");
        d.content = info.content;
        d.button = QStringLiteral("立即升级(&U)");
        d.buttonEnabled = checkResult == UpdateNewerExists;
        d.message = checkResult == UpdateNewerExists ? QStringLiteral("    发现新版本，请您及时升级......")
                                                     : QStringLiteral("    当前已经是最新版本！");
        return d;
    }
    // Any other check result means nothing is known of the server's version, so the button offers
    // to check again.
    d.newVersion = QStringLiteral("最新版本：未知");
    d.title = QString::number(gBuildNumber) + QStringLiteral("升级内容：");
    d.content = QStringLiteral("未知");
    d.message = QStringLiteral("    ") + kNetworkFailure;
    d.button = QStringLiteral("立即检测(&U)");
    return d;
}

QString UpdateProgressText(qint64 length, qint64 received, qint64 elapsedMs)
{
    // Integer division throughout. For example, 204800 bytes after 2000 ms gives 200K and 100K/s;
    // an unknown length (negative) shows "?".
    const qint64 receivedK = received / 1024;
    // Elapsed time of 0 would divide by zero, so the speed shows 0.
    const qint64 speed = elapsedMs > 0 ? receivedK * 1000 / elapsedMs : 0;
    const QString total = length < 0 ? QStringLiteral("?") : QString::number(length / 1024);
    return QStringLiteral("%1K/s[%2K/%3K]").arg(speed).arg(receivedK).arg(total);
}

QString UpdatePublicKey()
{
    return ReadConfigText(QStringLiteral("Update"), QStringLiteral("PublicKey")).trimmed();
}

QString DownloadUpdater(const QString &url, const QString &exePath, const QString &publicKey,
                        const DownloadProgress &progress, const std::function<bool()> &cancelled,
                        bool *wasCancelled)
{
    *wasCancelled = false;
    const QString sigPath = exePath + QStringLiteral(".sig");
    const auto removeBoth = [&] {
        QFile::remove(exePath);
        QFile::remove(sigPath);
    };
    // Leftovers of an earlier download are removed first, so they can never be verified as this
    // one.
    removeBoth();
    const DownloadResult exe = DownloadToFile(url, exePath, progress, cancelled);
    // Starting from the exe result means that, when the exe fails, the failure text and the cancel
    // flag come from the exe's own outcome.
    DownloadResult sig = exe;
    if (exe.saved())
        sig = DownloadToFile(url + QStringLiteral(".sig"), sigPath, {}, cancelled);
    if (!exe.saved() || !sig.saved()) {
        removeBoth();
        *wasCancelled = sig.outcome == DownloadResult::Outcome::Cancelled;
        return FailureText(sig);
    }
    QFile program(exePath), signature(sigPath);
    const bool opened = program.open(QIODevice::ReadOnly) && signature.open(QIODevice::ReadOnly);
    // At most 4096 bytes of the signature are read. A file that fails to open counts the same as a
    // bad signature.
    if (!opened || !VerifyDetachedSignature(program.readAll(), signature.read(4096), publicKey)) {
        // The program file is closed before both files are removed.
        program.close();
        removeBoth();
        return QStringLiteral("更新文件校验失败，请到官方网站下载新版本！");
    }
    return {};
}
