#include "core/net/backupftp.h"

#include "core/net/curlsession.h"
#include "core/net/urlencode.h"
#include "core/util/codepage.h"
#include "core/util/errorlog.h"
#include "core/util/fileutil.h"
#include "core/util/systemerror.h"
#include "core/util/textutil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>

namespace {

const QString kFailurePrefix = QStringLiteral("验证失败！详细信息：");

// A name as the server reads it in a command.
QByteArray ServerName(const QString &name, bool utf8)
{
    return utf8 ? name.toUtf8() : ToCp936(name);
}

// A name for the path of an ftp:// address in the server's character set;
// "/" separates folders.
QByteArray EncodePath(const QString &path, bool utf8)
{
    return PercentEncodeBytes(ServerName(path, utf8), "/");
}

// The address of `name` in `folder`: a folder starting with "/" is taken from
// the server's root, any other from the login folder.
QByteArray FileUrl(const QByteArray &base, const QString &folder, const QString &name, bool utf8)
{
    QString f = folder;
    f.replace(u'\\', u'/');
    QByteArray path = "/";
    if (f.startsWith(u'/'))
        path += "%2F";
    for (const QString &segment : f.split(u'/', Qt::SkipEmptyParts))
        path += EncodePath(segment, utf8) + "/";
    return base + path + EncodePath(name, utf8);
}

class Upload
{
public:
    explicit Upload(const BackupSettings &s) : s_(s) {}

    QString run(int flag, const BackupTransferInfo &info, TransferControl *control)
    {
        if (control && control->skipped())
            return SkippedTransferText(info);
        if (!ValidHostName(s_.F_host) || s_.F_port <= 0 || s_.F_port > 65535)
            return QStringLiteral("ftp服务器“%1”或端口 %2 不正确").arg(QuotedOutsideName(s_.F_host)).arg(s_.F_port);
        if (!session_.valid())
            return session_.unavailableText(QStringLiteral(" FTP "));
        QString name;
        std::unique_ptr<QIODevice> source;
        if (flag == 1) {
            name = QFileInfo(info.backupFile).fileName();
            auto file = std::make_unique<QFile>(info.backupFile);
            if (!file->open(QIODevice::ReadOnly))
                return ReadFailureText(info.backupFile, SystemErrorText(errno));
            source = std::move(file);
        } else {
            name = kFtpTestFileName;
            auto text = std::make_unique<QBuffer>();
            text->setData(FtpTestFileText(info));
            text->open(QIODevice::ReadOnly);
            source = std::move(text);
        }
        configure();
        // The progress (and with it 跳过) is followed from the connection on:
        // a server that does not greet is skipped like a transfer.
        session_.followUpload(control, TransferStage::Upload);
        const auto failed = [&](const QString &e) { return control && control->skipped() ? SkippedTransferText(info) : e; };

        // Log in and ask for the features; the connection stays open for the
        // commands and the transfer that follow.
        const QByteArray base = QStringLiteral("ftp://%1:%2").arg(HostForUrl(s_.F_host)).arg(s_.F_port).toUtf8();
        if (QString e = command(base + "/", "FEAT"); !e.isEmpty())
            return failed(e);
        bool utf8 = false;
        for (const QString &line : session_.repliesTo(QStringLiteral("FEAT")))
            utf8 = utf8 || line.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
        if (utf8) {
            if (QString e = command(base + "/", "OPTS UTF8 ON"); !e.isEmpty())
                return failed(e);
            const QStringList reply = session_.repliesTo(QStringLiteral("OPTS"));
            if (reply.isEmpty() || !reply.last().startsWith(QLatin1String("200")))
                if (QString e = command(base + "/", "OPTS UTF-8 NLST"); !e.isEmpty())
                    return failed(e);
        }

        // The data goes to a temporary name, renamed to the real one once the
        // server has taken the whole file (a file of that name is replaced);
        // a transfer that fails or is skipped leaves no file under the real
        // name, and its partial file is removed.
        const QString partName = PartialUploadName(name);
        const QByteArray url = FileUrl(base, s_.F_folder, partName, utf8);
        session_.set(CURLOPT_URL, url.constData());
        session_.set(CURLOPT_NOBODY, 0L);
        session_.setQuoteCommands({});
        session_.setPostQuoteCommands({"*DELE " + ServerName(name, utf8), "RNFR " + ServerName(partName, utf8),
                                       "RNTO " + ServerName(name, utf8)});
        session_.set(CURLOPT_UPLOAD, 1L);
        session_.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source->size()));
        QIODevice *device = source.get();
        session_.setUploadSource([device](char *data, qint64 size) { return device->read(data, size); });
        const CURLcode code = session_.perform();
        session_.setPostQuoteCommands({});
        session_.set(CURLOPT_UPLOAD, 0L);
        if (code == CURLE_OK)
            return {};
        const bool skipped = code == CURLE_ABORTED_BY_CALLBACK && control && control->skipped();
        const QString failure = skipped ? SkippedTransferText(info) : session_.failureText(code);
        if (session_.sent(QStringLiteral("STOR"))) // the server may hold a part of it
            removePartial(base, partName, utf8, control, !skipped);
        return failure;
    }

private:
    void configure()
    {
        user_ = s_.F_username.toUtf8();
        password_ = s_.F_password.toUtf8();
        session_.set(CURLOPT_PROTOCOLS_STR, "ftp");
        session_.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        session_.set(CURLOPT_USERNAME, user_.constData());
        session_.set(CURLOPT_PASSWORD, password_.constData());
        session_.set(CURLOPT_CONNECTTIMEOUT_MS, 15000L);
        session_.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
        session_.set(CURLOPT_ACCEPTTIMEOUT_MS, 10000L);
        session_.set(CURLOPT_LOW_SPEED_LIMIT, 1L); // a transfer that stalls
        session_.set(CURLOPT_LOW_SPEED_TIME, long(kFtpStallSeconds)); // that long fails
        // and so does a server silent that long at any point: its greeting,
        // a command's reply, the wait for its answer after the data
        session_.watchStall(kFtpStallSeconds, true);
        session_.set(CURLOPT_TRANSFERTEXT, 0L);
        session_.recordDialogue();
    }

    // Sends one command on the (re)used connection; the empty text when the
    // server took it or refused it, else the failure of the connection.
    QString command(const QByteArray &url, const QByteArray &line)
    {
        session_.set(CURLOPT_URL, url.constData());
        session_.set(CURLOPT_NOBODY, 1L);
        session_.setQuoteCommands({'*' + line}); // "*": a refusal is not a failure
        const CURLcode code = session_.perform();
        return code == CURLE_OK ? QString() : session_.failureText(code);
    }

    // The partial file of a failed upload goes, on a new connection when the
    // old one is gone; a server that does not answer within a few seconds
    // keeps it (under its temporary name). The removal is told as such; after
    // a failure (not a skip) 跳过, still offered, ends it; the removal after a
    // skip runs to its bound.
    void removePartial(const QByteArray &base, const QString &partName, bool utf8, TransferControl *control,
                       bool skippable)
    {
        session_.dropConnections(); // the failed transfer's connection says no goodbye
        if (control && control->progress)
            control->progress(TransferStage::RemovingPartial, 0, 0);
        session_.followUpload(skippable ? control : nullptr, TransferStage::RemovingPartial, false);
        QString folder = s_.F_folder;
        folder.replace(u'\\', u'/');
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        session_.set(CURLOPT_FRESH_CONNECT, 1L); // from the login folder
        session_.set(CURLOPT_TIMEOUT_MS, long(kFtpCleanupTimeoutMs));
        command(base + "/", "DELE " + ServerName(folder + partName, utf8));
    }

    const BackupSettings &s_;
    CurlSession session_;
    QByteArray user_, password_;
};

} // namespace

QString PartialUploadName(const QString &name)
{
    return name + QStringLiteral(".part");
}

QByteArray FtpTestFileText(const BackupTransferInfo &info)
{
    return (info.companyName + QStringLiteral("，您好：\r\n")
            + QStringLiteral("这是一份来自朔禾软件数据备份测试，备份数据将上传到您的ftp服务器上。\r\n")
            + QStringLiteral("请注意当数据备份文件过大时可能会发送不成功，请手动上传到您的ftp服务器上！\r\n")
            + info.now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n"))
        .toUtf8();
}

QString UploadBackupFtp(const BackupSettings &settings, int flag, const BackupTransferInfo &info,
                        TransferControl *control)
{
    const QString error = Upload(settings).run(flag, info, control);
    if (error.isEmpty())
        return {};
    WriteErrorLog(0, -1, -1, QStringLiteral("E_10001"), error);
    return kFailurePrefix + error;
}
