/*
 * Builds the texts for the main window's caption and status-bar panels from plain values, without
 * touching any widget. DeriveSmsState turns the SMS settings into panel texts and decides whether
 * the sender runs and a balance query follows. TransferProgressText turns a backup stage and byte
 * counts into the exit's busy text.
 */
#include "shell/main/statustexts.h"

#include "core/calendar/lunarcalendar.h"
#include "core/globals.h"
#include "core/util/textutil.h"

QString MainWindowCaption(const QString &softName, const QString &productName, const QString &versionText)
{
    // A name made only of blanks counts as empty, so "  " gives productName + versionText.
    if (!TrimBlanks(softName).isEmpty())
        return softName;
    return productName + versionText;
}

QString InstallDirPanelText(const QString &exeDir)
{
    return QStringLiteral("安装目录：") + exeDir;
}

QString TodayPanelText(const QDate &today)
{
    return QStringLiteral("今天是：") + today.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + WeekdayName(today) + u' '
           + LunarDateText(today);
}

QString OperatorPanelText(const QString &name, const QString &role)
{
    return name + u'[' + role + u']';
}

QString WebsitePanelText(const QString &url)
{
    return QStringLiteral("官方网站：") + url;
}

QString SmsPanelText(const SmsStatusTexts &t)
{
    return t.state + u'(' + t.status + QStringLiteral(")剩余") + t.balance + QStringLiteral("条");
}

QString SmsPasswordUnreadableText(const SystemSettings &s)
{
    // Gives a text only when an account is set, its password is empty and a reason is recorded. An
    // account that has no password and no reason gives nothing here.
    if (s.smsAccount.isEmpty() || !s.smsPassword.isEmpty() || s.smsPasswordUnreadable.isEmpty())
        return {};
    return QStringLiteral("短信密码无法解密：") + s.smsPasswordUnreadable;
}

SmsStateDecision DeriveSmsState(const SystemSettings &s, bool senderStarted)
{
    // The checks run from the broadest down: SMS off, then account or password missing, then no
    // sender started. Only past all three does the sender state become 1 with a balance query. The
    // balance stays unknown in every case.
    SmsStateDecision d;
    const QString unknown = QStringLiteral("未知");
    d.texts.balance = unknown;
    if (!s.smsEnabled) {
        d.texts.state = QStringLiteral("短信功能未开启");
        d.texts.status = unknown;
        return d;
    }
    d.texts.state = QStringLiteral("短信功能已开启");
    if (s.smsAccount.isEmpty() || s.smsPassword.isEmpty()) {
        const QString unreadable = SmsPasswordUnreadableText(s);
        d.texts.status = unreadable.isEmpty() ? QStringLiteral("短信帐号未设置") : unreadable;
        return d;
    }
    if (!senderStarted) {
        d.texts.status = kSmsSenderMissingText;
        return d;
    }
    d.texts.status = QStringLiteral("发送中");
    d.senderState = 1;
    d.queryBalance = true;
    return d;
}

QString TransferProgressText(TransferStage stage, qint64 sent, qint64 total)
{
    if (stage == TransferStage::Backup)
        return gWaitTextBackup;
    if (stage == TransferStage::RemovingPartial)
        return QStringLiteral("正在删除服务器上未传完的文件......");
    const QString title = stage == TransferStage::Mail ? QStringLiteral("正在发送备份邮件，请稍候......\n")
                                                       : QStringLiteral("正在上传备份文件，请稍候......\n");
    // nothing has gone out and no size is known yet: the connection and the
    // login come first
    if (sent <= 0 && total <= 0)
        return title + QStringLiteral("正在连接服务器......");
    const auto size = &TransferSizeText;
    QString text = title + QStringLiteral("已发送 ") + size(sent);
    // the wait for the confirmation has a line of its own: the busy
    // window's width never breaks it inside a word
    if (total > 0 && sent >= total)
        text += QStringLiteral(" / %1\n等待服务器确认收到......").arg(size(total));
    else if (total > 0)
        text += QStringLiteral(" / %1（%2%）").arg(size(total)).arg(qBound(qint64(0), sent * 100 / total, qint64(100)));
    return text;
}
