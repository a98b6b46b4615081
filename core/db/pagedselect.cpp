#include "core/db/pagedselect.h"

#include "core/globals.h"
#include "core/settings/systemsettings.h"

#include <QHash>
#include <QStringBuilder>

#include <algorithm>
#include <vector>

namespace {

bool IsWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether `text` names a column of `alias` ("b.name", "B.Name"; not "ab.name").
// Called for every join of every page read: a plain search, no pattern.
bool NamesAlias(const QString &text, const QString &alias)
{
    const QString qualifier = alias + u'.';
    for (qsizetype at = text.indexOf(qualifier, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(qualifier, at + 1, Qt::CaseInsensitive))
        if (at == 0 || !IsWordCharacter(text[at - 1]))
            return true;
    return false;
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

// A key as a number: read straight from an integer (the usual key), else
// converted.
qlonglong KeyNumber(const QVariant &key)
{
    return key.typeId() == QMetaType::LongLong ? *static_cast<const qlonglong *>(key.constData()) : key.toLongLong();
}

// Puts the rows in the order of `keys` (the row query orders by the same
// expression, so only rows that tie on it may have come in another order).
void OrderRowsByKeys(MemTable &rows, const QString &keyField, const QList<QVariant> &keys)
{
    const int col = rows.fieldIndex(keyField);
    if (col < 0 || rows.rowCount() < 2)
        return;
    // the usual case: one row per key, in their order already
    bool same = rows.rowCount() == keys.size();
    for (int r = 0; same && r < rows.rowCount(); ++r)
        same = KeyNumber(rows.cell(r, col)) == KeyNumber(keys[r]);
    if (same)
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

// +1 when the select is ordered by its key alone, ascending; -1 descending;
// 0 for any other order (a page is then found by its offset alone).
int KeyOrderDirection(const PagedSelect &select)
{
    const QString order = select.order.simplified().toLower();
    const QString key = select.key.trimmed().toLower();
    if (order == key || order == key + QStringLiteral(" asc"))
        return 1;
    if (order == key + QStringLiteral(" desc"))
        return -1;
    return 0;
}

// How the keys of one page are read: the rows on the select's order (or
// against it, then turned around), from the first row or from a bound on the
// key, skipping `skip` of them and taking `take`.
struct KeyStep {
    QString bound;      // "" or the key's bound with its placeholder: "a.houseid>=?"
    QVariant boundValue;
    bool reversed = false;
    qint64 skip = 0;
    qint64 take = 0;
};

// The cheapest way to the keys of `page` (from 1) of `count` rows: from the
// first row, from the last one, or from the anchor of a page of the same read.
KeyStep ChooseKeyStep(int direction, const QString &key, int page, int pageSize, qint64 count,
                      const PageAnchor *anchor)
{
    const qint64 before = qint64(page - 1) * pageSize;
    KeyStep best;
    best.skip = before;
    best.take = pageSize;
    if (direction == 0)
        return best;
    if (before >= count) {
        best.take = 0; // past the last row
        return best;
    }
    const qint64 end = std::min(qint64(page) * pageSize, count);
    if (count - end < best.skip) { // from the last row, against the order
        best.reversed = true;
        best.skip = count - end;
        best.take = end - before;
    }
    if (anchor) {
        KeyStep a;
        a.take = pageSize;
        const bool ascending = direction > 0;
        if (page == anchor->page) { // the same page again: from its first row
            a.bound = key + (ascending ? QStringLiteral(">=?") : QStringLiteral("<=?"));
            a.boundValue = anchor->firstKey;
        } else if (page > anchor->page) { // on after its last row
            a.bound = key + (ascending ? QStringLiteral(">?") : QStringLiteral("<?"));
            a.boundValue = anchor->lastKey;
            a.skip = qint64(page - anchor->page - 1) * pageSize;
        } else { // back from the row before its first one
            a.bound = key + (ascending ? QStringLiteral("<?") : QStringLiteral(">?"));
            a.boundValue = anchor->firstKey;
            a.reversed = true;
            a.skip = qint64(anchor->page - page - 1) * pageSize;
        }
        if (a.skip < best.skip)
            best = a;
    }
    return best;
}

// The count and the page's steps see one state of the database.
class ReadTransaction {
public:
    explicit ReadTransaction(SqlConnection &conn) : conn_(conn), own_(!conn.inTransaction())
    {
        if (own_)
            conn_.exec(QStringLiteral("begin"));
    }
    ~ReadTransaction()
    {
        if (!own_)
            return;
        try {
            conn_.exec(QStringLiteral("commit"));
        } catch (const std::exception &) {
            // only read: the connection rolls it back when it goes
        }
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    SqlConnection &conn_;
    bool own_;
};

} // namespace

QString PagedSelect::from() const
{
    QString out = table;
    for (const SelectJoin &j : joins)
        out += u' ' + j.sql;
    return out;
}

QString PagedSelect::keyFrom(const QString &condition, const QString &base) const
{
    std::vector<bool> needed(size_t(joins.size()), false);
    const QString named = condition + u' ' + order;
    for (qsizetype i = joins.size() - 1; i >= 0; --i) {
        bool need = joins[i].changesCount || NamesAlias(named, joins[i].alias);
        for (qsizetype k = i + 1; !need && k < joins.size(); ++k)
            need = needed[size_t(k)] && NamesAlias(joins[k].sql, joins[i].alias);
        needed[size_t(i)] = need;
    }
    QString out = base.isEmpty() ? table : base;
    for (qsizetype i = 0; i < joins.size(); ++i)
        if (needed[size_t(i)])
            out += u' ' + joins[i].sql;
    return out;
}

const StoredCount *PagedSelect::storedCount(const SqlCondition &condition) const
{
    QString sql = condition.sql.trimmed();
    if (sql == QLatin1String("1=1"))
        sql.clear();
    for (const StoredCount &stored : storedCounts)
        if (stored.condition == sql)
            return &stored;
    return nullptr;
}

QString PagedSelect::countStatement(const SqlCondition &condition) const
{
    if (const StoredCount *stored = storedCount(condition))
        return stored->statement;
    return QStringLiteral("select count(*) as iCnt from ") + keyFrom(condition.sql) + u' ' + WhereOf(condition.sql);
}

QueryCounts OpenPagedQuery(SqlConnection &conn, MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition, PageAnchor *anchor)
{
    PageAnchor previous;
    if (anchor)
        std::swap(previous, *anchor); // none unless a page is read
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
        const QString read = keyFrom % u'\n' % where % u'\n' % select.order % u'\n' % QString::number(pageSize);
        const auto known = [](const QVariant &key) { return key.isValid() && !key.isNull(); };
        const bool anchored = previous.page > 0 && previous.read == read && previous.params == condition.params &&
                              known(previous.firstKey) && known(previous.lastKey);
        ReadTransaction snapshot(conn);
        statement = select.countStatement(condition);
        counts.recordCount = int(conn.scalar(statement, condition.params).toLongLong());
        counts.pageCount = PageCountOf(counts.recordCount, pageSize);
        gRecordCount = counts.recordCount;
        gPageCount = counts.pageCount;

        const int direction = KeyOrderDirection(select);
        const KeyStep step = ChooseKeyStep(direction, select.key, std::max(page, 1), pageSize, counts.recordCount,
                                           anchored ? &previous : nullptr);
        QList<QVariant> keys;
        keys.reserve(qsizetype(std::min<qint64>(step.take, pageSize)));
        if (step.take > 0) {
            // few rows kept for this condition: read them by their own index
            const StoredCount *stored = select.storedCount(condition);
            const bool few = stored && !stored->fewRowsTable.isEmpty() && counts.recordCount <= StoredCount::kFewRows;
            const QString from = few ? select.keyFrom(condition.sql, stored->fewRowsTable) : keyFrom;
            QString filter = where;
            QList<QVariant> values = condition.params;
            if (!step.bound.isEmpty()) {
                filter = where.isEmpty() ? QStringLiteral("where ") + step.bound
                                         : QStringLiteral("where (") + condition.sql + QStringLiteral(") and ") + step.bound;
                values << step.boundValue;
            }
            const QString order = step.reversed ? select.key + (direction > 0 ? QStringLiteral(" desc") : QStringLiteral(" asc"))
                                                : select.order;
            statement = QStringLiteral("select ") % select.key % QStringLiteral(" from ") % from % u' ' % filter %
                        QStringLiteral(" order by ") % order % QStringLiteral(" limit ? offset ?");
            values << step.take << step.skip;
            SqlQuery q = conn.query(statement, values);
            while (q.next())
                keys << q.value(0);
            if (step.reversed)
                std::reverse(keys.begin(), keys.end());
        }
        if (keys.isEmpty()) {
            // no rows on this page: an empty table with the row columns
            statement = QStringLiteral("select ") + select.columns + QStringLiteral(" from ") + select.from() +
                        QStringLiteral(" where 1=0");
        } else {
            statement = QStringLiteral("select ") % select.columns % QStringLiteral(" from ") % select.from() %
                        QStringLiteral(" where ") % select.key % QStringLiteral(" in (") % SqlPlaceholders(keys.size()) %
                        QStringLiteral(") order by ") % select.order;
        }
        SqlQuery q = conn.query(statement, keys);
        FillMemTable(q, target, int(keys.size())); // a row per key
        OrderRowsByKeys(target, KeyField(select.key), keys);
        target.mergeChangeLog();
        if (anchor && direction != 0 && !keys.isEmpty())
            *anchor = PageAnchor{read, condition.params, std::max(page, 1), keys.first(), keys.last()};
    } catch (const std::exception &e) {
        if (anchor)
            *anchor = PageAnchor();
        FailSelect(target, counts, e, statement);
    }
    return counts;
}

QueryCounts OpenPagedQuery(MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition, PageAnchor *anchor)
{
    const QueryCounts counts = SelectOnOwnConnection(target, [&](SqlConnection &conn) {
        return OpenPagedQuery(conn, target, mode, select, page, condition, anchor);
    });
    if (anchor && !counts.error.isEmpty())
        *anchor = PageAnchor(); // also when no connection opened
    return counts;
}
