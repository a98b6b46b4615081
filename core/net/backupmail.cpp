/*
 * Sends the backup or test mail over SMTP through a CurlSession and returns the empty text on
 * success or a reason. Send checks host, port, sender and every recipient before anything goes
 * out. It then builds a MailMessage whose bytes libcurl pulls through the upload callback, and
 * sets the connect, reply and stall limits from the header's constants. SendBackupMail wraps Send:
 * each failure is logged as E_10000 and returned with the failure prefix.
 */
#include "core/net/backupmail.h"

#include "core/net/curlsession.h"
#include "core/net/mailmessage.h"
#include "core/util/errorlog.h"
#include "core/util/textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace {

const QString kMailFailurePrefix = QStringLiteral("验证失败！详细信息：");

QStringList BodyLines(int flag, const BackupTransferInfo &info)
{
    const QString greeting = info.companyName + QStringLiteral("，您好：");
    // Any flag other than 1 gives the test text; only 1 describes a real backup.
    if (flag != 1)
        return {greeting, QStringLiteral("这是一封来自朔禾软件数据备份测试，备份数据将以附件的方式发送给您。"),
                QStringLiteral("请注意由于邮件服务商一般会对邮件附件大小进行限制，因此当数据备份文件过大时可能会发送不成功，"
                               "请手动发送超大附件邮件！")};
    const QFileInfo file(info.backupFile);
    // A line of 140 dashes, placed above and below the file details.
    const QString rule(140, u'-');
    return {greeting,
            QStringLiteral("以下是备份文件说明。"),
            rule,
            QStringLiteral("备份路径：") + QDir::toNativeSeparators(file.absolutePath()),
            QStringLiteral("备份名称：") + file.fileName(),
            QStringLiteral("附件名称：") + info.attachmentName,
            rule};
}

// The name this computer gives itself in EHLO, reduced to what a host name
// may hold.
QString HeloName()
{
    QString name;
    // Keeps ASCII letters and digits, "-" and "."; everything else is dropped. Example:
    // "büro-pc_1" becomes "bro-pc1". A name with nothing left becomes "localhost".
    for (QChar c : QSysInfo::machineHostName())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (c == u'-' || c == u'.')
            name += c;
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

QString Send(const BackupSettings &s, int flag, const BackupTransferInfo &info, TransferControl *control)
{
    // A skip made before the call ends it here, before any check or connection.
    if (control && control->skipped())
        return SkippedTransferText(info);
    if (!ValidHostName(s.E_host) || s.E_port <= 0 || s.E_port > 65535)
        return QStringLiteral("邮件服务器“%1”或端口 %2 不正确").arg(QuotedOutsideName(s.E_host)).arg(s.E_port);
    if (!ValidMailAddress(s.E_username))
        return QStringLiteral("发件邮箱“%1”不是有效的邮箱地址").arg(QuotedOutsideName(s.E_username));
    // An empty recipient list is refused before the addresses are checked; the first invalid
    // address found is the one reported.
    const QStringList recipients = SplitMailAddresses(s.E_rcvname);
    if (recipients.isEmpty())
        return QStringLiteral("没有收件邮箱地址");
    for (const QString &r : recipients)
        if (!ValidMailAddress(r))
            return QStringLiteral("收件邮箱“%1”不是有效的邮箱地址").arg(QuotedOutsideName(r));

    MailMessage mail;
    mail.setFrom(info.companyName, s.E_username);
    mail.setTo(recipients);
    mail.setDate(info.now);
    // The backup subject joins the version text and today's date; the test subject is fixed.
    mail.setSubject(flag == 1 ? QStringLiteral("朔禾数据备份_") + info.versionText + u'_'
                                    + info.now.date().toString(QStringLiteral("yyyy-MM-dd"))
                              : QStringLiteral("朔禾数据备份_验证邮件"));
    mail.setBodyLines(BodyLines(flag, info));
    if (flag == 1)
        mail.attachFile(info.backupFile, info.attachmentName);
    QString error;
    // The message must open before a connection is made, so a message that cannot be built costs
    // no network time.
    if (!mail.open(&error))
        return error;

    CurlSession session;
    if (!session.valid())
        return session.unavailableText(QStringLiteral("邮件"));
    // Port 465 speaks TLS from the first byte (smtps). Every other port starts in plain text and
    // upgrades when the server offers STARTTLS.
    const bool implicitTls = s.E_port == 465;
    // libcurl takes the path of an smtp URL as the name it gives in EHLO, so HeloName goes there.
    const QByteArray url = QStringLiteral("%1://%2:%3/%4")
                               .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    HostForUrl(s.E_host))
                               .arg(s.E_port)
                               .arg(HeloName())
                               .toUtf8();
    // These byte arrays live until Send returns, which covers the perform that reads the pointers.
    const QByteArray user = s.E_username.toUtf8();
    const QByteArray password = s.E_password.toUtf8();
    const QByteArray from = "<" + s.E_username.toUtf8() + ">";
    session.set(CURLOPT_URL, url.constData());
    session.set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!implicitTls)
        session.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    session.set(CURLOPT_USERNAME, user.constData());
    session.set(CURLOPT_PASSWORD, password.constData());
    session.set(CURLOPT_MAIL_FROM, from.constData());
    QStringList rcpt;
    for (const QString &r : recipients)
        rcpt.append(u'<' + r + u'>');
    session.setMailRecipients(rcpt);
    // The mail's time-outs: 5 s to connect, 5 s for each reply of the
    // server, and the message's data ends when not a byte goes out for 5 s.
    // A server that falls silent is left after those 5 s, without a further
    // wait for the reply to a goodbye (QUIT) it will not give either.
    session.set(CURLOPT_CONNECTTIMEOUT_MS, long(kMailConnectTimeoutMs));
    // The header's millisecond constants become whole seconds here: 5000 ms becomes 5.
    session.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kMailReadTimeoutMs / 1000));
    session.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    session.set(CURLOPT_LOW_SPEED_TIME, long(kMailReadTimeoutMs / 1000));
    // Watching from the start means a server that never greets or never replies counts as a stall,
    // not only a stall in the data.
    session.watchStall(kMailReadTimeoutMs / 1000, true);
    session.set(CURLOPT_UPLOAD, 1L);
    // The callback captures mail by reference; it runs only inside perform below, while mail is
    // still alive.
    session.setUploadSource([&mail](char *data, qint64 size) { return mail.read(data, size); });
    session.followUpload(control, TransferStage::Mail);
    session.recordDialogue();
    const CURLcode code = session.perform();
    // An abort by a skip reads as the skip text. Any other failure reads as the session's failure
    // text, with a 4xx/5xx server reply appended.
    if (code == CURLE_ABORTED_BY_CALLBACK && control && control->skipped())
        return SkippedTransferText(info);
    return code == CURLE_OK ? QString() : session.failureText(code);
}

} // namespace

QString SkippedTransferText(const BackupTransferInfo &info)
{
    // Names the archive's path in the platform's separators, so the operator can find it.
    return kTransferSkippedText + QStringLiteral("，备份文件仍在 ") + QDir::toNativeSeparators(info.backupFile);
}

QString SendBackupMail(const BackupSettings &settings, int flag, const BackupTransferInfo &info,
                       TransferControl *control)
{
    const QString error = Send(settings, flag, info, control);
    if (error.isEmpty())
        return {};
    WriteErrorLog(0, -1, -1, QStringLiteral("E_10000"), error);
    return kMailFailurePrefix + error;
}
