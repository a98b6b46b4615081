#include "core/upgrade/upgradedatabase.h"

#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/util/errorlog.h"

#include <QDate>
#include <QScopeGuard>

#include <QFileInfo>
#include <sqlite3.h>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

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

// Where a failure happened, for its error-log entry.
struct Progress {
    QString code = QStringLiteral("U_10002");
    int recid = 0;
};

struct StepHooks {
    QMutex mutex;
    QMap<int, UpgradeStepHook> byVersion;
};

StepHooks &Hooks()
{
    static StepHooks hooks;
    return hooks;
}

QList<UpgradeStepHook> HooksBetween(int from, int to)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    QList<UpgradeStepHook> list;
    for (auto it = h.byVersion.cbegin(); it != h.byVersion.cend(); ++it) {
        if (it.key() > from && it.key() <= to)
            list.append(it.value());
    }
    return list;
}

// What the step hooks of the upgrade under way on this thread noted.
struct UpgradeNotes {
    QStringList lines;
    int rowsChanged = 0;
    int rowsListed = 0;
};
thread_local UpgradeNotes *tUpgradeNotes = nullptr;

void WriteUpgradeNotes(const QStringList &notes, int version)
{
    if (notes.isEmpty())
        return;
    QString entry = QStringLiteral("%1 数据升级到第 %2 版：\n")
                        .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                        .arg(version);
    for (const QString &line : notes)
        entry += line + QStringLiteral("\n");
    QString error;
    if (!AddUpgradeLogEntry(entry, &error))
        WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"), QStringLiteral("升级日志未能写入：") + error);
}

const QString kStoredVersion =
    QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'");

} // namespace

int StoredDatabaseVersion(SqlConnection &data)
{
    SqlQuery q = data.query(kStoredVersion);
    if (!q.next())
        throw SqlError(QStringLiteral("the database has no stored version"));
    bool ok = false;
    const int version = q.textValue(1).trimmed().toInt(&ok);
    if (!ok)
        throw SqlError(QStringLiteral("the stored database version '%1' is not a number").arg(q.textValue(1)));
    return version;
}

UpgradeResult UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion)
{
    UpgradeResult result;
    Progress at;
    try {
        SqlConnection data(dataDefinition);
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

        SqlConnection update(updateDefinition);
        if (const int missing = FirstVersionWithoutSteps(update, current, targetVersion)) {
            result.missingVersion = missing;
            throw SqlError(QStringLiteral("the update database %1 holds no steps for version %2; the database stays "
                                          "at version %3")
                               .arg(QFileInfo(update.path()).fileName())
                               .arg(missing)
                               .arg(current));
        }
        UpgradeNotes notes;
        tUpgradeNotes = &notes;
        const auto noMoreNotes = qScopeGuard([] { tUpgradeNotes = nullptr; });
        SqlTransaction tx(data);
        for (const bool firstPass : {true, false}) {
            for (int v = current + 1; v <= targetVersion; ++v) {
                at = {QStringLiteral("U_10002"), 0};
                const QList<Statement> statements = PassStatements(update, firstPass, v);
                at.code = firstPass ? QStringLiteral("U_10000") : QStringLiteral("U_10001");
                for (const Statement &s : statements) {
                    at.recid = s.recid;
                    for (const QString &statement : SplitSqlStatements(s.content))
                        data.exec(statement);
                }
            }
        }
        at.code = QStringLiteral("U_10001");
        for (const UpgradeStepHook &hook : HooksBetween(current, targetVersion))
            hook(data);
        data.exec(QStringLiteral("update xt_accountset set cfgvalues=? where accountsetid=?"),
                  {QString::number(targetVersion), rowId});
        tx.commit();
        result.ok = true;
        result.storedVersion = targetVersion;
        result.rowsChanged = notes.rowsChanged;
        result.rowsListed = notes.rowsListed;
        WriteUpgradeNotes(notes.lines, targetVersion);
        return result;
    } catch (const std::exception &e) {
        WriteErrorLog(0, at.recid, -1, at.code, ExceptionText(e));
        return result;
    }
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
    QString inUse;
    if (UpgradeDue()) {
        const QString path = ConnectionDefinitionPath(gUpdateCfgConnDefName);
        try {
            RegisterConnectionDefinition(gUpdateCfgConnDefName, path); // closes its idle connections
            RefreshUpdateDatabase(QFileInfo(path).path());
        } catch (const SqlError &e) {
            if ((e.code() & 0xff) == SQLITE_BUSY)
                inUse = QFileInfo(path).fileName();
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"),
                          QStringLiteral("更新文件未能补齐本程序的升级步骤：") + ExceptionText(e));
        } catch (const std::exception &e) {
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"),
                          QStringLiteral("更新文件未能补齐本程序的升级步骤：") + ExceptionText(e));
        }
    }
    UpgradeResult result = UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
    if (!result.ok)
        result.updateInUse = inUse;
    return result;
}

bool UpgradeRefused(const UpgradeResult &result)
{
    return result.missingVersion != 0 || (!result.ok && !result.updateInUse.isEmpty());
}

QString MissingUpgradeStepsText(const UpgradeResult &result)
{
    if (!result.updateInUse.isEmpty())
        return QStringLiteral("数据升级失败！更新文件 %1 正被其他程序打开，本程序无法读取其中的升级步骤。数据仍为第 %2 版，"
                              "未作任何修改。请先关闭打开该文件的程序（例如数据库查看工具），再启动本程序；无需重新安装。")
            .arg(result.updateInUse)
            .arg(result.storedVersion);
    return QStringLiteral("数据升级失败！更新文件缺少第 %1 版的升级步骤，数据仍为第 %2 版，未作任何修改。请重新安装本程序后再启动。")
        .arg(result.missingVersion)
        .arg(result.storedVersion);
}

void NoteUpgradeWork(const QString &line)
{
    if (tUpgradeNotes)
        tUpgradeNotes->lines.append(line);
}

void NoteUpgradeRowChanged(const QString &line)
{
    if (!tUpgradeNotes)
        return;
    tUpgradeNotes->lines.append(line);
    ++tUpgradeNotes->rowsChanged;
}

void NoteUpgradeRowListed(const QString &line)
{
    if (!tUpgradeNotes)
        return;
    tUpgradeNotes->lines.append(line);
    ++tUpgradeNotes->rowsListed;
}

void SetUpgradeStepHook(int version, UpgradeStepHook hook)
{
    StepHooks &h = Hooks();
    QMutexLocker lock(&h.mutex);
    if (hook)
        h.byVersion.insert(version, std::move(hook));
    else
        h.byVersion.remove(version);
}

QString NewerDatabaseText(const QString &what, int databaseVersion)
{
    return QStringLiteral("该%1来自更高版本的程序（数据库版本 %2，本程序为 %3）")
        .arg(what)
        .arg(databaseVersion)
        .arg(gDbSchemaVersion);
}
