#pragma once
#include "core/db/dataaccess.h"

#include <QList>
#include <QString>

// A list's select described so that a page can be read cheaply: the base
// table with its alias, the key, the joins that bring the shown names
// along, the column list and the order.
//
// A page is read in two steps: the keys of the page over the base table
// alone (with only the joins that the condition or the order names, or
// that may change the row count), which the index of the order serves
// without touching the joined tables of the skipped rows; then the rows of
// those keys with every join. The count takes the same reduced from-part.
//
//   const PagedSelect houses{
//       QStringLiteral("aa_house a"), QStringLiteral("a.houseid"),
//       {{QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid")}},
//       gHouseViewFields, QStringLiteral("a.houseid asc")};
//   OpenPagedQuery(rows, kQueryPage, houses, page, condition);

struct SelectJoin {
    SelectJoin(QString alias, QString sql, bool changesCount = false)
        : alias(std::move(alias)), sql(std::move(sql)), changesCount(changesCount)
    {
    }

    QString alias; // the alias the join gives its table ("b")
    QString sql;   // "left join aa_housetype b on a.housetypeid=b.housetypeid"
    // True for a join that may change the number of rows (an inner join, or
    // a left join on a column that is not unique): the count and the key
    // step always take it. A left join on a key keeps the count.
    bool changesCount = false;
};

// A count the database keeps (a table maintained by triggers) for one exact
// condition: when a page's condition is `condition`, the count is read by
// `statement` instead of counting the rows. The statement takes the
// condition's values, in their order.
struct StoredCount {
    QString condition; // "a.useflag=0" ("" for no condition)
    QString statement; // "select cnt from aa_house_count where useflag=0"
    // When the count is at most kFewRows: the base table naming the index of
    // the condition's own rows ("aa_house a indexed by aa_house_type"). The
    // key step then reads those few rows by it and sorts them instead of
    // walking the order past every other row; statistics that average over
    // every value never turn that read into a scan.
    QString fewRowsTable = {};
    static constexpr qint64 kFewRows = 5000;
};

struct PagedSelect {
    QString table;  // "aa_house a"
    QString key;    // the key column, qualified: "a.houseid"; the row columns include it
    QList<SelectJoin> joins;
    QString columns; // the row columns: "a.*,b.name as by_housetype"
    QString order;   // "a.houseid asc"
    QList<StoredCount> storedCounts = {};

    // The statement that counts the rows of `condition`: a stored count
    // when one matches it exactly, else count(*) over keyFrom.
    QString countStatement(const SqlCondition &condition) const;
    // The stored count kept for exactly `condition`, or null.
    const StoredCount *storedCount(const SqlCondition &condition) const;

    // The base table with every join.
    QString from() const;
    // The base table (or `base`, the same table written otherwise) with the
    // joins that the condition or the order name (a join's own condition may
    // name an earlier join, which then comes along), or that change the count.
    QString keyFrom(const QString &condition, const QString &base = {}) const;
};

// Where a list's last page lay: its number and the keys of its first and
// last rows, with the read it came from. A page of a select ordered by its
// key alone is found by skipping rows on the key's order from whichever point
// is nearest: the first row, the last row (the count says where it lies), or
// the anchor of the page read before; 下一页, 上一页, 尾页 and 刷新 then walk
// only their own rows, however deep the page lies. On unchanged data every
// page is the one the plain statement's offset gives; after rows before the
// anchor came or went, 下一页 goes on after the last row shown, 上一页 ends
// before the first one and 刷新 starts at the first one (page 1 and the last
// page stay the first and the last rows).
struct PageAnchor {
    QString read;            // what the page was read from: select, condition, page size
    QList<QVariant> params;  // the condition's values
    int page = 0;            // 0: none
    QVariant firstKey;
    QVariant lastKey;
};

// Loads like OpenQueryToMemTable over select.from(): kQueryPage counts over
// keyFrom and reads one page in the two steps above (the rows come in the
// order of their keys), the count and both steps in one read transaction
// unless the connection is in one already; the other modes read in one
// statement. With `anchor`, a page load starts from it when it was left by
// the same read and leaves the new page's anchor there (none after the other
// modes, an empty page or a failure). Never raises: a failure is logged as
// A_10000, the target is closed and the counts carry the error.
QueryCounts OpenPagedQuery(MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition, PageAnchor *anchor = nullptr);
QueryCounts OpenPagedQuery(SqlConnection &conn, MemTable &target, int mode, const PagedSelect &select, int page,
                           const SqlCondition &condition, PageAnchor *anchor = nullptr);
