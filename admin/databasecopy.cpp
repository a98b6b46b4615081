#include "admin/databasecopy.h"

#include "core/util/systemerror.h"

#include "core/db/accessfunctions.h"
#include "core/db/enginefailure.h"
#include "core/util/interruption.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <sqlite3.h>

namespace {

QMutex gHookMutex;
std::function<void(const char *)> gFaultHook;

void RunFaultHook(const char *step)
{
    std::function<void(const char *)> hook;
    {
        QMutexLocker lock(&gHookMutex);
        hook = gFaultHook;
    }
    if (hook)
        hook(step);
}

// One SQLite connection of its own, closed on every way out.
class RawDatabase {
public:
    RawDatabase(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason = DatabaseErrorText(db_ ? EngineFailureCode(db_, sqlite3_extended_errcode(db_)) : rc);
            sqlite3_close_v2(db_);
            throw DatabaseCopyError(reason, rc);
        }
        sqlite3_extended_result_codes(db_, 1);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    sqlite3 *get() const { return db_; }
    // Why the last call failed, in the operator's words.
    // A disk that is full reads so, whichever code SQLite gave (EngineFailureCode).
    QString errorText() const { return DatabaseErrorText(EngineFailureCode(db_, sqlite3_extended_errcode(db_))); }

    void exec(const QString &sql)
    {
        if (const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
            throw DatabaseCopyError(errorText(), rc);
    }

    // The first column of every row.
    QStringList column(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw DatabaseCopyError(errorText());
        QStringList out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw DatabaseCopyError(errorText());
        return out;
    }

    QString value(const QString &sql)
    {
        const QStringList rows = column(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }

private:
    sqlite3 *db_ = nullptr;
};

void RemoveDatabaseFile(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

void SetDatabaseCopyFaultHook(std::function<void(const char *step)> hook)
{
    QMutexLocker lock(&gHookMutex);
    gFaultHook = std::move(hook);
}

void SnapshotDatabase(const QString &sourcePath, const QString &targetPath)
{
    RunFaultHook("snapshot");
    RemoveDatabaseFile(targetPath);
    try {
        RawDatabase source(sourcePath, SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(source.get(), 15000);
        {
            RawDatabase target(targetPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // the copy is rebuilt from scratch on failure: no journal needed while it is made
            target.exec(QStringLiteral("PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;"));
            sqlite3_backup *backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
            if (!backup)
                throw DatabaseCopyError(target.errorText());
            const int rc = sqlite3_backup_step(backup, -1); // one step: one read transaction, one moment
            const int finished = sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE || finished != SQLITE_OK)
                throw DatabaseCopyError(DatabaseErrorText(EngineFailureCode(target.get(), rc != SQLITE_DONE ? rc : finished)));
        }
        // The copied header still says WAL; opened again, the copy becomes
        // a single file in rollback-journal mode.
        RawDatabase copy(targetPath, SQLITE_OPEN_READWRITE);
        copy.exec(QStringLiteral("PRAGMA synchronous=OFF")); // the archive made from it is what is synced
        const QString mode = copy.value(QStringLiteral("PRAGMA journal_mode=DELETE"));
        if (mode.compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
            throw DatabaseCopyError(QStringLiteral("副本无法改为单一文件（日志模式 %1）").arg(mode));
    } catch (...) {
        RemoveDatabaseFile(targetPath);
        throw;
    }
}

void CheckDatabaseCopy(const QString &sourcePath, const QString &copyPath)
{
    const QString failed = QStringLiteral("数据库副本校验失败：");
    const QString tables = QStringLiteral("select name from sqlite_schema where type='table' order by name");
    try {
        if (QFileInfo(copyPath).size() == 0) // SQLite would take an empty file for an empty database
            throw DatabaseCopyError(QStringLiteral("副本是空文件"));
        QStringList copied;
        {
            RawDatabase copy(copyPath, SQLITE_OPEN_READONLY);
            const QStringList verdict = copy.column(QStringLiteral("PRAGMA integrity_check"));
            if (verdict != QStringList{QStringLiteral("ok")})
                throw DatabaseCopyError(QStringLiteral("完整性检查未通过（%1）").arg(verdict.mid(0, 3).join(QStringLiteral("；"))));
            copied = copy.column(tables);
        }
        RawDatabase source(sourcePath, SQLITE_OPEN_READONLY);
        sqlite3_busy_timeout(source.get(), 15000);
        const QStringList original = source.column(tables);
        if (copied != original)
            throw DatabaseCopyError(QStringLiteral("表与原数据库不同（原数据库 %1 个表，副本 %2 个）")
                                        .arg(original.size())
                                        .arg(copied.size()));
    } catch (const DatabaseCopyError &e) {
        throw DatabaseCopyError(failed + e.reason(), e.code());
    }
}

namespace {

// Every row of the statement into `hash`: each value with its storage class,
// texts and blobs with their length.
void HashRows(RawDatabase &db, sqlite3_stmt *st, QCryptographicHash &hash)
{
    const auto add = [&hash](const void *data, qsizetype size) {
        hash.addData(QByteArrayView(static_cast<const char *>(data), size));
    };
    const int columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        add("R", 1);
        for (int c = 0; c < columns; ++c) {
            const char type = char(sqlite3_column_type(st, c));
            add(&type, 1);
            switch (type) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(st, c);
                add(&v, sizeof v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(st, c);
                add(&v, sizeof v);
                break;
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(st, c))
                                                       : sqlite3_column_blob(st, c);
                const qint64 size = sqlite3_column_bytes(st, c);
                add(&size, sizeof size);
                add(data, size);
                break;
            }
            default:
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        throw DatabaseCopyError(db.errorText(), rc);
}

} // namespace

QByteArray DatabaseContentDigest(const QString &path)
{
    RawDatabase db(path, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(db.get(), 15000);
    RegisterAccessFunctions(db.get());
    db.exec(QStringLiteral("BEGIN")); // one moment for every table
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto run = [&](const QString &sql, bool mayFail) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            if (mayFail)
                return false;
            throw DatabaseCopyError(db.errorText());
        }
        try {
            HashRows(db, st, hash);
        } catch (...) {
            sqlite3_finalize(st);
            throw;
        }
        sqlite3_finalize(st);
        return true;
    };
    run(QStringLiteral("select type,name,tbl_name,sql from sqlite_schema order by type,name"), false);
    const QStringList tables = db.column(
        QStringLiteral("select name from sqlite_schema where type='table' and name not like 'sqlite_stat%' order by name"));
    for (QString table : tables) {
        hash.addData(table.toUtf8());
        const QString from = QStringLiteral(" from \"") + table.replace(u'"', QStringLiteral("\"\"")) + u'"';
        // rows in key order; a table without rowid is read in its own key order
        if (!run(QStringLiteral("select *") + from + QStringLiteral(" order by rowid"), true))
            run(QStringLiteral("select *") + from, false);
    }
    db.exec(QStringLiteral("COMMIT"));
    return hash.result().toHex();
}

DatabaseHead ReadDatabaseHead(const QByteArray &head)
{
    DatabaseHead out;
    out.marked = head.startsWith(QByteArrayView("SQLite format 3\0", 16));
    out.complete = out.marked && head.size() >= 100;
    if (!out.complete)
        return out;
    const auto be = [&head](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(head[at + i]);
        return v;
    };
    out.pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    out.vouchedPages = be(92, 4) == be(24, 4) ? pages : 0;
    return out;
}

DataFileVerdict CheckDataFile(const QString &path, int newestVersion)
{
    DataFileVerdict verdict;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !ReadDatabaseHead(f.read(16)).marked)
            return verdict;
    }
    try {
        RawDatabase db(path, SQLITE_OPEN_READONLY);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        RegisterAccessFunctions(db.get());
        if (db.column(QStringLiteral("PRAGMA integrity_check")) != QStringList{QStringLiteral("ok")})
            return verdict;
        bool ok = false;
        verdict.version = db.value(QStringLiteral("select cfgvalues from xt_accountset "
                                                  "where typeflag=1 and cfgkey='dbver'"))
                              .trimmed()
                              .toInt(&ok);
        if (!ok)
            return verdict;
        verdict.kind = verdict.version > newestVersion ? DataFileVerdict::Newer : DataFileVerdict::Valid;
    } catch (const DatabaseCopyError &) {
        verdict.kind = DataFileVerdict::Invalid;
    }
    return verdict;
}

void ReplaceDatabaseContents(const QString &sourcePath, const QString &livePath, int busyWaitMs)
{
    RawDatabase live(livePath, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(live.get(), busyWaitMs);
    const QString livePageSize = live.value(QStringLiteral("PRAGMA page_size"));
    const bool liveWal = live.value(QStringLiteral("PRAGMA journal_mode")).compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
    bool rebuild = false;
    {
        RawDatabase probe(sourcePath, SQLITE_OPEN_READONLY);
        rebuild = liveWal && probe.value(QStringLiteral("PRAGMA page_size")) != livePageSize;
    }
    if (rebuild) {
        // a database in WAL mode takes a copy only at its own page size
        RawDatabase source(sourcePath, SQLITE_OPEN_READWRITE);
        source.exec(QStringLiteral("PRAGMA journal_mode=DELETE;PRAGMA page_size=%1;VACUUM;").arg(livePageSize));
    }
    RawDatabase source(sourcePath, SQLITE_OPEN_READONLY);
    sqlite3_backup *backup = sqlite3_backup_init(live.get(), "main", source.get(), "main");
    if (!backup)
        throw DatabaseCopyError(live.errorText());
    int rc = sqlite3_backup_step(backup, 1);
    if (rc == SQLITE_OK) {
        try {
            RunFaultHook("swap");
        } catch (...) {
            sqlite3_backup_finish(backup); // rolls the live database back
            throw;
        }
        rc = sqlite3_backup_step(backup, -1);
    }
    const int finished = sqlite3_backup_finish(backup);
    // Also after a failure (a disk that filled while the pages went into the
    // log): what the rolled-back copy left in the log is given back.
    const int checkpoint = sqlite3_wal_checkpoint_v2(live.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        throw DatabaseCopyError(DatabaseErrorText(rc != SQLITE_DONE ? rc : finished));
    if (checkpoint != SQLITE_OK) // committed, but only in the log
        throw DatabaseCopyError(QStringLiteral("备份的数据已写入数据库日志，但未能并入数据库文件（%1），请腾出磁盘空间后重新启动程序")
                                    .arg(DatabaseErrorText(sqlite3_extended_errcode(live.get()))),
                                checkpoint, true);
}

quint64 ReplacementRoom(quint64 sourceBytes, const QString &livePath)
{
    const quint64 liveBytes = quint64(qMax<qint64>(QFileInfo(livePath).size(), 0));
    quint64 pageSize = 4096;
    bool wal = true; // the program's databases are in WAL mode
    try {
        // Its header read through SQLite: a descriptor of our own would drop
        // the process's locks on the live file when it closed. Nothing is
        // written, and the log and index a read makes go with a close that
        // is the last one (a log found beside the file stays as it was).
        RawDatabase live(livePath, SQLITE_OPEN_READWRITE);
        if (QFileInfo::exists(livePath + QStringLiteral("-wal")))
            sqlite3_db_config(live.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        live.exec(QStringLiteral("PRAGMA query_only=1"));
        sqlite3_busy_timeout(live.get(), 2000);
        pageSize = qMax<quint64>(live.value(QStringLiteral("PRAGMA page_size")).toULongLong(), 512);
        wal = live.value(QStringLiteral("PRAGMA journal_mode")).compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
    } catch (const DatabaseCopyError &) {
        // unreadable: the program's own page size and mode are assumed
    }
    const quint64 pages = (sourceBytes + pageSize - 1) / pageSize;
    const quint64 log = wal ? 32 + pages * (24 + pageSize) : liveBytes + pageSize;
    const quint64 growth = sourceBytes > liveBytes ? sourceBytes - liveBytes : 0;
    return log + growth;
}

void VacuumDatabase(const QString &path, int busyWaitMs, Interruption *stop)
{
    RawDatabase db(path, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.get(), busyWaitMs);
    // Every few steps the rebuild looks whether it is interrupted (also one
    // that began just after the interruption, which sqlite3_interrupt alone
    // would miss); a test's hook runs there too ("vacuum"), so that it can
    // be slowed or failed in the middle.
    struct Look {
        Interruption *stop;
        bool hooked;
    } look{stop, false};
    {
        QMutexLocker lock(&gHookMutex);
        look.hooked = bool(gFaultHook);
    }
    if (look.stop || look.hooked)
        sqlite3_progress_handler(
            db.get(), 1000,
            [](void *context) {
                const Look &l = *static_cast<const Look *>(context);
                try {
                    if (l.hooked)
                        RunFaultHook("vacuum");
                } catch (...) {
                    return 1;
                }
                return l.stop && l.stop->interrupted() ? 1 : 0;
            },
            &look);
    {
        // The rebuild is one transaction: an interrupted one leaves the
        // database as it was.
        sqlite3 *handle = db.get();
        const Interruption::Guard guard =
            stop ? stop->whileRunning([handle] { sqlite3_interrupt(handle); }) : Interruption::Guard();
        try {
            db.exec(QStringLiteral("VACUUM"));
        } catch (const DatabaseCopyError &) {
            if (stop && stop->interrupted())
                throw DatabaseCopyError(DatabaseErrorText(SQLITE_INTERRUPT), SQLITE_INTERRUPT);
            throw;
        }
    }
    // the data is compacted once VACUUM has committed; the file shrinks here
    // or, if a reader holds the log, at a later checkpoint
    sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}
