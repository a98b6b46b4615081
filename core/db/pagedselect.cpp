#include "core/db/pagedselect.h"

#include "core/globals.h"
#include "core/settings/systemsettings.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

bool NamesAlias(const QString &text, const QString &alias)
{
    const QRegularExpression re(QStringLiteral("\\b") + QRegularExpression::escape(alias) + QStringLiteral("\\."),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

// No where clause for a condition that holds for every row, so that SQLite
// counts the table without reading its rows.
QString WhereOf(const QString &condition)
{
    const QString c = condition.trimmed();
    return c.isEmpty() || c == QLatin1String("1=1") ? QString() : QStringLiteral("where ") + condition;
}

// The column name of a qualified key ("a.houseid" -> "houseid").
QString KeyField(const QString &key)
{
    const qsizetype dot = key.lastIndexOf(u'.');
    return dot < 0 ? key.trimmed() : key.mid(dot + 1).trimmed();
}

// Puts the rows in the order of `keys` (the row query orders by the same
// expression, so only rows that tie on it may have come in another order).
void OrderRowsByKeys(MemTable &rows, const QString &keyField, const QList<QVariant> &keys)
{
    const int col = rows.fieldIndex(keyField);
    if (col < 0 || rows.rowCount() < 2)
        return;
    QHash<qlonglong, int> place;
    for (int i = 0; i < keys.size(); ++i)
        place.insert(keys[i].toLongLong(), i);
    std::vector<int> order(size_t(rows.rowCount()));
    bool inOrder = true;
    for (int r = 0; r < rows.rowCount(); ++r) {
        order[size_t(r)] = r;
        if (r > 0 && place.value(rows.cell(r - 1, col).toLongLong()) > place.value(rows.cell(r, col).toLongLong()))
            inOrder = false;
    }
    if (inOrder)
        return;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return place.value(rows.cell(x, col).toLongLong()) < place.value(rows.cell(y, col).toLongLong());
    });
    MemTable sorted;
    sorted.open(rows.fields());
    sorted.reserveRows(rows.rowCount());
    QList<QVariant> values;
    for (int r : order) {
        values = rows.rowValues(r);
        sorted.appendLoadedRow(values.constData());
    }
    sorted.setCachedUpdates(rows.cachedUpdates());
    sorted.finishLoad();
    rows.swapContents(sorted);
}

} // namespace

QString PagedSelect::from() const
{
    QString out = table;
    for (const SelectJoin &j : joins)
        out += u' ' + j.sql;
    return out;
}

QString PagedSelect::keyFrom(const QString &condition) const
{
    std::vector<bool> needed(size_t(joins.size()), false);
    const QString named = condition + u' ' + order;
    for (qsizetype i = joins.size() - 1; i >= 0; --i) {
        bool need = joins[i].changesCount || NamesAlias(named, joins[i].alias);
        for (qsizetype k = i + 1; !need && k < joins.size(); ++k)
            need = needed[size_t(k)] && NamesAlias(joins[k].sql, joins[i].alias);
        needed[size_t(i)] = need;
    }
    QString out = table;
    for (qsizetype i = 0; i < joins.size(); ++i)
        if (needed[size_t(i)])
            out += u' ' + joins[i].sql;
    return out;
}

QString PagedSelect::countStatement(const SqlCondition &condition) const
{
    QString sql = condition.sql.trimmed();
    if (sql == QLatin1String("1=1"))
        sql.clear();
    if (condition.params.isEmpty())
        for (const StoredCount &stored : storedCounts)
            if (stored.condition == sql)
                return stored.statement;
    return QStringLiteral("select count(*) as iCnt from ") + keyFrom(condition.sql) + u' ' + WhereOf(condition.sql);
}

QueryCounts OpenPagedQuery(SqlConnection &conn, MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition)
{
    if (mode != kQueryPage)
        return OpenQueryToMemTable(conn, target, mode, select.from(), select.columns, select.order, page,
                                   condition.sql, condition.params);
    QueryCounts counts;
    gRecordCount = 0;
    gPageCount = 0;
    target.close();
    const QString where = WhereOf(condition.sql);
    const QString keyFrom = select.keyFrom(condition.sql);
    QString statement;
    try {
        const int pageSize = CurrentSettings().pageSize;
        if (pageSize <= 0)
            throw SqlError(QStringLiteral("page size %1").arg(pageSize));
        statement = select.countStatement(condition);
        counts.recordCount = int(conn.scalar(statement, condition.params).toLongLong());
        counts.pageCount = PageCountOf(counts.recordCount, pageSize);
        gRecordCount = counts.recordCount;
        gPageCount = counts.pageCount;

        statement = QStringLiteral("select ") + select.key + QStringLiteral(" from ") + keyFrom + u' ' + where +
                    QStringLiteral(" order by ") + select.order + QStringLiteral(" limit ? offset ?");
        QList<QVariant> values = condition.params;
        values << pageSize << qlonglong(std::max(page - 1, 0)) * pageSize;
        QList<QVariant> keys;
        {
            SqlQuery q = conn.query(statement, values);
            while (q.next())
                keys << q.value(0);
        }
        if (keys.isEmpty()) {
            // no rows on this page: an empty table with the row columns
            statement = QStringLiteral("select ") + select.columns + QStringLiteral(" from ") + select.from() +
                        QStringLiteral(" where 1=0");
        } else {
            statement = QStringLiteral("select ") + select.columns + QStringLiteral(" from ") + select.from() +
                        QStringLiteral(" where ") + select.key + QStringLiteral(" in (") + SqlPlaceholders(keys.size()) +
                        QStringLiteral(") order by ") + select.order;
        }
        SqlQuery q = conn.query(statement, keys);
        FillMemTable(q, target);
        OrderRowsByKeys(target, KeyField(select.key), keys);
        target.mergeChangeLog();
    } catch (const std::exception &e) {
        FailSelect(target, counts, e, statement);
    }
    return counts;
}

QueryCounts OpenPagedQuery(MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition)
{
    return SelectOnOwnConnection(
        target, [&](SqlConnection &conn) { return OpenPagedQuery(conn, target, mode, select, page, condition); });
}
