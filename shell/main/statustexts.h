#pragma once
#include "core/net/transfercontrol.h"
#include "core/settings/runtimestate.h"
#include "core/settings/systemsettings.h"

#include <QDate>
#include <QString>

// Texts of the main window's caption and status-bar panels.

// gSoftName when it is not blank (blanks and control characters trimmed),
// else the product name followed by the version text.
QString MainWindowCaption(const QString &softName, const QString &productName, const QString &versionText);

QString InstallDirPanelText(const QString &exeDir);           // "安装目录：" + folder
QString TodayPanelText(const QDate &today);                   // "今天是：2023-01-22 星期天 癸卯年(兔)  正月初一"
QString OperatorPanelText(const QString &name, const QString &role); // name[role]
QString WebsitePanelText(const QString &url);                 // "官方网站：" + url
QString SmsPanelText(const SmsStatusTexts &texts);            // 短信功能已开启(发送中)剩余未知条

// The exit's busy text while the backup is made, mailed or uploaded:
// "正在上传备份文件，请稍候......\n已发送 12.5 MB / 300.0 MB（4%）" (without a
// total: only what went out; sizes below 1 MB in whole KB). "已发送" counts
// what the server's side of the connection acknowledged; neither mail nor
// FTP tells more before the server's final answer, awaited with
// "等待服务器确认收到" on a line of its own once all is sent. Before a byte
// has gone out and while no size is known: "正在连接服务器......"; while a
// failed upload's partial file is removed from the server:
// "正在删除服务器上未传完的文件......".
QString TransferProgressText(TransferStage stage, qint64 sent, qint64 total);

// The SMS state derived from the settings: the texts and the sender state,
// and whether a balance query at the gateway follows. With SMS on and an
// account set but no sender started, nothing sends: the status says
// "短信发送尚未安装" and the sender state stays 0.
struct SmsStateDecision {
    SmsStatusTexts texts;
    int senderState = 0;
    bool queryBalance = false;
};
inline const QString kSmsSenderMissingText = QStringLiteral("短信发送尚未安装");
// An account whose stored password cannot be unsealed (a broken secret.key)
// is no account missing: the status names the key ("短信密码无法解密：密钥文件
// secret.key 无效（…）"), as 余额查询 does.
SmsStateDecision DeriveSmsState(const SystemSettings &settings, bool senderStarted);

// "短信密码无法解密：" + why, when the account is set and its stored password
// cannot be unsealed; empty otherwise.
QString SmsPasswordUnreadableText(const SystemSettings &settings);
