/*
 * Walks every user table of the default connection inside one transaction and, by mode, either
 * sets each table's xt_tablekey counter to the largest key it holds or recomputes namecode from
 * name row by row. Tables are visited in name order, and the key column is derived from each
 * table's name. A table without that column, or one outside the mode's prefixes, is passed over.
 * Any exception leaves the transaction uncommitted and is turned into the clerk's text plus a log
 * entry. A test hook, read under a mutex, runs after each name-code row.
 */
#include "core/maintenance/keyrefresh.h"

#include "core/db/dataaccess.h"
#include "core/db/numbering.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/exceptionlog.h"

#include <QStringList>

#include <mutex>

namespace {

// Guards gRowHook, which SetNameCodeRowHook may replace from another thread while a refresh runs.
std::mutex gRowHookMutex;
std::function<void()> gRowHook;

void RunRowHook()
{
    // The hook is copied under the lock and called outside it, so a slow hook does not hold the
    // mutex, and a hook that calls SetNameCodeRowHook does not lock the non-recursive mutex twice.
    std::function<void()> hook;
    {
        std::lock_guard lock(gRowHookMutex);
        hook = gRowHook;
    }
    if (hook)
        hook();
}

QStringList TableNames(SqlConnection &conn)
{
    QStringList names;
    // The "escape" makes "_" literal, so only names beginning "sqlite_" are dropped; without it
    // "sqlite" followed by any one character would match. Ordering by name makes the walk
    // repeatable.
    SqlQuery q = conn.query(QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by name"));
    while (q.next())
        names << q.textValue(0).remove(u'`');
    return names;
}

void RefreshTableKey(SqlConnection &conn, const QString &table, const QString &key)
{
    NextTableKey(conn, table); // makes the counter row when it is missing
    // Whatever NextTableKey stored is overwritten here. max() over an empty table is null, which
    // converts to 0, so an empty table gets maxkey 0.
    const qlonglong maxKey = conn.scalar(QStringLiteral("select max(%1) as iMaxID from %2").arg(key, table)).toLongLong();
    conn.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename=?"), {maxKey, table});
}

void RefreshNameCodes(SqlConnection &conn, const QString &table, const QString &key)
{
    QList<QPair<QVariant, QString>> rows;
    {
        // All rows are read, and the query is closed at the end of this scope, before any update
        // runs on the same connection.
        SqlQuery q = conn.query(QStringLiteral("select %1,name from %2").arg(key, table));
        while (q.next())
            rows.append({q.value(0), q.textValue(1)});
    }
    const QString update = QStringLiteral("update %1 set namecode=? where %2=?").arg(table, key);
    for (const auto &[id, name] : rows) {
        conn.exec(update, {MakeNameCode(name), id});
        // Runs once per written row, still inside the open transaction.
        RunRowHook();
    }
}

} // namespace

QString RefreshKeysOrNameCodes(KeyRefreshMode mode)
{
    static const QStringList skipped = {QStringLiteral("xt_tablekey"), QStringLiteral("xt_gridcfg"),
                                        QStringLiteral("aa_stafflvcfg")};
    static const QStringList keyPrefixes = {QStringLiteral("aa_"), QStringLiteral("pr_"), QStringLiteral("sm_"),
                                            QStringLiteral("ss_"), QStringLiteral("xt_")};
    try {
        SqlConnection conn(gDbConnDefName);
        SqlTransaction tx(conn);
        for (const QString &table : TableNames(conn)) {
            if (skipped.contains(table, Qt::CaseInsensitive) || !IsPlainSqlName(table))
                continue;
            // Example: "AA_Goods" gives prefix "aa_" and key "Goodsid". The prefix is lower-cased
            // for the checks below; the key keeps the name's own case.
            const QString prefix = table.left(3).toLower();
            const QString key = table.mid(3) + QStringLiteral("id");
            // Only names that passed IsPlainSqlName and have this column reach the statements that
            // splice table and key into SQL.
            if (!conn.hasColumn(table, key))
                continue;
            // TableKeys touches only the five listed prefixes. NameCodes touches only aa_ tables
            // other than aa_goodsprice that have both name and namecode.
            if (mode == KeyRefreshMode::TableKeys && keyPrefixes.contains(prefix)) {
                RefreshTableKey(conn, table, key);
            } else if (mode == KeyRefreshMode::NameCodes && prefix == QLatin1String("aa_")
                       && table.compare(QLatin1String("aa_goodsprice"), Qt::CaseInsensitive) != 0
                       && conn.hasColumn(table, QStringLiteral("name"))
                       && conn.hasColumn(table, QStringLiteral("namecode"))) {
                RefreshNameCodes(conn, table, key);
            }
        }
        tx.commit();
        return {};
    } catch (...) {
        // the whole refresh is undone; the clerk reads why, the log keeps it
        const QString failed = QStringLiteral("刷新失败！");
        return failed + QStringLiteral("\r\n原因：")
               + LogCurrentException(kKeyRefreshLogCode, mode == KeyRefreshMode::TableKeys
                                                             ? QStringLiteral("刷新主键值失败，数据保持原样：")
                                                             : QStringLiteral("刷新首拼码失败，数据保持原样："));
    }
}

// Only 0 and 1 map to a mode. Any other value returns the empty text, which callers read as
// success.
QString RefreshKeysOrNameCodes(int mode)
{
    if (mode == 0)
        return RefreshKeysOrNameCodes(KeyRefreshMode::TableKeys);
    if (mode == 1)
        return RefreshKeysOrNameCodes(KeyRefreshMode::NameCodes);
    return {}; // any other mode changes nothing
}

void SetNameCodeRowHook(std::function<void()> hook)
{
    std::lock_guard lock(gRowHookMutex);
    gRowHook = std::move(hook);
}
