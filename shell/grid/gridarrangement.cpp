#include "shell/grid/gridarrangement.h"

#include "core/db/memtablemodel.h"
#include "core/export/exportsource.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

enum ValueClass { NullClass = 0, NumberClass = 1, DateClass = 2, TextClass = 3 };

bool isNumber(const QVariant &v)
{
    return IsExportNumber(v) || v.typeId() == QMetaType::Bool;
}

// Reads source cells: straight from a browsing MemTable, through the
// model's EditRole otherwise. Date columns of a MemTable come as their
// stored texts. The table itself serves the readers that take its number
// and text columns without making a QVariant per cell.
class CellReader {
public:
    explicit CellReader(const QAbstractItemModel &m) : m_(m)
    {
        const auto *tm = qobject_cast<const MemTableModel *>(&m);
        if (tm && tm->table() && tm->table()->isActive() && tm->table()->state() == MemTable::State::Browse &&
            tm->table()->rowCount() == m.rowCount())
            table_ = tm->table();
    }
    const MemTable *table() const { return table_; }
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

int codeAt(const QString &s, qsizetype i) { return s.at(i).unicode(); }
int codeAt(QByteArrayView s, qsizetype i) { return uchar(s.at(i)); }

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" as one number that orders like the
// date; false for any other text.
template <typename Text> bool storedDateNumber(const Text &s, double *out)
{
    if (s.size() != 10 && s.size() != 19)
        return false;
    double n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int c = codeAt(s, i);
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator)
            continue;
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (s.size() == 10)
        n *= 1000000;
    *out = n;
    return true;
}

bool storedDateNumber(const QVariant &v, double *out)
{
    return v.typeId() == QMetaType::QString && storedDateNumber(v.toString(), out);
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

// The rank of each of n texts under a comparison (negative, zero,
// positive); texts that compare equal are ordered by `tieLess` (their code
// points), and the same texts (`same`, adjacent then) share a rank.
template <typename Compare, typename TieLess, typename Same>
std::vector<int> ranksOfTexts(size_t n, Compare compare, TieLess tieLess, Same same)
{
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : tieLess(a, b);
    });
    std::vector<int> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = i > 0 && same(order[i - 1], order[i]) ? rank[size_t(order[i - 1])] : int(i);
    return rank;
}

constexpr auto kDistinct = [](int, int) { return false; };

QCollator chineseCollator()
{
    QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

std::vector<int> collatedRanks(const QVector<QString> &texts)
{
    const QCollator collator = chineseCollator();
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        sortKeys.push_back(collator.sortKey(t));
    return ranksOfTexts(
        size_t(texts.size()), [&](int a, int b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]); },
        [&](int a, int b) { return texts.at(a) < texts.at(b); }, kDistinct);
}

// Orders the distinct texts once; rows then compare integers. Texts that
// are all ASCII (house numbers, codes, phone numbers) compare by their
// characters, ignoring case; any other text brings in the collation.
std::vector<int> rankTexts(const QVector<QString> &texts)
{
    const bool ascii = std::all_of(texts.cbegin(), texts.cend(), [](const QString &t) {
        return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 0x80; });
    });
    if (!ascii)
        return collatedRanks(texts);
    std::vector<std::string> folded(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        folded[size_t(i)] = texts.at(i).toLower().toStdString();
    return ranksOfTexts(
        folded.size(), [&](int a, int b) { return folded[size_t(a)].compare(folded[size_t(b)]); },
        [&](int a, int b) { return texts.at(a) < texts.at(b); }, kDistinct);
}

// ASCII texts compared as if lowered.
int compareFolded(QByteArrayView a, QByteArrayView b)
{
    auto lower = [](char c) { return uchar(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = lower(a[i]), y = lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The ranks of n texts kept as UTF-8 (bytes(i)), as rankTexts gives them;
// a MemTable may keep one text under several numbers (unless `distinct`),
// and the same texts get the same rank. A set of ASCII texts needs no
// QString at all (UTF-8 orders as the code points do); others are collated
// once per distinct text.
template <typename Bytes> std::vector<int> rankUtf8Texts(size_t n, Bytes bytes, bool distinct)
{
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i) {
        const QByteArrayView t = bytes(int(i));
        ascii = std::all_of(t.cbegin(), t.cend(), [](char c) { return uchar(c) < 0x80; });
    }
    if (ascii)
        return ranksOfTexts(
            n, [&](int a, int b) { return compareFolded(bytes(a), bytes(b)); },
            [&](int a, int b) { return bytes(a).compare(bytes(b)) < 0; },
            [&](int a, int b) { return !distinct && bytes(a) == bytes(b); });
    std::vector<int> uniqOf(n); // text → its first equal among the distinct ones
    QVector<QString> strings;
    QHash<QByteArrayView, int> seen;
    for (size_t i = 0; i < n; ++i) {
        const QByteArrayView t = bytes(int(i));
        if (!distinct) {
            const auto it = seen.constFind(t);
            if (it != seen.constEnd()) {
                uniqOf[i] = *it;
                continue;
            }
            seen.insert(t, int(strings.size()));
        }
        uniqOf[i] = int(strings.size());
        strings.append(QString::fromUtf8(t));
    }
    const std::vector<int> rankOfUniq = collatedRanks(strings);
    std::vector<int> rank(n);
    for (size_t i = 0; i < n; ++i)
        rank[i] = rankOfUniq[size_t(uniqOf[i])];
    return rank;
}

// Keys of a MemTable's text column, worked out once per text number from
// its UTF-8; returns the ranks of the keys' texts.
std::vector<int> tableTextKeys(const MemTable &t, int col, const std::vector<int> &rows, bool storedDates,
                               std::vector<SortValue> &keys)
{
    std::vector<int> textOfId(t.textIdLimit(col), -1);
    std::vector<quint32> ids; // by text
    std::vector<double> dayOf; // by text, in date columns: NaN for a text that is no date
    for (size_t i = 0; i < rows.size(); ++i) {
        const quint32 id = t.textId(rows[i], col);
        if (id == 0)
            continue; // null
        int &text = textOfId[id];
        if (text < 0) {
            text = int(ids.size());
            ids.push_back(id);
            double day = 0;
            if (storedDates)
                dayOf.push_back(storedDateNumber(t.utf8OfId(col, id), &day) ? day : std::nan(""));
        }
        if (storedDates && !std::isnan(dayOf[size_t(text)]))
            keys[i] = SortValue{DateClass, dayOf[size_t(text)], -1};
        else
            keys[i] = SortValue{TextClass, 0, text};
    }
    return rankUtf8Texts(
        ids.size(), [&](int i) { return t.utf8OfId(col, ids[size_t(i)]); }, t.textIdsDistinct(col));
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
    std::vector<int> textRank;
    const bool storedDates = isStoredDateColumn(m, sourceColumn);
    const CellReader reader(m);
    const MemTable *table = reader.table();
    if (table && table->isTextColumn(sourceColumn)) {
        textRank = tableTextKeys(*table, sourceColumn, rows, storedDates, keys);
    } else if (table && table->isNumberColumn(sourceColumn)) {
        for (size_t i = 0; i < n; ++i)
            if (!table->cellIsNull(rows[i], sourceColumn))
                keys[i] = SortValue{NumberClass, table->numberAt(rows[i], sourceColumn), -1};
    } else {
        QHash<QString, int> textIds;
        textIds.reserve(qsizetype(n));
        QVector<QString> texts;
        for (size_t i = 0; i < n; ++i) {
            reader.visit(rows[i], sourceColumn, [&](const QVariant &v) {
                double day = 0;
                if (storedDates && storedDateNumber(v, &day))
                    keys[i] = SortValue{DateClass, day, -1};
                else
                    keys[i] = classify(v, textIds, texts);
            });
        }
        textRank = rankTexts(texts);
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
            if (isNumber(v))
                addNumber(v.toDouble());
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
    // A number, for the kinds that need no more of a value (sums, averages,
    // counts).
    static bool takesNumbers(SummaryKind kind)
    {
        return kind == SummaryKind::Sum || kind == SummaryKind::Average || kind == SummaryKind::Count;
    }
    void addNumber(double d)
    {
        sum_ += d;
        ++count_;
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
        const MemTable *table = reader.table();
        if (col >= 0 && item.kind == SummaryKind::Count) {
            // a count needs no values
            for (int i = 0; i < count; ++i)
                if (!reader.isNull(rows[i], col))
                    acc.addNumber(0);
        } else if (col >= 0 && table && table->isNumberColumn(col) && SummaryAccumulator::takesNumbers(item.kind)) {
            for (int i = 0; i < count; ++i)
                if (!table->cellIsNull(rows[i], col))
                    acc.addNumber(table->numberAt(rows[i], col));
        } else if (col >= 0 && item.kind != SummaryKind::None) {
            for (int i = 0; i < count; ++i)
                reader.visit(rows[i], col, [&acc](const QVariant &v) { acc.add(v); });
        }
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
