#include "core/startup/startupchecks.h"

#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/db/enginefailure.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/util/errorlog.h"
#include "core/util/durablewriter.h"
#include "core/util/infobox.h"
#include "core/util/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <sqlite3.h>

#include <atomic>

namespace {

const QString kEngineMessage = QStringLiteral("当前操作系统未安装数据库引擎！");

// Tables that every main database of the program has, whatever its version:
// the ones read before and during the login.
const char *const kProgramTables[] = {"xt_accountset", "xt_tablekey",        "xt_userinfo",
                                      "aa_staff",      "xt_authoritydetail", "xt_userloginpwd"};

const QString kDiskFullMessage = QStringLiteral("磁盘空间不足，数据文件无法打开（程序文件夹 %1 所在的磁盘已满）。"
                                                 "请先腾出磁盘空间，再启动本程序。");

// What is wrong with the main database file, found by reading it only (no
// journal mode is set and nothing is written into it); empty when it is a
// database with the program's tables, and then *kept is the open connection
// that read it (its schema read), for the program's connections to take.
// *code: the engine's code of a failure that came from it
// (EngineFailureCode: SQLITE_FULL for a disk too full for the database's
// log or shared-memory file), 0 otherwise.
QString InspectMainDatabase(const QString &path, sqlite3 **kept, int *code)
{
    *code = 0;
    if (QFileInfo(path).size() == 0)
        return QStringLiteral("文件是空的");
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto closing = qScopeGuard([db] { sqlite3_close_v2(db); });
    const auto failed = [db, code](int result) {
        *code = EngineFailureCode(db, db ? sqlite3_extended_errcode(db) : result);
        return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    };
    if (rc != SQLITE_OK)
        return QStringLiteral("文件无法打开：") + failed(rc);
    // Read only: nothing is written, and a close does not checkpoint a WAL
    // that another program left beside the file into it (a refused file
    // stays byte for byte, its WAL too). Without one, the close removes the
    // empty WAL and index that reading made.
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(db, "pragma query_only=1", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (const int prepared = sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &stmt,
                                                nullptr);
        prepared != SQLITE_OK)
        return QStringLiteral("文件不是数据库：") + failed(prepared);
    QSet<QString> tables;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
        tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).toLower());
    const QString stepError = step == SQLITE_DONE ? QString() : failed(step);
    sqlite3_finalize(stmt);
    if (!stepError.isEmpty())
        return QStringLiteral("文件不是数据库：") + stepError;
    QStringList missing;
    for (const char *table : kProgramTables) {
        if (!tables.contains(QLatin1String(table)))
            missing << QLatin1String(table);
    }
    if (!missing.isEmpty())
        return QStringLiteral("缺少程序的表：") + missing.join(QStringLiteral("、"));
    closing.dismiss();
    *kept = db;
    return {};
}

// The refusal, after logging what was found: the engine message, or, when
// the engine's code says the disk is full, that (the clerk reads the cause
// whether or not the log could take it).
bool RefuseMainDatabase(const QString &path, const QString &found, int code)
{
    const bool diskFull = (code & 0xff) == SQLITE_FULL;
    WriteErrorLog(0, -1, -1, kStartupLogCode,
                  QStringLiteral("主数据库 %1：%2").arg(QDir::toNativeSeparators(path),
                                                     diskFull ? DatabaseErrorText(code) + QStringLiteral("（") + found
                                                                    + QStringLiteral("）")
                                                              : found));
    ShowInfoBox(diskFull ? kDiskFullMessage.arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                         : kEngineMessage);
    return false;
}

// The stored database version read through the inspecting connection; 0
// when there is none to read (the upgrade logs that later).
int InspectedVersion(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'", -1, &stmt,
                           nullptr)
        != SQLITE_OK)
        return 0;
    int version = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        version = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).trimmed().toInt();
    sqlite3_finalize(stmt);
    return version;
}

} // namespace

QString NewerDatabaseRefusalText(int databaseVersion)
{
    return NewerDatabaseText(QStringLiteral("数据"), databaseVersion) + QStringLiteral("，本程序不能打开。请使用更高版本的程序。");
}

namespace {

std::atomic<SingleInstanceLock *> gHeldLock{nullptr}; // the lock this process holds

// The process id an ending instance wrote, 0 when there is none.
qint64 EndingInstance()
{
    QFile mark(SingleInstanceLock::EndingMarkPath());
    if (!mark.open(QIODevice::ReadOnly))
        return 0;
    return mark.read(32).trimmed().toLongLong();
}

} // namespace

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock()
{
    SingleInstanceLock *self = this;
    if (gHeldLock.compare_exchange_strong(self, nullptr) && EndingInstance() == QCoreApplication::applicationPid())
        QFile::remove(EndingMarkPath());
}

QString SingleInstanceLock::EndingMarkPath()
{
    return LockPath() + QStringLiteral(".ending");
}

void SingleInstanceLock::MarkEnding()
{
    if (!gHeldLock.load())
        return;
    // written whole beside its name, then put in place (the durable writer)
    WriteFileDurably(EndingMarkPath(), QByteArray::number(QCoreApplication::applicationPid()));
}

void SingleInstanceLock::LetGoBeforeTheEnd()
{
    SingleInstanceLock *held = gHeldLock.exchange(nullptr);
    if (!held)
        return;
    if (EndingInstance() == QCoreApplication::applicationPid())
        QFile::remove(EndingMarkPath());
    if (held->lock_)
        held->lock_->unlock();
}

bool SingleInstanceLock::takeLock()
{
    if (!lock_->tryLock(0))
        return false;
    gHeldLock.store(this);
    QFile::remove(EndingMarkPath()); // left by an instance that ended without letting go
    return true;
}

QString SingleInstanceLock::LockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(AppTitle() + QStringLiteral(".lock"));
}

bool SingleInstanceLock::CheckSingleInstance()
{
    const QString section = QStringLiteral("Other"), key = QStringLiteral("MoreSoft");
    if (ReadConfigInt(section, key, 0) != 0) {
        // Raises when the switch cannot be set back: it would otherwise let
        // every later start through.
        WriteConfigInt(section, key, 0);
        return true;
    }
    refusedWhileEnding_ = false;
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (takeLock())
        return true;
    if (lock_->error() != QLockFile::LockFailedError)
        return true;
    qint64 holder = 0;
    if (!lock_->getLockInfo(&holder, nullptr, nullptr) || holder <= 0)
        return false;
    // The holder may have been told to end a moment ago and not have marked
    // it yet: its mark is looked for a little while before this start gives
    // way to an instance that runs on.
    QElapsedTimer waited;
    waited.start();
    while (EndingInstance() != holder) {
        if (waited.elapsed() >= kEndingMarkGraceMs)
            return false;
        QThread::msleep(50);
        if (takeLock())
            return true;
        if (lock_->error() != QLockFile::LockFailedError)
            return true;
    }
    // The holder is ending: it is waited for, a while.
    waited.restart();
    while (waited.elapsed() < kEndingInstanceWaitSeconds * 1000LL) {
        QThread::msleep(100);
        if (takeLock())
            return true;
        if (lock_->error() != QLockFile::LockFailedError)
            return true;
    }
    refusedWhileEnding_ = true;
    return false;
}

bool CheckRequiredDataFiles()
{
    static const struct {
        DatabaseKind kind;
        const char16_t *message;
    } files[] = {
        {DatabaseKind::Data, u"数据文件丢失！"},
        {DatabaseKind::GridCfg, u"表格文件丢失！"},
        {DatabaseKind::UpdateCfg, u"更新文件丢失！"},
    };
    for (const auto &f : files) {
        if (!QFile::exists(DatabaseFilePath(f.kind))) {
            ShowInfoBox(QString::fromUtf16(f.message));
            return false;
        }
    }
    return true;
}

bool TestDatabaseEngine()
{
    const QString path = ConnectionDefinitionPath(gDbConnDefName);
    sqlite3 *inspected = nullptr;
    int code = 0;
    const QString found = InspectMainDatabase(path, &inspected, &code);
    if (!found.isEmpty())
        return RefuseMainDatabase(path, found, code);
    // A newer program's database: this one would write into tables it does
    // not keep. Refused before anything is written.
    if (const int version = InspectedVersion(inspected); version > gDbSchemaVersion) {
        sqlite3_close_v2(inspected);
        WriteErrorLog(0, -1, -1, kStartupLogCode,
                      QStringLiteral("主数据库 %1：数据为第 %2 版，比本程序的第 %3 版新")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(version)
                          .arg(gDbSchemaVersion));
        ShowInfoBox(NewerDatabaseRefusalText(version));
        return false;
    }
    try {
        // the program's first connection: the schema is read once at a start
        sqlite3_exec(inspected, "pragma query_only=0", nullptr, nullptr, nullptr);
        sqlite3_db_config(inspected, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        SqlConnection::AdoptIdle(gDbConnDefName, inspected);
        SqlConnection conn(gDbConnDefName);
        conn.scalar(QStringLiteral("select count(*) from sqlite_master"));
        return true;
    } catch (const std::exception &e) {
        const auto *sql = dynamic_cast<const SqlError *>(&e);
        return RefuseMainDatabase(path, ExceptionText(e), sql ? sql->code() : 0);
    }
}
