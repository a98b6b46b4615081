#include "core/upgrade/upgradedatabase.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "core/util/errorlog.h"

#include <QDate>
#include <QScopeGuard>

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace {

struct Statement {
    int recid = 0;
    QString content;
};

// The statements of one pass of one version, by recid.
QList<Statement> PassStatements(SqlConnection &update, bool firstPass, int version)
{
    QList<Statement> list;
    SqlQuery q = update.query(
        QStringLiteral("select recid,content from detaildb where flag=? and versionno=? order by recid asc"),
        {firstPass ? 1 : 0, version});
    while (q.next())
        list.append({int(q.intValue(0)), q.textValue(1)});
    return list;
}

const QString kMapping = QStringLiteral("PRAGMA mmap_size");
const QString kMapForTheSteps = QStringLiteral("PRAGMA mmap_size=1073741824");

// Whether `statement` adds a column its table has already (ALTER TABLE t
// ADD [COLUMN] c …): SQLite knows no ADD COLUMN IF NOT EXISTS, and a step
// that adds a column may find it there (a database that got it before it was
// marked with the version), so such a statement is skipped.
bool AddsAColumnThatIsThere(SqlConnection &data, const QString &statement)
{
    static const QRegularExpression addColumn(
        QStringLiteral(R"(^\s*alter\s+table\s+["`\[]?(\w+)["`\]]?\s+add\s+(?:column\s+)?["`\[]?(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = addColumn.match(statement);
    if (!m.hasMatch())
        return false;
    return data.scalar(QStringLiteral("select count(*) from pragma_table_info(?) where name=? collate nocase"),
                       {m.captured(1), m.captured(2)})
               .toLongLong()
           > 0;
}

// The first version of (from, to] without any row in the update database; 0
// when each has its steps.
int FirstVersionWithoutSteps(SqlConnection &update, int from, int to)
{
    for (int v = from + 1; v <= to; ++v) {
        if (update.scalar(QStringLiteral("select count(*) from detaildb where versionno=?"), {v}).toLongLong() == 0)
            return v;
    }
    return 0;
}

// Where a failure happened, for its error-log entry and its reason.
struct Progress {
    UpgradeStage stage = UpgradeStage::Open;
    int version = 0;
    int recid = 0;
    QString code() const
    {
        switch (stage) {
        case UpgradeStage::FirstPass: return QStringLiteral("U_10000");
        case UpgradeStage::SecondPass:
        case UpgradeStage::StepHook:
        case UpgradeStage::StoreVersion: return QStringLiteral("U_10001");
        case UpgradeStage::Open:
        case UpgradeStage::ReadSteps:
        case UpgradeStage::Begin:
        case UpgradeStage::Backup: break;
        }
        return QStringLiteral("U_10002");
    }
    int logNumber() const { return code() == u"U_10002" ? 0 : recid; }
};

// A failure that is described already (a version without steps).
class DescribedFailure : public std::runtime_error {
public:
    explicit DescribedFailure(UpgradeFailure failure)
        : std::runtime_error(failure.reason.toStdString()), failure_(std::move(failure))
    {
    }
    const UpgradeFailure &failure() const { return failure_; }

private:
    UpgradeFailure failure_;
};

struct StepHooks {
    QMutex mutex;
    QMap<int, UpgradeStepHook> byVersion;
    QMap<QPair<int, int>, UpgradeStepHook> joint; // by first and last version
};

StepHooks &Hooks()
{
    static StepHooks hooks;
    return hooks;
}

QMap<int, UpgradeStepHook> HooksBetween(int from, int to)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    QMap<int, UpgradeStepHook> hooks;
    for (auto it = h.byVersion.cbegin(); it != h.byVersion.cend(); ++it) {
        if (it.key() > from && it.key() <= to)
            hooks.insert(it.key(), it.value());
    }
    for (auto it = h.joint.cbegin(); it != h.joint.cend(); ++it) {
        const auto [first, last] = it.key();
        if (first <= from || last > to)
            continue;
        for (int v = first; v <= last; ++v)
            hooks.remove(v);
        hooks.insert(last, it.value());
    }
    return hooks;
}

UpgradeBackupWriter &BackupWriterSlot()
{
    static UpgradeBackupWriter writer;
    return writer;
}

UpgradeBackupWriter BackupWriter()
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    return BackupWriterSlot();
}

// What the step hooks of the upgrade under way on this thread noted.
thread_local UpgradeReport *tUpgradeNotes = nullptr;

// The report's entry into the upgrade log; a log that cannot be written
// waits in the database for the next start.
void WriteUpgradeLog(SqlConnection &data)
{
    QString error;
    if (!WritePendingUpgradeLog(data, &error))
        WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"), QStringLiteral("升级日志写入失败（下次启动时再写）：") + error);
}

const QString kStoredVersion =
    QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'");

} // namespace

int StoredDatabaseVersion(SqlConnection &data)
{
    SqlQuery q = data.query(kStoredVersion);
    if (!q.next())
        throw SqlError(QStringLiteral("数据库中没有版本号"));
    bool ok = false;
    const int version = q.textValue(1).trimmed().toInt(&ok);
    if (!ok)
        throw SqlError(QStringLiteral("数据库中的版本号“%1”不是数字").arg(q.textValue(1)));
    return version;
}

UpgradeResult UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion)
{
    UpgradeResult result;
    Progress at;
    try {
        SqlConnection data(dataDefinition);
        // the steps read whole tables, some more than once: through the
        // file's mapping rather than a page copied at a time; the pooled
        // connection gets its reads back as they were
        const qint64 mappedBefore = data.scalar(kMapping).toLongLong();
        data.exec(kMapForTheSteps);
        const auto unmapped = qScopeGuard([&data, mappedBefore] {
            try {
                data.exec(kMapping + u'=' + QString::number(mappedBefore));
            } catch (const std::exception &) {
                // a connection that cannot take its setting back reads mapped
            }
        });
        qlonglong rowId = 0;
        {
            SqlQuery q = data.query(kStoredVersion);
            if (!q.next())
                return result;
            rowId = q.intValue(0);
        }
        const int current = StoredDatabaseVersion(data);
        result.storedVersion = current;
        if (current >= targetVersion) {
            result.ok = true;
            return result;
        }

        at = {UpgradeStage::ReadSteps, current + 1, 0};
        SqlConnection update(updateDefinition);
        if (const int missing = FirstVersionWithoutSteps(update, current, targetVersion)) {
            result.missingVersion = missing;
            throw DescribedFailure(MissingStepsFailure(missing));
        }
        UpgradeReport notes;
        tUpgradeNotes = &notes;
        const auto noMoreNotes = qScopeGuard([] { tUpgradeNotes = nullptr; });
        at.stage = UpgradeStage::Begin;
        SqlTransaction tx(data);
        // the database as the steps find it; nobody writes while the
        // transaction holds it
        if (const UpgradeBackupWriter writer = BackupWriter()) {
            at.stage = UpgradeStage::Backup;
            result.backupFile = writer(data.path(), current);
        }
        for (const bool firstPass : {true, false}) {
            for (int v = current + 1; v <= targetVersion; ++v) {
                at = {UpgradeStage::ReadSteps, v, 0};
                const QList<Statement> statements = PassStatements(update, firstPass, v);
                at.stage = firstPass ? UpgradeStage::FirstPass : UpgradeStage::SecondPass;
                for (const Statement &s : statements) {
                    at.recid = s.recid;
                    for (const QString &statement : SplitSqlStatements(s.content))
                        if (!AddsAColumnThatIsThere(data, statement))
                            data.exec(statement);
                }
            }
        }
        const QMap<int, UpgradeStepHook> hooks = HooksBetween(current, targetVersion);
        for (auto it = hooks.cbegin(); it != hooks.cend(); ++it) {
            at.stage = UpgradeStage::StepHook;
            at.version = it.key();
            it.value()(data);
        }
        at.stage = UpgradeStage::StoreVersion;
        notes.date = QDate::currentDate();
        notes.version = targetVersion;
        notes.backupFile = result.backupFile;
        StoreUpgradeReport(data, notes);
        data.exec(QStringLiteral("update xt_accountset set cfgvalues=? where accountsetid=?"),
                  {QString::number(targetVersion), rowId});
        tx.commit();
        result.ok = true;
        result.storedVersion = targetVersion;
        result.rowsChanged = int(notes.changed.size());
        result.rowsListed = notes.listedRowCount();
        WriteUpgradeLog(data);
        return result;
    } catch (const DescribedFailure &e) {
        result.failure = e.failure();
    } catch (const std::exception &e) {
        result.failure =
            DescribeUpgradeFailure(at.stage, at.version, at.recid, e, UpgradeGoesOnAt(result.storedVersion));
    }
    WriteErrorLog(0, at.logNumber(), -1, at.code(), result.failure.reason);
    if (!result.backupFile.isEmpty()) { // the database is as the backup holds it
        QFile::remove(result.backupFile);
        result.backupFile.clear();
    }
    return result;
}

namespace {

// Whether the main database is below the program's version (or its version
// cannot be read, which the upgrade itself then logs).
bool UpgradeDue()
{
    try {
        SqlConnection data(gDbConnDefName);
        return StoredDatabaseVersion(data) < gDbSchemaVersion;
    } catch (const std::exception &) {
        return true;
    }
}

} // namespace

UpgradeResult UpgradeDatabase()
{
    try { // the report of an upgrade whose start ended before its log was written
        SqlConnection data(gDbConnDefName);
        WriteUpgradeLog(data);
    } catch (const std::exception &) {
        // the upgrade below opens it again and says why it cannot
    }
    QString inUse;
    std::exception_ptr notRefreshed; // why the update database keeps the steps it had
    if (UpgradeDue()) {
        const QString path = ConnectionDefinitionPath(gUpdateCfgConnDefName);
        try {
            RegisterConnectionDefinition(gUpdateCfgConnDefName, path); // closes its idle connections
            RefreshUpdateDatabase(QFileInfo(path).path());
        } catch (const SqlError &e) {
            if ((e.code() & 0xff) == SQLITE_BUSY)
                inUse = QFileInfo(path).fileName();
            notRefreshed = std::current_exception();
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"),
                          QStringLiteral("更新文件未能换成本程序的升级步骤：") + ExceptionText(e));
        } catch (const std::exception &e) {
            notRefreshed = std::current_exception();
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"),
                          QStringLiteral("更新文件未能换成本程序的升级步骤：") + ExceptionText(e));
        }
    }
    UpgradeResult result = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
    if (!result.ok && !inUse.isEmpty()) {
        result.updateInUse = inUse;
        result.failure = UpdateInUseFailure(inUse);
    } else if (!result.ok && result.missingVersion != 0 && notRefreshed) {
        // the steps are missing because the update database could not be
        // replaced (a full disk, a folder that cannot be written): that is the
        // reason, not a broken installation
        try {
            std::rethrow_exception(notRefreshed);
        } catch (const std::exception &e) {
            result.failure = DescribeUpgradeFailure(UpgradeStage::ReadSteps, result.missingVersion, 0, e,
                                                    UpgradeGoesOnAt(result.storedVersion));
        }
    }
    return result;
}

bool UpgradeGoesOnAt(int storedVersion)
{
    return storedVersion >= kOldestWorkableDbVersion;
}

bool UpgradeEndsTheStart(const UpgradeResult &result)
{
    return !result.failure.reason.isEmpty() && !UpgradeGoesOnAt(result.storedVersion);
}

QString UpgradeFailureText(const UpgradeResult &result)
{
    if (result.failure.reason.isEmpty())
        return {};
    return UpgradeFailureMessage(result.failure, result.storedVersion, UpgradeGoesOnAt(result.storedVersion));
}

void SetUpgradeBackupWriter(UpgradeBackupWriter writer)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    BackupWriterSlot() = std::move(writer);
}

void NoteUpgradeWork(const QString &line)
{
    if (tUpgradeNotes)
        tUpgradeNotes->work.append(line);
}

void NoteUpgradeRowChanged(const QString &line)
{
    if (tUpgradeNotes)
        tUpgradeNotes->changed.append(line);
}

void NoteUpgradeRowListed(const QString &line)
{
    if (tUpgradeNotes)
        tUpgradeNotes->listed.append(line);
}

void NoteUpgradeRowListed(const QString &line, const QStringList &houses)
{
    if (!tUpgradeNotes)
        return;
    tUpgradeNotes->housesOfListed.insert(tUpgradeNotes->listed.size(), houses);
    tUpgradeNotes->listed.append(line);
}

void NoteUpgradeRowsListed(int rowsAndHouses, int earlierMarked)
{
    if (!tUpgradeNotes)
        return;
    tUpgradeNotes->rowsListed = std::max(tUpgradeNotes->rowsListed, 0) + rowsAndHouses;
    tUpgradeNotes->earlierMarked += earlierMarked;
}

void SetUpgradeStepHook(int version, UpgradeStepHook hook)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    if (hook)
        h.byVersion.insert(version, std::move(hook));
    else
        h.byVersion.remove(version);
    // a joint hook stands for the hooks its versions had when it was set
    h.joint.removeIf([version](const auto &joint) {
        return joint.key().first <= version && version <= joint.key().second;
    });
}

void SetJointUpgradeStepHook(int first, int last, UpgradeStepHook hook)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    if (hook)
        h.joint.insert({first, last}, std::move(hook));
    else
        h.joint.remove({first, last});
}

QString NewerDatabaseText(const QString &what, int databaseVersion)
{
    return QStringLiteral("该%1来自更高版本的程序（数据库版本 %2，本程序为 %3）")
        .arg(what)
        .arg(databaseVersion)
        .arg(gDbSchemaVersion);
}
