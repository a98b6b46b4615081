#include "core/db/dataaccess.h"

#include "core/db/periodrange.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/errorlog.h"

#include <QRegularExpression>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include <sqlite3.h>

thread_local int gRecordCount = 0;
thread_local int gPageCount = 0;

namespace {

FieldKind KindOfStorage(int storageClass)
{
    switch (storageClass) {
    case SQLITE_INTEGER: return FieldKind::Integer;
    case SQLITE_FLOAT: return FieldKind::Real;
    case SQLITE_BLOB: return FieldKind::Blob;
    default: return FieldKind::Text;
    }
}

// Reads the cells of one result column into the last row of a table, as
// its kind holds them. Texts go in as their UTF-8 bytes (the column keeps
// each distinct text once); a text read into a number column is converted
// once per run of equal texts.
class ColumnReader {
public:
    ColumnReader(FieldKind kind, bool inferred) : kind_(kind), inferred_(inferred), settled_(!inferred) {}

    FieldKind kind() const { return kind_; }

    void read(sqlite3_stmt *st, int col, MemTable::LoadedRow &t)
    {
        // The cell's value read once and asked for its type and contents:
        // the same as the sqlite3_column_* calls, without each call finding
        // the cell again (the statement's connection is this thread's alone).
        sqlite3_value *v = sqlite3_column_value(st, col);
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            return; // the cell is null already
        FieldKind kind = kind_;
        if (inferred_) {
            kind = KindOfStorage(type);
            if (!settled_) {
                kind_ = kind;
                settled_ = true;
            }
        }
        switch (type) {
        case SQLITE_INTEGER: {
            const qlonglong n = sqlite3_value_int64(v);
            if (kind == FieldKind::Integer)
                t.setInt(col, n);
            else if (kind == FieldKind::Boolean)
                t.setBool(col, n != 0);
            else if (kind == FieldKind::Real)
                t.setDouble(col, double(n));
            else
                t.setValue(col, MemTable::coerce(kind, n));
            return;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            if (kind == FieldKind::Real)
                t.setDouble(col, d);
            else
                t.setValue(col, MemTable::coerce(kind, d));
            return;
        }
        case SQLITE_TEXT: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int bytes = sqlite3_value_bytes(v);
            if (kind == FieldKind::Text || kind == FieldKind::Date || kind == FieldKind::DateTime) {
                // dates are stored in their text form already
                t.setText(col, p, size_t(bytes));
                return;
            }
            if (!lastValid_ || size_t(bytes) != last_.size() || std::memcmp(p, last_.data(), size_t(bytes)) != 0) {
                lastValue_ = MemTable::coerce(kind, QString::fromUtf8(p, bytes));
                last_.assign(p, size_t(bytes));
                lastValid_ = true;
            }
            t.setValue(col, lastValue_);
            return;
        }
        default: {
            const void *b = sqlite3_value_blob(v);
            t.setValue(col, QByteArray(static_cast<const char *>(b), sqlite3_value_bytes(v)));
        }
        }
    }

private:
    FieldKind kind_;
    bool inferred_;
    bool settled_;
    std::string last_;
    QVariant lastValue_;
    bool lastValid_ = false;
};

// The field of a result column: its name and the kind of its declared
// type. Loads ask for the same columns again and again, so the fields last
// made are kept (per thread, by where SQLite keeps the name) and used again
// when both texts are still the same: the name is then shared, not copied.
// Each place a name may go holds four, so that the columns of one statement
// (a list's forty) rarely push each other out.
class ColumnFields {
public:
    MemField field(sqlite3_stmt *st, int col, bool *inferred)
    {
        const char *name = sqlite3_column_name(st, col);
        const char *decl = sqlite3_column_decltype(st, col);
        *inferred = !decl || !*decl;
        if (!name)
            return MemField{QString(), FieldKindFromDeclaredType(decl), false};
        Set &set = sets_[(quint64(reinterpret_cast<quintptr>(name)) * 0x9e3779b97f4a7c15ull) >> (64 - kSetBits)];
        for (Known &k : set.ways)
            if (k.namePtr == name && k.declPtr == decl && k.name == name && k.hasDecl == (decl != nullptr)
                && (!decl || k.decl == decl))
                return k.field;
        Known &k = set.ways[set.next++ % set.ways.size()];
        k.namePtr = name;
        k.declPtr = decl;
        k.name = name;
        k.hasDecl = decl != nullptr;
        k.decl = decl ? decl : "";
        k.field = MemField{QString::fromUtf8(name), FieldKindFromDeclaredType(decl), false};
        return k.field;
    }

private:
    struct Known {
        const char *namePtr = nullptr;
        const char *declPtr = nullptr;
        std::string name, decl;
        bool hasDecl = false;
        MemField field;
    };
    struct Set {
        std::array<Known, 4> ways;
        unsigned next = 0; // the way to give up next
    };
    static constexpr unsigned kSetBits = 6;
    std::array<Set, size_t(1) << kSetBits> sets_;
};

thread_local ColumnFields tColumnFields;

QString WherePart(const QString &condition)
{
    return condition.isEmpty() ? QStringLiteral("where 1=1") : QStringLiteral("where ") + condition;
}

// The texts one after another, made in one piece (a load's statement is
// built anew at every load, and its list of columns is long).
QString Joined(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (QStringView p : parts)
        size += p.size();
    QString out;
    out.reserve(size);
    for (QStringView p : parts)
        out.append(p);
    return out;
}

bool StartsWithTop(const QString &columns)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(distinct\\s+)?top\\s+\\d+\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(columns).hasMatch();
}

} // namespace

void FillMemTable(SqlQuery &query, MemTable &target, int expectedRows)
{
    sqlite3_stmt *st = query.handle();
    // A kept statement whose tables another connection changed is prepared
    // again by its first step: its columns are read after that step.
    bool row = query.next();
    const int n = query.columnCount();
    QList<MemField> fields;
    std::vector<ColumnReader> readers;
    fields.reserve(n);
    readers.reserve(size_t(n));
    for (int c = 0; c < n; ++c) {
        // expression columns take the kind of their first non-null value
        bool inferred = false;
        fields.append(tColumnFields.field(st, c, &inferred));
        readers.emplace_back(fields.last().kind, inferred);
    }
    // into the target itself: opened again, its cells keep their memory
    target.open(fields);
    if (expectedRows > 0)
        target.reserveRows(expectedRows);
    for (; row; row = query.next()) {
        target.appendLoadedNullRow();
        MemTable::LoadedRow cells = target.loadedRow();
        for (int c = 0; c < n; ++c)
            readers[size_t(c)].read(st, c, cells);
    }
    for (int c = 0; c < n; ++c)
        target.setFieldKind(c, readers[size_t(c)].kind());
    target.finishLoad();
}

int PageCountOf(int records, int pageSize)
{
    if (records <= 0 || pageSize <= 0)
        return 0;
    return (records + pageSize - 1) / pageSize;
}

QueryCounts OpenQueryToMemTable(SqlConnection &conn, MemTable &target, int mode, const QString &from,
                                const QString &columns, const QString &order, int page, const QString &condition,
                                const QList<QVariant> &params)
{
    QueryCounts counts;
    gRecordCount = 0;
    gPageCount = 0;
    // (the target is opened again by the load, or closed on a failure)
    const QString where = WherePart(condition);
    QString statement;
    if (mode == kQueryNoCount || mode == kQueryAll || mode == kQueryPage)
        statement = Joined({u"select ", columns, u" from ", from, u" ", where, u" order by ", order});
    else if (mode == kQueryNoOrder)
        statement = Joined({u"select ", columns, u" from ", from, u" ", where});
    try {
        if (statement.isEmpty())
            throw SqlError(QStringLiteral("unknown mode %1").arg(mode));
        QList<QVariant> values = params;
        if (mode == kQueryPage) {
            const int pageSize = CurrentSettings().pageSize;
            if (pageSize <= 0)
                throw SqlError(QStringLiteral("page size %1").arg(pageSize));
            counts.recordCount =
                int(conn.scalar(QStringLiteral("select count(*) as iCnt from ") + from + u' ' + where, params)
                        .toLongLong());
            counts.pageCount = PageCountOf(counts.recordCount, pageSize);
            gRecordCount = counts.recordCount;
            gPageCount = counts.pageCount;
            const QString paged = StartsWithTop(columns)
                                      ? QStringLiteral("select * from (") + statement + QStringLiteral(") limit ? offset ?")
                                      : statement + QStringLiteral(" limit ? offset ?");
            values << pageSize << qlonglong(std::max(page - 1, 0)) * pageSize;
            SqlQuery q = conn.query(paged, values);
            FillMemTable(q, target);
        } else {
            SqlQuery q = conn.query(statement, values);
            FillMemTable(q, target);
            if (mode == kQueryAll) {
                counts.recordCount = target.rowCount();
                counts.pageCount = counts.recordCount > 0 ? 1 : 0;
                gRecordCount = counts.recordCount;
                gPageCount = counts.pageCount;
            }
        }
        target.mergeChangeLog();
    } catch (const std::exception &e) {
        FailSelect(target, counts, e, statement);
    }
    return counts;
}

void FailSelect(MemTable &target, QueryCounts &counts, const std::exception &error, const QString &statement)
{
    target.close();
    counts.error = LogFailedSelect(error, statement);
}

QString LogFailedSelect(const std::exception &error, const QString &statement)
{
    const QString text = ExceptionText(error);
    WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), statement.isEmpty() ? text : text + u'(' + statement + u')');
    return text;
}

QueryCounts SelectOnOwnConnection(MemTable &target, const std::function<QueryCounts(SqlConnection &conn)> &select)
{
    gRecordCount = 0;
    gPageCount = 0;
    try {
        SqlConnection conn(gDbConnDefName);
        return select(conn);
    } catch (const std::exception &e) {
        QueryCounts failed;
        FailSelect(target, failed, e, QString());
        return failed;
    }
}

QueryCounts OpenQueryToMemTable(MemTable &target, int mode, const QString &from, const QString &columns,
                                const QString &order, int page, const QString &condition,
                                const QList<QVariant> &params)
{
    return SelectOnOwnConnection(target, [&](SqlConnection &conn) {
        return OpenQueryToMemTable(conn, target, mode, from, columns, order, page, condition, params);
    });
}

SqlCondition LikeAnyOf(const QStringList &columns, const QString &text)
{
    // SQLite refuses a LIKE pattern longer than 50,000 bytes ("LIKE or GLOB
    // pattern too complex"); a text that long is looked for with instr, which
    // has no limit and folds the case of A-Z as LIKE does.
    constexpr qsizetype kLikePatternLimit = 50000;
    const bool tooLong = text.toUtf8().size() + 2 > kLikePatternLimit;
    QStringList parts;
    for (const QString &c : columns)
        parts << (tooLong ? QStringLiteral("instr(lower(") + c + QStringLiteral("),lower(?))>0") : c + QStringLiteral(" like ?"));
    return SqlCondition(QStringLiteral(" (") + parts.join(QStringLiteral(" or ")) + u')',
                        QList<QVariant>(parts.size(), tooLong ? QVariant(text) : QVariant(u'%' + text + u'%')));
}

SqlCondition AndConditions(const SqlCondition &a, const SqlCondition &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return SqlCondition(a.sql + QStringLiteral(" and ") + b.sql, a.params + b.params);
}

QString QuickFilterCondition(const QString &word, const QString &column)
{
    if (const QuickPeriod *p = FindQuickPeriod(word))
        return QStringLiteral("datediff('%1',%2,date())=%3").arg(QLatin1String(p->unit), column).arg(p->diff);
    if (word == u"待审核")
        return QStringLiteral("billstate=0");
    if (word == u"已审核")
        return QStringLiteral("billstate=1");
    if (word == u"已作废")
        return QStringLiteral("billstate=2");
    return QStringLiteral("1=1");
}

bool IsPlainSqlName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

void RequireTable(SqlConnection &conn, const QString &table)
{
    if (!IsPlainSqlName(table) || !conn.hasTable(table))
        throw SqlError(QStringLiteral("no such table: %1").arg(table));
}

void RequireColumns(SqlConnection &conn, const QString &table, const QStringList &columns)
{
    if (conn.hasColumns(table, columns))
        return; // names of the schema are plain names
    RequireTable(conn, table);
    for (const QString &c : columns)
        if (!IsPlainSqlName(c) || !conn.hasColumn(table, c))
            throw SqlError(QStringLiteral("no such column: %1.%2").arg(table, c));
}

QString SqlPlaceholders(qsizetype n)
{
    // a page's keys ask for the same few lists again and again: those are
    // made once and shared
    constexpr qsizetype kKept = 128;
    if (n >= 0 && n <= kKept) {
        static const std::vector<QString> kept = [] {
            std::vector<QString> all(size_t(kKept) + 1);
            for (qsizetype i = 1; i <= kKept; ++i)
                all[size_t(i)] = all[size_t(i - 1)] + (i > 1 ? QStringLiteral(",?") : QStringLiteral("?"));
            return all;
        }();
        return kept[size_t(n)];
    }
    QString s;
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}
