/*
 * Builds and inspects the test folder for backup and restore tests. It writes files, dumps and
 * checks SQLite databases, and installs hooks, settings and windows for the length of a scope.
 * BackupFolderTest::SetUp writes the folder's files, publishes an administrator and creates the
 * data module, and TearDown undoes these in reverse. LocalBackupServers starts the mail and FTP
 * helper servers, and configure points backup settings at them with the same accounts the servers
 * were started with.
 */
#include "backupfixture.h"

#include "admin/databasecopy.h"
#include "admin/ui/adminwindows.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "admin/restore.h"
#include "receipts/printtemplates.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "testsupport/localserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sqlite3.h>


void WriteBytes(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, and Truncate replaces any earlier contents of the
    // file; a failed open ends the calling test's step through ASSERT_TRUE.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QStringList> AllRows(SqlConnection &db)
{
    QMap<QString, QStringList> out;
    // The name query lives in its own block, so it is destroyed before any per-table query runs.
    QStringList tables;
    {
        SqlQuery q = db.query(
            QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
        while (q.next())
            tables << q.textValue(0);
    }
    for (const QString &t : std::as_const(tables)) {
        QStringList rows;
        SqlQuery q = db.query(QStringLiteral("select * from %1 order by 1").arg(t));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                cells << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
            rows << cells.join(u'|');
        }
        out.insert(t, rows);
    }
    return out;
}

QMap<QString, QStringList> AllRowsOf(const QString &databasePath)
{
    SqlConnection db = SqlConnection::openFile(databasePath);
    return AllRows(db);
}

QString IntegrityOf(const QString &databasePath)
{
    sqlite3 *db = nullptr;
    QString result;
    // READWRITE without CREATE makes a missing file fail instead of creating an empty database.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            QStringList rows;
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            // A healthy file yields the single row "ok"; several problems are joined with ';'.
            result = rows.join(u';');
        }
        sqlite3_finalize(st);
    }
    if (result.isEmpty())
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    return result;
}

DatabaseFaultScope::DatabaseFaultScope(std::function<void(const char *step)> hook)
{
    SetDatabaseCopyFaultHook(std::move(hook));
}

// Installs an empty hook rather than whatever was set before this scope.
DatabaseFaultScope::~DatabaseFaultScope() { SetDatabaseCopyFaultHook({}); }

QByteArray StyleTemplate(const QString &title, qsizetype size)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Name=\"" + title.toHtmlEscaped().toUtf8()
                       + "\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>\n";
    // With size 500 and a 120-byte document, 380 spaces are appended; a size at or below the
    // document length leaves it unchanged.
    if (size > bytes.size())
        bytes += QByteArray(size - bytes.size(), ' ');
    return bytes;
}

void BackupFolderTest::SetUp()
{
    WriteBytes(file("Print/ss_receipt1.fr3"), StyleTemplate("收据"));
    // One style sits in a non-ASCII subfolder, so nested print folders are covered.
    WriteBytes(file("Print/子目录/ss_deposit.fr3"), StyleTemplate("押金"));
    WriteBytes(file("secret.key"), QByteArray(32, '\x11'));
    WriteBytes(file("login.token"), "token");
    WriteBytes(file("config.ini"), "[Other]\r\nMoreSoft=0\r\n[Bak_Cfg]\r\nB_flag0=1\r\nB_print0=1\r\n");
    SetPrintStyleCheck(TemplateFileProblem); // as the program sets it at start-up
    OperatorInfo op;
    op.id = 1;
    op.name = QStringLiteral("张三");
    op.administrator = true;
    PublishOperator(op);
    Clt_DM1 = new TClt_DM1;
}

void BackupFolderTest::TearDown()
{
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    PublishOperator({});
    // Clears the login flag as well, so a test that logged in does not leave the next one logged
    // in.
    gLoggedIn = false;
}

int BackupFolderTest::logRows()
{
    SqlConnection c = db();
    return c.scalar(QStringLiteral("select count(*) from xt_baklog")).toInt();
}

void BackupFolderTest::addLogRow(const QString &bakdate, const QString &bakfile)
{
    SqlConnection c = db();
    // On an empty log the first id is 1000 (999+1); after that it is one more than the largest id.
    const int id = c.scalar(QStringLiteral("select coalesce(max(baklogid),999)+1 from xt_baklog")).toInt();
    c.exec(QStringLiteral("insert into xt_baklog(baklogid,accountname,bakdate,bakfile,operator) "
                          "values(?,'退出备份',?,?,'张三')"),
           {id, bakdate, bakfile});
}

struct LocalBackupServers::Impl {
    QTemporaryDir maildir, ftpRoot;
    // Declared after the folders, so both servers are destroyed before their temporary folders are
    // removed.
    std::unique_ptr<LocalServer> smtp, ftp;
};

LocalBackupServers::LocalBackupServers() : d_(std::make_unique<Impl>())
{
    d_->smtp = std::make_unique<LocalServer>(QStringLiteral("smtp_server.py"),
                                             QStringList{d_->maildir.path(), "backup@wy.example", "Mail#1"});
    // The upload folder exists before the FTP server starts.
    QDir(d_->ftpRoot.path()).mkpath(QStringLiteral("备份"));
    d_->ftp = std::make_unique<LocalServer>(
        QStringLiteral("ftp_server.py"),
        QStringList{d_->ftpRoot.path(), "wyftp", "Ftp#1", d_->ftpRoot.filePath(QStringLiteral("commands.log"))});
}

LocalBackupServers::~LocalBackupServers() = default;

bool LocalBackupServers::running() const { return d_->smtp->running() && d_->ftp->running(); }
// Both texts are concatenated, so the result is empty only when neither server reported an error.
QString LocalBackupServers::error() const { return d_->smtp->error() + d_->ftp->error(); }
int LocalBackupServers::smtpPort() const { return d_->smtp->port(); }
int LocalBackupServers::ftpPort() const { return d_->ftp->port(); }

int LocalBackupServers::mails() const
{
    return int(QDir(d_->maildir.path()).entryList({QStringLiteral("*.eml")}).size());
}

QString LocalBackupServers::mailJson(int n) const
{
    return QString::fromUtf8(ReadBytes(d_->maildir.filePath(QStringLiteral("%1.json").arg(n))));
}

QString LocalBackupServers::uploaded(const QString &name) const
{
    // Only builds the path; the file may not exist.
    return d_->ftpRoot.filePath(QStringLiteral("备份/") + name);
}

void LocalBackupServers::configure(BackupSettings &s) const
{
    s.E_flag = 1;
    s.E_host = QStringLiteral("127.0.0.1");
    s.E_port = smtpPort();
    s.E_username = QStringLiteral("backup@wy.example");
    s.E_password = QStringLiteral("Mail#1");
    s.E_rcvname = QStringLiteral("boss@wy.example");
    s.F_flag = 1;
    s.F_host = QStringLiteral("127.0.0.1");
    s.F_port = ftpPort();
    s.F_username = QStringLiteral("wyftp");
    s.F_password = QStringLiteral("Ftp#1");
    s.F_folder = QStringLiteral("备份");
}

AdminMainWindow::AdminMainWindow()
{
    // Emptied first so that no window registered by an earlier test remains.
    ResetWindowRegistry();
    RegisterAdminWindows();
    main_ = std::make_unique<TFrm_Main>();
    // Settings loading is replaced with a call that always succeeds.
    main_->services().loadSystemSettings = [] { return true; };
}

AdminMainWindow::~AdminMainWindow()
{
    // The window is destroyed while its registry is still filled, then the registry is emptied.
    main_.reset();
    ResetWindowRegistry();
}

void PublishClerk()
{
    OperatorInfo op;
    op.id = 3;
    op.name = QStringLiteral("李四");
    op.rights = QStringLiteral("0101903-0102003-0102103");
    PublishOperator(op);
}

void SaveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
    widget->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + name);
}

QString TimeOn(const QDate &day, int minutes)
{
    // With minutes 90 this gives 09:30:00; 1000 minutes passes midnight into 00:40:00 of the next
    // day.
    return QDateTime(day, QTime(8, 0)).addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The old size is read before the constructor body changes it.
PageSizeOf30::PageSizeOf30() : previous_(CurrentSettings().pageSize)
{
    SystemSettings s = CurrentSettings();
    s.pageSize = 30;
    ReplaceSettings(s);
}

PageSizeOf30::~PageSizeOf30()
{
    // Only pageSize is restored, so other settings changed meanwhile are kept.
    SystemSettings s = CurrentSettings();
    s.pageSize = previous_;
    ReplaceSettings(s);
}
