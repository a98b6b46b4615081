#include "core/net/backupftp.h"
#include "core/net/backupmail.h"
#include "core/net/mailmessage.h"
#include "localserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>

namespace {

const QString kFailure = QStringLiteral("验证失败！详细信息：");

// The words of a text the clerk reads that are not Chinese: what stands
// in quotes (a name from outside), a server's own reply, a size unit and
// the names of protocols and files are left out.
QStringList EnglishWords(QString text)
{
    static const QRegularExpression quoted(QStringLiteral("“[^”]*”|（服务器回复：.*）|(?:[A-Za-z]:)?[\\\\/][^\\s，：）]+"));
    text.remove(quoted);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QStringList allowed{"ftp", "FTP", "HTTP", "http", "https", "SSL", "TLS", "KB", "MB", "zip", "E_10000",
                                     "E_10001"};
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!allowed.contains(w))
            out << w;
    }
    return out;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A backup archive of a size that ends in a partial Base64 line and spans
// several read chunks, and what the mail or upload says about it.
class BackupTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work_.isValid());
        archive_.resize(300001);
        for (char &b : archive_)
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        backupFile_ = work_.filePath(QStringLiteral("22.1_管理员_手动备份_20240105093000.zip"));
        WriteFile(backupFile_, archive_);
        info_.companyName = QStringLiteral("阳光物业管理有限公司");
        info_.versionText = QStringLiteral("22.1");
        info_.backupFile = backupFile_;
        info_.attachmentName = QStringLiteral("22.1.zip");
        info_.now = QDateTime(QDate(2024, 1, 5), QTime(9, 30, 0));
    }

    TempProgramDir programDir_;
    QTemporaryDir work_;
    QByteArray archive_;
    QString backupFile_;
    BackupTransferInfo info_;
};

class BackupMailTest : public BackupTransferTest
{
protected:
    void SetUp() override
    {
        BackupTransferTest::SetUp();
        server_ = std::make_unique<LocalServer>(QStringLiteral("smtp_server.py"),
                                                QStringList{maildir_.path(), "backup@wy.example", "Mail#Pass 1"});
        ASSERT_TRUE(server_->running()) << server_->error().toStdString();
        settings_.E_host = QStringLiteral("127.0.0.1");
        settings_.E_port = server_->port();
        settings_.E_username = QStringLiteral("backup@wy.example");
        settings_.E_password = QStringLiteral("Mail#Pass 1");
        settings_.E_rcvname = QStringLiteral("boss@wy.example; it@wy.example");
    }

    QJsonObject Mail(int n) const
    {
        return QJsonDocument::fromJson(ReadFile(maildir_.filePath(QStringLiteral("%1.json").arg(n)))).object();
    }
    QByteArray Part(int n, int i) const { return ReadFile(maildir_.filePath(QStringLiteral("%1.part%2").arg(n).arg(i))); }
    int MailCount() const { return static_cast<int>(QDir(maildir_.path()).entryList({"*.eml"}).size()); }

    QTemporaryDir maildir_;
    std::unique_ptr<LocalServer> server_;
    BackupSettings settings_;
};

TEST_F(BackupMailTest, BackupMailCarriesOneAttachmentWithItsNameAndSubject)
{
    ASSERT_EQ(SendBackupMail(settings_, 1, info_), QString());
    ASSERT_EQ(MailCount(), 1);
    const QJsonObject mail = Mail(1);
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("朔禾数据备份_22.1_2024-01-05"));
    EXPECT_EQ(mail["from"].toString(), QStringLiteral("阳光物业管理有限公司 <backup@wy.example>"));
    EXPECT_EQ(mail["envelope_from"].toString(), "backup@wy.example");
    EXPECT_EQ(mail["envelope_to"].toArray(), QJsonArray({"boss@wy.example", "it@wy.example"}));

    const QJsonArray parts = mail["parts"].toArray();
    int attachments = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QJsonObject part = parts[i].toObject();
        if (part["disposition"].toString() != "attachment")
            continue;
        ++attachments;
        EXPECT_EQ(part["filename"].toString(), "22.1.zip");
        EXPECT_EQ(part["type"].toString(), "application/octet-stream");
        EXPECT_EQ(Part(1, static_cast<int>(i)), archive_);
    }
    EXPECT_EQ(attachments, 1);

    ASSERT_GE(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject()["type"].toString(), "text/plain");
    const QString body = QString::fromUtf8(Part(1, 0));
    const QString rule(140, u'-');
    EXPECT_EQ(body, QStringLiteral("阳光物业管理有限公司，您好：\r\n以下是备份文件说明。\r\n") + rule + "\r\n"
                        + QStringLiteral("备份路径：") + QDir::toNativeSeparators(work_.path()) + "\r\n"
                        + QStringLiteral("备份名称：22.1_管理员_手动备份_20240105093000.zip\r\n")
                        + QStringLiteral("附件名称：22.1.zip\r\n") + rule + "\r\n");
    EXPECT_TRUE(TodaysErrorLogEntries().isEmpty());
}

TEST_F(BackupMailTest, TestMailHasNoAttachment)
{
    ASSERT_EQ(SendBackupMail(settings_, 0, info_), QString());
    ASSERT_EQ(MailCount(), 1);
    const QJsonObject mail = Mail(1);
    EXPECT_EQ(mail["subject"].toString(), QStringLiteral("朔禾数据备份_验证邮件"));
    const QJsonArray parts = mail["parts"].toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject()["disposition"].toString(), "");
    EXPECT_TRUE(QString::fromUtf8(Part(1, 0)).startsWith(QStringLiteral("阳光物业管理有限公司，您好：\r\n这是一封来自")));
}

TEST_F(BackupMailTest, RefusedLoginFailsWithTheServersReply)
{
    settings_.E_password = QStringLiteral("wrong");
    const QString result = SendBackupMail(settings_, 1, info_);
    EXPECT_TRUE(result.startsWith(kFailure)) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("535"))) << result.toStdString();
    EXPECT_EQ(MailCount(), 0);
    const QStringList entries = TodaysErrorLogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].contains(QStringLiteral("[E_10000] [0_-1_-1]")));
    EXPECT_FALSE(entries[0].contains(QStringLiteral("wrong")));
}

TEST_F(BackupMailTest, UnreachableServerOrBadSettingsFail)
{
    struct Case
    {
        QString host;
        int port;
        QString recipients;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), ClosedLocalPort(), QStringLiteral("boss@wy.example")},
        {QStringLiteral("127.0.0.1"), server_->port(), QStringLiteral("boss@wy.example\r\nBcc: x@evil.example")},
        {QStringLiteral("127.0.0.1"), server_->port(), QStringLiteral(" ; ")},
        {QStringLiteral("127.0.0.1/x"), server_->port(), QStringLiteral("boss@wy.example")},
    };
    int n = 0;
    for (const Case &c : cases) {
        BackupSettings s = settings_;
        s.E_host = c.host;
        s.E_port = c.port;
        s.E_rcvname = c.recipients;
        EXPECT_TRUE(SendBackupMail(s, 0, info_).startsWith(kFailure)) << c.recipients.toStdString();
        EXPECT_EQ(TodaysErrorLogEntries().size(), ++n);
    }
    EXPECT_EQ(MailCount(), 0);
}

TEST_F(BackupMailTest, MissingArchiveFails)
{
    info_.backupFile = work_.filePath(QStringLiteral("absent.zip"));
    EXPECT_TRUE(SendBackupMail(settings_, 1, info_).startsWith(kFailure));
    EXPECT_EQ(MailCount(), 0);
}

// Every way a mail fails is said in Chinese, naming the limit or the reason,
// to the clerk and in the error log alike: a refused login, a closed port, a
// name that does not resolve, an address that is no address, a missing
// archive, a skip, and a server that falls quiet once it has every byte of
// a small backup (14 KB of 14 KB went: it was not "no data").
TEST_F(BackupMailTest, EachFailureIsSaidInChineseWithItsLimitOrReason)
{
    const int closed = ClosedLocalPort();
    QTemporaryDir quietDir;
    LocalServer quiet(QStringLiteral("smtp_server.py"),
                      {quietDir.path(), "backup@wy.example", "Mail#Pass 1", QStringLiteral("quiet-after-data")});
    ASSERT_TRUE(quiet.running()) << quiet.error().toStdString();
    const struct {
        const char *what;
        std::function<void(BackupSettings &, BackupTransferInfo &, TransferControl &)> set;
        QString said; // a regular expression
    } cases[] = {
        {"a wrong password", [](BackupSettings &s, BackupTransferInfo &, TransferControl &) { s.E_password = "wrong"; },
         QStringLiteral("^服务器拒绝登录：用户名或密码不正确（服务器回复：535 .*）$")},
        {"a closed port", [&](BackupSettings &s, BackupTransferInfo &, TransferControl &) { s.E_port = closed; },
         QStringLiteral("^无法连接服务器“127\\.0\\.0\\.1:%1”：服务器未开启、端口不对或被防火墙阻止$").arg(closed)},
        {"a name that does not resolve",
         [](BackupSettings &s, BackupTransferInfo &, TransferControl &) { s.E_host = "nosuchhost.invalid"; },
         QStringLiteral("^(无法解析服务器名称“nosuchhost\\.invalid”：请检查服务器名称和本机的网络连接|"
                        "连接服务器“nosuchhost\\.invalid:\\d+”超过 5 秒仍未成功：.*)$")},
        {"no address", [](BackupSettings &s, BackupTransferInfo &, TransferControl &) { s.E_rcvname = "boss at wy"; },
         QStringLiteral("^收件邮箱“boss at wy”不是有效的邮箱地址$")},
        {"a missing archive",
         [&](BackupSettings &, BackupTransferInfo &i, TransferControl &) { i.backupFile = work_.filePath("absent.zip"); },
         QStringLiteral("^无法读取“absent\\.zip”：文件或文件夹不存在$")},
        {"a skip", [](BackupSettings &, BackupTransferInfo &, TransferControl &c) { c.skip(); },
         QStringLiteral("^操作员已跳过发送，备份文件仍在 .*\\.zip$")},
        {"a server quiet after every byte",
         [&](BackupSettings &s, BackupTransferInfo &, TransferControl &) {
             s.E_port = quiet.port();
             WriteFile(backupFile_, archive_.left(14 * 1024));
         },
         QStringLiteral("^数据已全部发出（(\\d+) KB / \\1 KB），但服务器 5 秒内没有回复确认收到$")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BackupSettings s = settings_;
        BackupTransferInfo info = info_;
        TransferControl control;
        c.set(s, info, control);
        const QString result = SendBackupMail(s, 1, info, &control);
        ASSERT_TRUE(result.startsWith(kFailure)) << result.toStdString();
        const QString said = result.mid(kFailure.size());
        EXPECT_TRUE(QRegularExpression(c.said).match(said).hasMatch()) << said.toStdString();
        EXPECT_EQ(EnglishWords(said), QStringList()) << said.toStdString();
        const QStringList log = TodaysErrorLogEntries();
        ASSERT_EQ(log.size(), ++n);
        EXPECT_TRUE(log.last().contains(QStringLiteral("[E_10000]")) && log.last().contains(said)) << log.last().toStdString();
    }
}

// A server that goes quiet once it has the message's data: the mail gives up
// after its 5 s read time-out instead of holding the exit.
// A server that falls silent, after the message's data or at DATA, is left
// once its 5 s read time-out has passed, not a second time-out later (the
// goodbye to a silent server is not waited for).
TEST_F(BackupMailTest, AServerThatFallsQuietIsLeftWithinTheReadTimeOut)
{
    int n = 0;
    for (const char *mode : {"quiet-after-data", "quiet-at-data"}) {
        QTemporaryDir quietDir;
        LocalServer quiet(QStringLiteral("smtp_server.py"),
                          {quietDir.path(), "backup@wy.example", "Mail#Pass 1", QString::fromLatin1(mode)});
        ASSERT_TRUE(quiet.running()) << quiet.error().toStdString();
        settings_.E_port = quiet.port();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(SendBackupMail(settings_, 1, info_).startsWith(kFailure)) << mode;
        const qint64 took = clock.elapsed();
        EXPECT_LT(took, kMailReadTimeoutMs + 1500) << mode;
        EXPECT_GE(took, kMailReadTimeoutMs - 1000) << mode;
        const QStringList log = TodaysErrorLogEntries();
        ASSERT_EQ(log.size(), ++n) << mode;
        EXPECT_TRUE(log.last().contains(QStringLiteral("[E_10000]")));
    }
}

// What Python's mail library reads from the Date header of a built message,
// as an ISO date and time with its offset.
QString DateAsPythonReadsIt(const QDateTime &date)
{
    MailMessage m;
    m.setFrom(QStringLiteral("公司"), QStringLiteral("a@b.cn"));
    m.setTo({QStringLiteral("c@d.cn")});
    m.setSubject(QStringLiteral("s"));
    m.setDate(date);
    m.setBodyLines({QStringLiteral("x")});
    QString error;
    if (!m.open(&error))
        return error;
    QByteArray raw;
    char chunk[4096];
    for (qint64 n; (n = m.read(chunk, sizeof chunk)) > 0;)
        raw.append(chunk, n);
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import email, email.utils, sys\n"
                                                       "m = email.message_from_bytes(sys.stdin.buffer.read())\n"
                                                       "print(email.utils.parsedate_to_datetime(m['Date']).isoformat())")});
    // a loaded machine starts python3 slowly: the waits end as soon as it has
    if (!python.waitForStarted(60000))
        return QStringLiteral("python3 did not start");
    python.write(raw);
    python.closeWriteChannel();
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished(5000);
        return QStringLiteral("python3 did not end");
    }
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

TEST(MailMessageDate, PythonReadsTheDateHeaderWithItsZone)
{
    const QDate day(2026, 12, 14);
    const QTime time(0, 52, 48);
    const struct {
        int offsetSeconds;
        const char *iso;
    } cases[] = {
        {8 * 3600, "2026-12-14T00:52:48+08:00"},
        {-(5 * 3600 + 30 * 60), "2026-12-14T00:52:48-05:30"},
        {0, "2026-12-14T00:52:48+00:00"},
    };
    for (const auto &c : cases) {
        const QDateTime at(day, time, QTimeZone(c.offsetSeconds));
        EXPECT_EQ(DateAsPythonReadsIt(at), QString::fromLatin1(c.iso)) << c.offsetSeconds;
    }
}

TEST(MailAddresses, SplitAndCheck)
{
    EXPECT_EQ(SplitMailAddresses(QStringLiteral(" a@b.cn , c@d.cn;e@f.cn;; ")),
              QStringList({"a@b.cn", "c@d.cn", "e@f.cn"}));
    for (const char *ok : {"a@b.cn", "first.last+tag@mail.example.com"})
        EXPECT_TRUE(ValidMailAddress(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "ab.cn", "@b.cn", "a@", "a@b@c", "a b@c.cn", "a@b.cn\r\nX: y", "<a@b.cn>", "a\"@b.cn"})
        EXPECT_FALSE(ValidMailAddress(QString::fromLatin1(bad))) << bad;
}

class BackupFtpTest : public BackupTransferTest
{
protected:
    void SetUp() override
    {
        BackupTransferTest::SetUp();
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("备份/2024")));
        StartServer(QStringLiteral("utf8-refused"));
    }

    void StartServer(const QString &mode)
    {
        server_ = std::make_unique<LocalServer>(QStringLiteral("ftp_server.py"),
                                                QStringList{root_.path(), "wyftp", "Ftp&Pass=1",
                                                            commands_.filePath(QStringLiteral("commands.log")), mode});
        ASSERT_TRUE(server_->running()) << server_->error().toStdString();
        settings_.F_host = QStringLiteral("127.0.0.1");
        settings_.F_port = server_->port();
        settings_.F_username = QStringLiteral("wyftp");
        settings_.F_password = QStringLiteral("Ftp&Pass=1");
        settings_.F_folder = QStringLiteral("备份/2024");
    }

    QString Uploaded(const QString &name) const { return root_.filePath(QStringLiteral("备份/2024/") + name); }
    QStringList FolderEntries() const { return QDir(root_.filePath(QStringLiteral("备份/2024"))).entryList(QDir::Files); }
    // The server ends a dropped transfer's file on its own time.
    bool WaitForFolderEmpty() const
    {
        QElapsedTimer clock;
        clock.start();
        while (!FolderEntries().isEmpty() && clock.elapsed() < 3000)
            QThread::msleep(20);
        return FolderEntries().isEmpty();
    }
    QStringList Commands() const
    {
        return QString::fromUtf8(ReadFile(commands_.filePath(QStringLiteral("commands.log"))))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root_, commands_;
    std::unique_ptr<LocalServer> server_;
    BackupSettings settings_;
};

// The data goes to a temporary name that becomes the real one once the
// server has it whole.
TEST_F(BackupFtpTest, BackupLandsInTheFolderUnderItsName)
{
    const QString name = QStringLiteral("22.1_管理员_手动备份_20240105093000.zip");
    WriteFile(Uploaded(name), "an older backup of the same name");
    ASSERT_EQ(UploadBackupFtp(settings_, 1, info_), QString());
    EXPECT_EQ(ReadFile(Uploaded(name)), archive_);
    EXPECT_EQ(QDir(root_.filePath(QStringLiteral("备份/2024"))).entryList(QDir::Files), QStringList{name});
    EXPECT_TRUE(TodaysErrorLogEntries().isEmpty());
    const QStringList commands = Commands();
    const qsizetype stor = commands.indexOf(QStringLiteral("STOR ") + PartialUploadName(name));
    ASSERT_GE(stor, 0) << commands.join(u'|').toStdString();
    EXPECT_GT(commands.indexOf(QStringLiteral("RNFR ") + PartialUploadName(name)), stor);
    EXPECT_GT(commands.indexOf(QStringLiteral("RNTO ") + name), stor);
}

TEST_F(BackupFtpTest, SecondTestUploadReplacesTheFile)
{
    ASSERT_EQ(UploadBackupFtp(settings_, 0, info_), QString());
    const QByteArray first = ReadFile(Uploaded(kFtpTestFileName));
    EXPECT_EQ(first, FtpTestFileText(info_));
    EXPECT_TRUE(first.startsWith(QStringLiteral("阳光物业管理有限公司，您好：\r\n这是一份来自").toUtf8()));
    EXPECT_TRUE(first.endsWith("2024-01-05 09:30:00\r\n"));

    info_.now = info_.now.addSecs(61);
    ASSERT_EQ(UploadBackupFtp(settings_, 0, info_), QString());
    EXPECT_EQ(ReadFile(Uploaded(kFtpTestFileName)), FtpTestFileText(info_));
    EXPECT_EQ(QDir(root_.filePath(QStringLiteral("备份/2024"))).entryList(QDir::Files).size(), 1);
}

// How names travel: UTF-8 after switching the server over when it lists the
// feature, code page 936 when it does not.
TEST_F(BackupFtpTest, NamesFollowTheServersCharacterSet)
{
    struct Case
    {
        const char *mode;
        QStringList opts; // the OPTS commands the server receives
    } cases[] = {
        {"utf8-ok", {"OPTS UTF8 ON"}},
        {"utf8-refused", {"OPTS UTF8 ON", "OPTS UTF-8 NLST"}},
        {"gbk", {}},
    };
    for (const Case &c : cases) {
        StartServer(QString::fromLatin1(c.mode));
        QFile::remove(commands_.filePath(QStringLiteral("commands.log")));
        QFile::remove(Uploaded(kFtpTestFileName));
        ASSERT_EQ(UploadBackupFtp(settings_, 0, info_).toStdString(), "") << c.mode << Commands().join(u'|').toStdString();
        EXPECT_EQ(ReadFile(Uploaded(kFtpTestFileName)), FtpTestFileText(info_)) << c.mode;
        const QStringList commands = Commands();
        EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^OPTS"))), c.opts) << c.mode;
        EXPECT_EQ(commands.count(QStringLiteral("USER wyftp")), 1) << c.mode; // one login per upload
        EXPECT_LT(commands.indexOf(QStringLiteral("FEAT ")), commands.indexOf(QStringLiteral("TYPE I"))) << c.mode;
    }
}

TEST_F(BackupFtpTest, RefusedLoginOrMissingFolderFail)
{
    struct Case
    {
        QString password;
        QString folder;
        int port;
    } cases[] = {
        {QStringLiteral("wrong"), QStringLiteral("备份/2024"), 0},
        {QStringLiteral("Ftp&Pass=1"), QStringLiteral("不存在"), 0},
        {QStringLiteral("Ftp&Pass=1"), QStringLiteral("备份/2024"), ClosedLocalPort()},
    };
    int n = 0;
    for (const Case &c : cases) {
        BackupSettings s = settings_;
        s.F_password = c.password;
        s.F_folder = c.folder;
        if (c.port)
            s.F_port = c.port;
        const QString result = UploadBackupFtp(s, 0, info_);
        EXPECT_TRUE(result.startsWith(kFailure)) << c.folder.toStdString();
        const QStringList entries = TodaysErrorLogEntries();
        ASSERT_EQ(entries.size(), ++n);
        EXPECT_TRUE(entries.last().contains(QStringLiteral("[E_10001] [0_-1_-1]")));
        EXPECT_FALSE(entries.last().contains(QStringLiteral("Ftp&Pass=1")));
    }
    EXPECT_FALSE(QFile::exists(Uploaded(kFtpTestFileName)));
}

// The upload reports its progress to its control, and a skip ends it at
// once: the archive stays, the skip is logged, nothing else is said.
TEST_F(BackupFtpTest, ASkippedUploadEndsAtOnceAndTheArchiveStays)
{
    StartServer(QStringLiteral("trickle"));
    TransferControl control;
    QList<qint64> sent;
    qint64 total = 0;
    control.progress = [&](TransferStage stage, qint64 done, qint64 all) {
        if (stage == TransferStage::RemovingPartial)
            return; // the removal of what the server took, after the skip
        EXPECT_EQ(stage, TransferStage::Upload);
        if (done > 0) {
            sent << done;
            total = all;
            control.skip();
        }
    };
    QElapsedTimer clock;
    clock.start();
    const QString result = UploadBackupFtp(settings_, 1, info_, &control);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(result.startsWith(kFailure + kTransferSkippedText)) << result.toStdString();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(total, archive_.size());
    EXPECT_EQ(ReadFile(backupFile_), archive_);
    const QStringList log = TodaysErrorLogEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("[E_10001]")) && log[0].contains(kTransferSkippedText))
        << log[0].toStdString();
    // the server keeps no part of it, under no name
    EXPECT_TRUE(WaitForFolderEmpty()) << FolderEntries().join(u'|').toStdString();
    // a transfer started after the skip does not begin
    EXPECT_TRUE(UploadBackupFtp(settings_, 1, info_, &control).contains(kTransferSkippedText));
}

// A server that stops reading the upload: the stalled transfer ends after
// its stall limit.
TEST_F(BackupFtpTest, AStalledUploadEndsAtTheStallLimit)
{
    StartServer(QStringLiteral("quiet"));
    archive_ = QByteArray(48 * 1024 * 1024, 'z'); // more than the connection's buffers hold
    WriteFile(backupFile_, archive_);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(UploadBackupFtp(settings_, 1, info_).startsWith(kFailure));
    EXPECT_LT(clock.elapsed(), 3 * kFtpStallSeconds * 1000);
}

// A backup that fits into the connection's buffers, on a server that stops
// reading after 128 KB and so never confirms the file: the wait for its
// answer after the data is held to the stall limit, the progress (and with
// it 跳过) goes on throughout and a skip in that wait ends it at once; the
// progress never claims more than the server acknowledged, and the server is
// left with no file, neither under the real name nor a partial one; an older
// backup of that name stays whole.
TEST_F(BackupFtpTest, ASmallUploadOnAServerThatStopsReadingEndsAtTheStallLimitAndLeavesNoPart)
{
    StartServer(QStringLiteral("stall-128k"));
    archive_ = QByteArray(2 * 1024 * 1024, 'q');
    WriteFile(backupFile_, archive_);
    const QString name = QFileInfo(backupFile_).fileName();
    for (const bool skipInTheWait : {false, true}) {
        WriteFile(Uploaded(name), "an older backup of the same name");
        TransferControl control;
        QElapsedTimer clock;
        clock.start();
        qint64 lastReport = -1, skippedAt = -1, mostSent = 0, total = 0;
        QList<TransferStage> stages;
        control.progress = [&](TransferStage stage, qint64 sent, qint64 all) {
            if (stages.isEmpty() || stages.last() != stage)
                stages << stage;
            lastReport = clock.elapsed();
            if (stage != TransferStage::Upload)
                return;
            mostSent = std::max(mostSent, sent);
            total = all;
            if (skipInTheWait && skippedAt < 0 && lastReport > 2500) {
                skippedAt = lastReport;
                control.skip();
            }
        };
        const QString result = UploadBackupFtp(settings_, 1, info_, &control);
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(result.startsWith(kFailure)) << result.toStdString();
        EXPECT_LT(took, kFtpStallSeconds * 1000 + 2500) << skipInTheWait;
        if (skipInTheWait) {
            ASSERT_GE(skippedAt, 0);
            EXPECT_TRUE(result.contains(kTransferSkippedText)) << result.toStdString();
            EXPECT_LT(took - skippedAt, 1500);
        } else {
            EXPECT_GE(took, kFtpStallSeconds * 1000 - 1000);
            EXPECT_GT(lastReport, took - 1500); // reported (跳过 offered) until the end
        }
        EXPECT_EQ(total, archive_.size());
        EXPECT_LT(mostSent, archive_.size()); // never "all there" while the server holds 128 KB
        // the removal of the partial file is told as such once it begins
        EXPECT_EQ(stages, (QList<TransferStage>{TransferStage::Upload, TransferStage::RemovingPartial}));
        EXPECT_EQ(ReadFile(Uploaded(name)), QByteArray("an older backup of the same name"));
        QFile::remove(Uploaded(name));
        EXPECT_TRUE(WaitForFolderEmpty()) << FolderEntries().join(u'|').toStdString();
    }
}

// After an upload that stalled, the removal of its partial file meets a
// server that no longer greets: the removal ends within its bound, it is
// told as the removal (not as the upload's wait for a receipt), and 跳过,
// still offered, ends it at once.
TEST_F(BackupFtpTest, ARemovalOnAConnectionThatIsNeverGreetedIsBoundedAndSkippable)
{
    archive_ = QByteArray(2 * 1024 * 1024, 'q');
    WriteFile(backupFile_, archive_);
    for (const bool skipInTheRemoval : {false, true}) {
        StartServer(QStringLiteral("stall-128k-mute"));
        TransferControl control;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTotal = -1;
        TransferStage lastStage = TransferStage::Backup;
        std::atomic<bool> removing{false};
        control.progress = [&](TransferStage stage, qint64, qint64 total) {
            if (stage == TransferStage::Upload)
                lastTotal = total;
            lastStage = stage;
            if (stage == TransferStage::RemovingPartial)
                removing = true;
        };
        std::atomic<qint64> skippedAt{-1};
        std::atomic<bool> done{false};
        std::thread operatorHand([&] { // 跳过 once the removal has begun (as told), within the upload's bounds
            while (!done.load() && !removing.load()
                   && clock.elapsed() < kFtpStallSeconds * 1000 + kFtpCleanupTimeoutMs + 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (skipInTheRemoval && !done.load()) {
                skippedAt = clock.elapsed();
                control.skip();
            }
        });
        const QString result = UploadBackupFtp(settings_, 1, info_, &control);
        const qint64 took = clock.elapsed();
        done = true;
        operatorHand.join();
        EXPECT_TRUE(result.startsWith(kFailure)) << result.toStdString();
        EXPECT_LT(took, kFtpStallSeconds * 1000 + kFtpCleanupTimeoutMs + 2000) << skipInTheRemoval;
        EXPECT_EQ(lastTotal, archive_.size());
        EXPECT_EQ(lastStage, TransferStage::RemovingPartial); // the removal tells no figures, only itself
        if (skipInTheRemoval) {
            ASSERT_GE(skippedAt.load(), kFtpStallSeconds * 1000) << "the upload took " << took;
            EXPECT_LT(took - skippedAt.load(), 1500);
        }
    }
}

// A server that takes the connection and never greets: the upload ends
// after the silence limit (not the connection's 15 s), and the progress,
// with it 跳过, is reported from the connection on; a skip ends it at once.
TEST_F(BackupFtpTest, AServerThatNeverGreetsIsLeftAfterTheSilenceLimitAndCanBeSkipped)
{
    SilentTcpPort silent;
    settings_.F_host = QStringLiteral("127.0.0.1");
    settings_.F_port = silent.port();
    settings_.F_username = QStringLiteral("wyftp");
    settings_.F_password = QStringLiteral("pw");
    settings_.F_folder = QStringLiteral("备份");
    for (const bool skip : {false, true}) {
        TransferControl control;
        QElapsedTimer clock;
        clock.start();
        qint64 firstReport = -1;
        control.progress = [&](TransferStage, qint64, qint64) {
            if (firstReport < 0)
                firstReport = clock.elapsed();
            if (skip)
                control.skip();
        };
        const QString result = UploadBackupFtp(settings_, 1, info_, &control);
        const qint64 took = clock.elapsed();
        EXPECT_TRUE(result.startsWith(kFailure)) << result.toStdString();
        ASSERT_GE(firstReport, 0) << skip;
        EXPECT_LT(firstReport, 2000) << skip;
        if (skip) {
            EXPECT_TRUE(result.contains(kTransferSkippedText)) << result.toStdString();
            EXPECT_LT(took, 2500);
        } else {
            EXPECT_GE(took, kFtpStallSeconds * 1000 - 1000);
            EXPECT_LT(took, kFtpStallSeconds * 1000 + 2000);
            EXPECT_EQ(result, kFailure + QStringLiteral("服务器连接后 %1 秒内没有任何应答（未发出欢迎信息）").arg(kFtpStallSeconds));
        }
        EXPECT_EQ(EnglishWords(result), QStringList()) << result.toStdString();
    }
}

} // namespace
