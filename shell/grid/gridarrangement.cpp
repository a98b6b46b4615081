#include "shell/grid/gridarrangement.h"

#include "core/db/memtablemodel.h"
#include "core/export/exportsource.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace {

enum ValueClass { NullClass = 0, NumberClass = 1, DateClass = 2, TextClass = 3 };

bool isNumber(const QVariant &v)
{
    return IsExportNumber(v) || v.typeId() == QMetaType::Bool;
}

// Reads source cells: straight from a browsing MemTable, through the
// model's EditRole otherwise. Date columns of a MemTable come as their
// stored texts. A MemTable's text column is read once per distinct text
// (visitTexts), and its nulls without making the values (isNull).
class CellReader {
public:
    explicit CellReader(const QAbstractItemModel &m) : m_(m)
    {
        const auto *tm = qobject_cast<const MemTableModel *>(&m);
        if (tm && tm->table() && tm->table()->isActive() && tm->table()->state() == MemTable::State::Browse &&
            tm->table()->rowCount() == m.rowCount())
            table_ = tm->table();
    }
    template <typename F> void visit(int row, int col, F &&f) const
    {
        if (table_)
            f(table_->cell(row, col));
        else
            f(m_.index(row, col).data(Qt::EditRole));
    }
    bool isNull(int row, int col) const
    {
        if (table_)
            return table_->cellIsNull(row, col);
        const QVariant v = m_.index(row, col).data(Qt::EditRole);
        return !v.isValid() || v.isNull();
    }
    // f(i, value) for each rows[i], working out g(value) once per distinct
    // text of a MemTable's text column: f gets g's result.
    template <typename T, typename G, typename F>
    void visitMapped(const std::vector<int> &rows, int col, G &&g, F &&f) const
    {
        if (table_ && table_->isTextColumn(col)) {
            std::vector<T> known(table_->textIdLimit(col));
            std::vector<bool> done(known.size());
            const T null = g(QVariant());
            for (size_t i = 0; i < rows.size(); ++i) {
                const quint32 id = table_->textId(rows[i], col);
                if (id == 0) {
                    f(i, null);
                    continue;
                }
                if (!done[id]) {
                    known[id] = g(QVariant(table_->textOfId(col, id)));
                    done[id] = true;
                }
                f(i, known[id]);
            }
            return;
        }
        for (size_t i = 0; i < rows.size(); ++i)
            visit(rows[i], col, [&](const QVariant &v) { f(i, g(v)); });
    }

private:
    const QAbstractItemModel &m_;
    const MemTable *table_ = nullptr;
};

// A value reduced to what ordering needs.
struct SortValue {
    int cls = NullClass;
    double num = 0; // number, or the date as a day number with its time as a fraction
    int text = -1;  // index of a distinct text
};

SortValue classify(const QVariant &v, QHash<QString, int> &textIds, QVector<QString> &texts)
{
    SortValue s;
    if (!v.isValid() || v.isNull())
        return s;
    const int type = v.typeId();
    if (isNumber(v)) {
        s.cls = NumberClass;
        s.num = v.toDouble();
    } else if (type == QMetaType::QDate) {
        s.cls = DateClass;
        s.num = double(v.toDate().toJulianDay());
    } else if (type == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        s.cls = DateClass;
        s.num = double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    } else {
        const QString t = v.toString();
        s.cls = TextClass;
        auto it = textIds.constFind(t);
        if (it == textIds.constEnd()) {
            it = textIds.insert(t, int(texts.size()));
            texts.append(t);
        }
        s.text = *it;
    }
    return s;
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" as one number that orders like the
// date; false for any other text.
bool storedDateNumber(const QVariant &v, double *out)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    if (s.size() != 10 && s.size() != 19)
        return false;
    double n = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator)
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    if (s.size() == 10)
        n *= 1000000;
    *out = n;
    return true;
}

// Columns of a MemTable that hold dates keep them as canonical texts, which
// order as the dates do without parsing each one.
bool isStoredDateColumn(const QAbstractItemModel &m, int column)
{
    if (m.rowCount() == 0)
        return false;
    const QVariant kind = m.index(0, column).data(MemTableModel::FieldKindRole);
    return kind.isValid() &&
           (kind.toInt() == int(FieldKind::Date) || kind.toInt() == int(FieldKind::DateTime));
}

// The rank of each distinct text under a comparison (negative, zero,
// positive); texts that compare equal are ordered by their code points.
template <typename Compare> std::vector<int> ranksOfTexts(const QVector<QString> &texts, Compare compare)
{
    std::vector<int> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : texts.at(a) < texts.at(b);
    });
    std::vector<int> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);
    return rank;
}

QCollator chineseCollator()
{
    QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// Dense ranks of the values of one column over the given rows: equal values
// get equal ranks, distinct values distinct ranks (texts that collate equal
// are ordered by their code points), lower ranks sort first.
std::vector<int> rankColumn(const QAbstractItemModel &m, int sourceColumn, const std::vector<int> &rows)
{
    const size_t n = rows.size();
    std::vector<int> rank(n, 0);
    if (sourceColumn < 0)
        return rank;
    std::vector<SortValue> keys(n);
    QHash<QString, int> textIds;
    textIds.reserve(qsizetype(n));
    QVector<QString> texts;
    const bool storedDates = isStoredDateColumn(m, sourceColumn);
    const CellReader reader(m);
    reader.visitMapped<SortValue>(
        rows, sourceColumn,
        [&](const QVariant &v) {
            double day = 0;
            if (storedDates && storedDateNumber(v, &day))
                return SortValue{DateClass, day, -1};
            return classify(v, textIds, texts);
        },
        [&](size_t i, const SortValue &key) { keys[i] = key; });

    // Order the distinct texts once; rows then compare integers. Texts that
    // are all ASCII (house numbers, codes, phone numbers) compare by their
    // characters, ignoring case; any other text brings in the collation.
    std::vector<int> textRank(size_t(texts.size()));
    const bool ascii = std::all_of(texts.cbegin(), texts.cend(), [](const QString &t) {
        return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 0x80; });
    });
    if (ascii) {
        std::vector<std::string> folded(size_t(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i)
            folded[size_t(i)] = texts.at(i).toLower().toStdString();
        textRank = ranksOfTexts(texts, [&](int a, int b) { return folded[size_t(a)].compare(folded[size_t(b)]); });
    } else {
        const QCollator collator = chineseCollator();
        std::vector<QCollatorSortKey> sortKeys;
        sortKeys.reserve(size_t(texts.size()));
        for (const QString &t : texts)
            sortKeys.push_back(collator.sortKey(t));
        textRank = ranksOfTexts(texts, [&](int a, int b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]); });
    }

    auto less = [&](size_t a, size_t b) {
        const SortValue &x = keys[a];
        const SortValue &y = keys[b];
        if (x.cls != y.cls)
            return x.cls < y.cls;
        if (x.cls == TextClass)
            return textRank[size_t(x.text)] < textRank[size_t(y.text)];
        return x.num < y.num;
    };
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), less);
    int r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && less(order[i - 1], order[i]))
            ++r;
        rank[order[i]] = r;
    }
    return rank;
}

int sourceColumnOf(const QVector<int> &map, int viewColumn)
{
    return (viewColumn >= 0 && viewColumn < map.size()) ? map.at(viewColumn) : -1;
}

int compareValues(const QVariant &a, const QVariant &b)
{
    QHash<QString, int> ids;
    QVector<QString> texts;
    const SortValue x = classify(a, ids, texts);
    const SortValue y = classify(b, ids, texts);
    if (x.cls != y.cls)
        return x.cls < y.cls ? -1 : 1;
    if (x.cls == TextClass)
        return QString::localeAwareCompare(texts.at(x.text), texts.at(y.text));
    return x.num < y.num ? -1 : (x.num > y.num ? 1 : 0);
}

} // namespace

namespace {

// One summary, fed value by value.
class SummaryAccumulator {
public:
    explicit SummaryAccumulator(SummaryKind kind) : kind_(kind) {}
    void add(const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return;
        switch (kind_) {
        case SummaryKind::None:
            return;
        case SummaryKind::Count:
            ++count_;
            return;
        case SummaryKind::Sum:
        case SummaryKind::Average:
            if (isNumber(v)) {
                sum_ += v.toDouble();
                ++count_;
            }
            return;
        case SummaryKind::Max:
        case SummaryKind::Min: {
            if (!best_.isValid()) {
                best_ = v;
                return;
            }
            const int c = compareValues(v, best_);
            if ((kind_ == SummaryKind::Max && c > 0) || (kind_ == SummaryKind::Min && c < 0))
                best_ = v;
            return;
        }
        }
    }
    QVariant result() const
    {
        switch (kind_) {
        case SummaryKind::None: return {};
        case SummaryKind::Count: return count_;
        case SummaryKind::Sum: return count_ ? QVariant(sum_) : QVariant();
        case SummaryKind::Average: return count_ ? QVariant(sum_ / double(count_)) : QVariant();
        case SummaryKind::Max:
        case SummaryKind::Min: return best_;
        }
        return {};
    }

private:
    SummaryKind kind_;
    double sum_ = 0;
    qlonglong count_ = 0;
    QVariant best_;
};

} // namespace

QVariant ComputeSummary(SummaryKind kind, const QVector<QVariant> &values)
{
    SummaryAccumulator acc(kind);
    for (const QVariant &v : values)
        acc.add(v);
    return acc.result();
}

QVector<QVariant> ComputeSummaries(const QAbstractItemModel &source, const QVector<int> &sourceColumns,
                                   const QVector<SummaryItem> &items, const int *rows, int count)
{
    QVector<QVariant> out;
    out.reserve(items.size());
    const CellReader reader(source);
    for (const SummaryItem &item : items) {
        const int col = sourceColumnOf(sourceColumns, item.column);
        SummaryAccumulator acc(col < 0 ? SummaryKind::None : item.kind);
        if (col >= 0 && item.kind == SummaryKind::Count) {
            // a count needs no values
            qlonglong n = 0;
            for (int i = 0; i < count; ++i)
                n += reader.isNull(rows[i], col) ? 0 : 1;
            out.append(n);
            continue;
        }
        if (col >= 0 && item.kind != SummaryKind::None)
            for (int i = 0; i < count; ++i)
                reader.visit(rows[i], col, [&acc](const QVariant &v) { acc.add(v); });
        out.append(acc.result());
    }
    return out;
}

Arrangement ArrangeRows(const QAbstractItemModel &source, const ArrangeSpec &spec)
{
    Arrangement a;
    std::vector<int> rows;
    const int total = source.rowCount();
    if (spec.subset) {
        for (int r : *spec.subset)
            if (r >= 0 && r < total)
                rows.push_back(r);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    } else {
        rows.resize(size_t(total));
        std::iota(rows.begin(), rows.end(), 0);
    }

    const int sortCol = sourceColumnOf(spec.sourceColumns, spec.sortColumn);
    const int groupCol = sourceColumnOf(spec.sourceColumns, spec.groupColumn);
    const bool grouped = groupCol >= 0;
    const bool sorted = sortCol >= 0;

    if (grouped || sorted) {
        const std::vector<int> groupRank = grouped ? rankColumn(source, groupCol, rows) : std::vector<int>();
        const std::vector<int> sortRank =
            sorted ? (sortCol == groupCol ? groupRank : rankColumn(source, sortCol, rows)) : std::vector<int>();
        const bool sortDesc = spec.sortOrder == Qt::DescendingOrder;
        const bool groupDesc = grouped && spec.sortColumn == spec.groupColumn && sortDesc;
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            if (grouped && groupRank[size_t(x)] != groupRank[size_t(y)])
                return groupDesc ? groupRank[size_t(x)] > groupRank[size_t(y)]
                                 : groupRank[size_t(x)] < groupRank[size_t(y)];
            if (sorted && sortRank[size_t(x)] != sortRank[size_t(y)])
                return sortDesc ? sortRank[size_t(x)] > sortRank[size_t(y)]
                                : sortRank[size_t(x)] < sortRank[size_t(y)];
            return x < y; // rows are ascending: keeps the source order
        });
        a.rows.resize(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            a.rows[i] = rows[size_t(order[i])];
        if (grouped) {
            for (size_t i = 0; i < order.size(); ++i) {
                if (i == 0 || groupRank[size_t(order[i])] != groupRank[size_t(order[i - 1])]) {
                    GridGroup g;
                    g.first = int(i);
                    g.key = source.index(a.rows[i], groupCol).data(Qt::EditRole);
                    a.groups.push_back(g);
                }
                ++a.groups.back().count;
            }
        }
    } else {
        a.rows = std::move(rows);
    }

    if (grouped && !spec.groupSummaries.isEmpty()) {
        for (GridGroup &g : a.groups)
            g.summaries = ComputeSummaries(source, spec.sourceColumns, spec.groupSummaries,
                                           a.rows.data() + g.first, g.count);
    }
    a.totals = ComputeSummaries(source, spec.sourceColumns, spec.footerSummaries, a.rows.data(),
                                int(a.rows.size()));
    return a;
}
