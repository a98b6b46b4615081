/*
 * Converts editor and memory-table values into the few types a change set carries, writes a
 * ChangeSet as its JSON protocol, and reads that JSON back with a type check on every key.
 * ChangeSetValue is the single normalizer, and ChangeSetJson and the row builders all pass through
 * it. toJson and ReadChangeSet both number detail rows with three counters that keep running
 * across the detail tables, so each reads exactly what the other writes. CollectDetailChanges
 * turns one table's change log into inserts, edits and deletes. AddDetailTableToChangeSet stores
 * that result at a table index and gives it its name. Any malformed input stops at Unfit, which
 * throws ChangeSetError.
 */
#include "core/save/changeset.h"

#include "core/util/datetext.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// "by_" in any case (no other character folds to these three).
bool NamesLookup(QStringView name)
{
    // Only ASCII A–Z are folded, by adding 32.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // The window needs three characters, so a name shorter than three never matches. In
    // "changed_by_id" the match is at index 8.
    for (qsizetype i = 0; i + 2 < name.size(); ++i)
        if (lower(name[i].unicode()) == u'b' && lower(name[i + 1].unicode()) == u'y' && name[i + 2] == u'_')
            return true;
    return false;
}

bool Excluded(const MemTable &table, int col)
{
    // Column 0 is taken as the key, so CollectDetailChanges never writes it, nor lookup columns or
    // blobs.
    return col == 0 || NamesLookup(table.field(col).name) || table.field(col).kind == FieldKind::Blob;
}

// A date text as the change set carries it already ("yyyy-mm-dd", a year of
// four digits from 1000 on): what reading and writing it again would give.
bool IsDateTextAsCarried(const QString &text)
{
    // Length and dash positions are checked first, so the digit reader below indexes only inside
    // the text.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    // Returns -1 on any non-digit. At most four digits are read, so n cannot overflow.
    const auto number = [&text](int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const int year = number(0, 4), month = number(5, 7), day = number(8, 10);
    // A -1 month or day is refused here, and QDate::isValid refuses a month or day of 0 and
    // impossible days. The year must also be at least 1000.
    return year >= 1000 && month >= 0 && day >= 0 && QDate(year, month, day).isValid();
}

// An invalid QVariant and a null one both count as a change set null.
bool IsNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

QJsonArray NamesJson(const QStringList &names)
{
    QJsonArray a;
    for (const QString &n : names)
        a.append(n);
    return a;
}

QJsonArray ValuesJson(const QList<QVariant> &values)
{
    QJsonArray a;
    for (const QVariant &v : values)
        a.append(ChangeSetJson(v));
    return a;
}

// --- reading the JSON form ----------------------------------------------------

[[noreturn]] void Unfit(const QString &key, const char *what)
{
    // Always throws, so the readers below may end on Unfit without returning.
    throw ChangeSetError(QStringLiteral("change set key %1 %2").arg(key, QLatin1String(what)).toStdString());
}

// Arrays and objects are not scalars, so they are refused wherever a single value is expected.
bool IsScalar(const QJsonValue &v) { return v.isNull() || v.isBool() || v.isDouble() || v.isString(); }

// A flag or number, sent as an integer or as the text of one.
qint64 Integer(const QJsonValue &v, const QString &key)
{
    // 2^53 bounds the range where every whole double is exact, so the cast loses nothing. 3.5 or
    // 1e300 falls through to the throw.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= -9007199254740992.0 && d <= 9007199254740992.0 && d == std::trunc(d))
            return qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        // The text is trimmed first, so " 12 " gives 12. "12a" fails and throws.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    Unfit(key, "is not an integer");
}

// An absent key reads as undefined, which is neither a number nor a text, so it throws as "not an
// integer".
qint64 Integer(const QJsonObject &o, const QString &key) { return Integer(o.value(key), key); }

int SmallInteger(const QJsonObject &o, const QString &key)
{
    const qint64 n = Integer(o, key);
    // For example "3000000000" passes Integer but throws here, because it does not fit an int.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        Unfit(key, "is out of range");
    return int(n);
}

QString Text(const QJsonValue &v, const QString &key)
{
    if (!v.isString())
        Unfit(key, "is not a text");
    return v.toString();
}

QStringList Names(const QJsonValue &v, const QString &key)
{
    if (!v.isArray())
        Unfit(key, "is not an array of names");
    QStringList out;
    for (const QJsonValue &n : v.toArray()) {
        if (!n.isString())
            Unfit(key, "holds a name that is not a text");
        out << n.toString();
    }
    return out;
}

QList<QVariant> Values(const QJsonValue &v, const QString &key)
{
    if (!v.isArray())
        Unfit(key, "is not an array of values");
    QList<QVariant> out;
    for (const QJsonValue &x : v.toArray()) {
        if (!IsScalar(x))
            Unfit(key, "holds a value that is not null, a number or a text");
        out << ChangeSetValueOfJson(x);
    }
    return out;
}

QJsonValue Scalar(const QJsonValue &v, const QString &key)
{
    if (!IsScalar(v))
        Unfit(key, "is not null, a number or a text");
    return v;
}

// The row entry `prefix<n>` as an array of `size` items, or nothing when the
// change set lacks it.
std::optional<QJsonArray> RowEntry(const QJsonObject &o, const QString &key, qsizetype size)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return std::nullopt;
    // An array longer than `size` is accepted, and its extra items are ignored.
    if (!v.isArray() || v.toArray().size() < size)
        Unfit(key, "is not a row of the change set's shape");
    return v.toArray();
}

// A row count: absent counts 0; never more than the change set has keys.
qint64 Count(const QJsonObject &o, const QString &key)
{
    if (!o.contains(key))
        return 0;
    const qint64 n = Integer(o, key);
    // Each counted row needs a key of its own, so a count above the object's key count cannot be
    // met. The bound also keeps a huge number from driving ReadChangeSet's loops.
    if (n < 0 || n > o.size())
        Unfit(key, "is out of range");
    return n;
}

} // namespace

QVariant ChangeSetValue(FieldKind kind, const QVariant &v)
{
    if (IsNullValue(v))
        return {};
    switch (kind) {
    // Text that is not a number gives 0 through toLongLong.
    case FieldKind::Integer: return QVariant(qint64(v.toLongLong()));
    case FieldKind::Real: return QVariant(v.toDouble());
    case FieldKind::Boolean: return QVariant(qint64(v.toBool() ? 1 : 0));
    case FieldKind::Date: {
        // A date text already in carried form is returned as it is, without reparsing.
        if (v.typeId() == QMetaType::QString && IsDateTextAsCarried(*static_cast<const QString *>(v.constData())))
            return v;
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : ParseDateText(v.toString());
        // A date that cannot be parsed becomes null, not an error.
        return d.isValid() ? QVariant(DateText(d)) : QVariant();
    }
    case FieldKind::DateTime: {
        const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : ParseDateTimeText(v.toString());
        return dt.isValid() ? QVariant(DateTimeText(dt)) : QVariant();
    }
    // Blobs never travel in a change set.
    case FieldKind::Blob: return {};
    case FieldKind::Text: break;
    }
    // Text leaves the switch and is carried as its string.
    return QVariant(v.toString());
}

QVariant ChangeSetNumber(double value)
{
    // QJsonValue's own test of a whole number, so that both forms agree (its
    // default answer stands for "not one", so -2^63 itself stays a double)
    const qint64 i = QJsonValue(value).toInteger(std::numeric_limits<qint64>::min());
    return i != std::numeric_limits<qint64>::min() && double(i) == value ? QVariant(i) : QVariant(value);
}

QVariant ChangeSetValueOfJson(const QJsonValue &v)
{
    switch (v.type()) {
    // Keeps JSON booleans consistent with ChangeSetValue(FieldKind::Boolean), as qint64 1 or 0.
    case QJsonValue::Bool: return qint64(v.toBool() ? 1 : 0);
    case QJsonValue::Double: return ChangeSetNumber(v.toDouble());
    case QJsonValue::String: return v.toString();
    default: return {};
    }
}

QJsonValue ChangeSetJson(const QVariant &value)
{
    const int type = value.typeId();
    // a value not yet in the change set's types is put in them first
    const QVariant v = type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::QString
                           ? value
                           : ChangeSetValue(value);
    if (IsNullValue(v))
        return QJsonValue::Null;
    // After normalization no bool remains, so everything that is not a number is written as text.
    switch (v.typeId()) {
    case QMetaType::LongLong: return QJsonValue(v.toLongLong());
    case QMetaType::Double: return QJsonValue(v.toDouble());
    default: return QJsonValue(v.toString());
    }
}

QVariant ChangeSetValue(const QVariant &v)
{
    if (IsNullValue(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return ChangeSetValue(FieldKind::Boolean, v);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    // Every integer width maps to Integer, so each reaches the change set as a qint64. Unknown
    // types fall to Text.
    case QMetaType::Short: return ChangeSetValue(FieldKind::Integer, v);
    case QMetaType::Double:
    case QMetaType::Float: return ChangeSetValue(FieldKind::Real, v);
    case QMetaType::QDate: return ChangeSetValue(FieldKind::Date, v);
    case QMetaType::QDateTime: return ChangeSetValue(FieldKind::DateTime, v);
    default: return ChangeSetValue(FieldKind::Text, v);
    }
}

void AddJsonPair(ChangeSet &changeSet, const QString &column, const QVariant &value)
{
    // Columns and values are appended together so their lengths stay equal, which ReadChangeSet
    // requires.
    changeSet.columns << column;
    changeSet.values << ChangeSetValue(value);
}

// Item order here matches the indexes ReadChangeSet reads through RowEntry.
QJsonArray InsertedRow::toJson() const { return QJsonArray{NamesJson(columns), ValuesJson(values), keyColumn}; }

QJsonArray EditedRow::toJson() const { return QJsonArray{NamesJson(columns), ValuesJson(values), keyColumn, key}; }

QJsonArray DeletedRow::toJson() const { return QJsonArray{keyColumn, key}; }

QString ChangeSet::codeColumn() const
{
    // Every kind other than MasterData uses billcode.
    return kind != ChangeSetKind::MasterData ? QStringLiteral("billcode") : QStringLiteral("tablecode");
}

QJsonObject ChangeSet::toJson() const
{
    QJsonObject o;
    // Flags are written as texts, which Integer accepts when reading them back.
    o.insert(QStringLiteral("modalflag"), QString::number(int(kind)));
    o.insert(QStringLiteral("billflag"), QString::number(billFlag));
    o.insert(QStringLiteral("updateflag"), QString::number(int(write)));
    o.insert(QStringLiteral("m_tbname"), table);
    o.insert(QStringLiteral("m_fldname"), NamesJson(columns));
    o.insert(QStringLiteral("m_content"), ValuesJson(values));
    o.insert(QStringLiteral("m_pkname"), keyColumn);
    o.insert(QStringLiteral("m_pkid"), QJsonValue(key));
    o.insert(QStringLiteral("m_billcodde"), code);
    // The key is written only when true. Its absence reads back as false.
    if (codeProposed)
        o.insert(QStringLiteral("m_billcodeauto"), QStringLiteral("1"));
    o.insert(QStringLiteral("m_billid"), QString::number(scheme));
    o.insert(QStringLiteral("d_tbcnt"), QString::number(details.size()));
    QJsonObject check;
    for (const auto &[column, value] : duplicateCheck)
        check.insert(column, value);
    o.insert(QStringLiteral("m_checkfld"), check);
    // Row numbers keep running across tables. For example, if table 0 has two inserts (insertdata0
    // and insertdata1), table 1's first insert is insertdata2.
    int inserted = 0, edited = 0, deleted = 0;
    for (qsizetype i = 0; i < details.size(); ++i) {
        const DetailChanges &d = details[i];
        const QString n = QString::number(i);
        // Per-table counts are written even when they are zero.
        o.insert(QStringLiteral("detailtbname") + n, d.table);
        o.insert(QStringLiteral("insertcnt") + n, int(d.inserts.size()));
        for (const InsertedRow &r : d.inserts)
            o.insert(QStringLiteral("insertdata") + QString::number(inserted++), r.toJson());
        o.insert(QStringLiteral("editcnt") + n, int(d.edits.size()));
        for (const EditedRow &r : d.edits)
            o.insert(QStringLiteral("editdata") + QString::number(edited++), r.toJson());
        o.insert(QStringLiteral("delcnt") + n, int(d.deletes.size()));
        for (const DeletedRow &r : d.deletes)
            o.insert(QStringLiteral("deldata") + QString::number(deleted++), r.toJson());
    }
    return o;
}

ChangeSet ReadChangeSet(const QJsonObject &o)
{
    ChangeSet cs;
    // The integer is cast straight to the enum, so its range is not checked here.
    cs.kind = ChangeSetKind(SmallInteger(o, QStringLiteral("modalflag")));
    cs.billFlag = SmallInteger(o, QStringLiteral("billflag"));
    cs.write = MasterWrite(SmallInteger(o, QStringLiteral("updateflag")));
    cs.table = Text(o.value(QStringLiteral("m_tbname")), QStringLiteral("m_tbname"));
    cs.columns = Names(o.value(QStringLiteral("m_fldname")), QStringLiteral("m_fldname"));
    cs.values = Values(o.value(QStringLiteral("m_content")), QStringLiteral("m_content"));
    // Names and values are paired by position, so their lengths must match.
    if (cs.columns.size() != cs.values.size())
        Unfit(QStringLiteral("m_content"), "differs in length from m_fldname");
    cs.keyColumn = Text(o.value(QStringLiteral("m_pkname")), QStringLiteral("m_pkname"));
    // Uses Integer, not SmallInteger, because the key is 64-bit.
    cs.key = Integer(o, QStringLiteral("m_pkid"));
    cs.code = Text(o.value(QStringLiteral("m_billcodde")), QStringLiteral("m_billcodde"));
    cs.scheme = SmallInteger(o, QStringLiteral("m_billid"));
    // codeProposed keeps its default of false when the key is absent.
    if (o.contains(QStringLiteral("m_billcodeauto")))
        cs.codeProposed = SmallInteger(o, QStringLiteral("m_billcodeauto")) != 0;
    const QJsonValue check = o.value(QStringLiteral("m_checkfld"));
    if (check.isObject()) {
        const QJsonObject c = check.toObject();
        for (auto it = c.begin(); it != c.end(); ++it)
            cs.duplicateCheck.append({it.key(), Scalar(it.value(), QStringLiteral("m_checkfld"))});
    } else if (!check.isUndefined() && !check.isNull()) {
        Unfit(QStringLiteral("m_checkfld"), "is not an object of column values");
    }
    // d_tbcnt is required here, unlike the per-table counts, which Count treats as 0 when absent.
    if (!o.contains(QStringLiteral("d_tbcnt")))
        Unfit(QStringLiteral("d_tbcnt"), "is missing");
    const qint64 tables = Count(o, QStringLiteral("d_tbcnt"));
    qint64 inserted = 0, edited = 0, deleted = 0;
    for (qint64 i = 0; i < tables; ++i) {
        const QString n = QString::number(i);
        DetailChanges d;
        const QString tableKey = QStringLiteral("detailtbname") + n;
        d.table = Text(o.value(tableKey), tableKey);
        // The three counters keep running for every counted row, even a skipped one, so later
        // tables still find their own entries.
        for (qint64 k = Count(o, QStringLiteral("delcnt") + n); k > 0; --k) {
            const QString key = QStringLiteral("deldata") + QString::number(deleted++);
            // An absent entry is skipped, but its number is already spent.
            if (const auto a = RowEntry(o, key, 2))
                d.deletes.append({Text(a->at(0), key), Scalar(a->at(1), key)});
        }
        for (qint64 k = Count(o, QStringLiteral("insertcnt") + n); k > 0; --k) {
            const QString key = QStringLiteral("insertdata") + QString::number(inserted++);
            if (const auto a = RowEntry(o, key, 3)) {
                InsertedRow r{Names(a->at(0), key), Values(a->at(1), key), Text(a->at(2), key)};
                if (r.columns.size() != r.values.size())
                    Unfit(key, "has columns and values of different lengths");
                d.inserts.append(std::move(r));
            }
        }
        for (qint64 k = Count(o, QStringLiteral("editcnt") + n); k > 0; --k) {
            const QString key = QStringLiteral("editdata") + QString::number(edited++);
            if (const auto a = RowEntry(o, key, 4)) {
                EditedRow r{Names(a->at(0), key), Values(a->at(1), key), Text(a->at(2), key), Scalar(a->at(3), key)};
                if (r.columns.size() != r.values.size())
                    Unfit(key, "has columns and values of different lengths");
                d.edits.append(std::move(r));
            }
        }
        cs.details.append(std::move(d));
    }
    return cs;
}

namespace {

// ChangeSetValue of a changed row's cell: made straight from the cell where
// its column holds what the change set carries of the field's kind (an
// integer, a number, a text), else from its value.
QVariant CarriedCell(const MemTable &table, const MemTable::LoggedChange &row, int col, FieldKind kind,
                     CellTextMemo &memo)
{
    // A null cell becomes a change set null, whatever the column's kind.
    if (table.loggedCellIsNull(row, col))
        return {};
    switch (kind) {
    case FieldKind::Integer:
        // When the column's storage already matches the kind, the value is read directly without
        // building a generic cell value.
        if (table.isIntegerColumn(col))
            return QVariant(table.loggedInteger(row, col));
        break;
    case FieldKind::Boolean:
        if (table.isIntegerColumn(col))
            return QVariant(qint64(table.loggedInteger(row, col) != 0 ? 1 : 0));
        break;
    case FieldKind::Real:
        if (table.isNumberColumn(col))
            return QVariant(table.loggedNumber(row, col));
        break;
    case FieldKind::Text:
        if (table.isTextColumn(col))
            return table.loggedCell(row, col, memo);
        break;
    default: break; // a date: ChangeSetValue carries a stored form as it stands
    }
    // Reached when the storage does not match the kind. The value is converted through
    // ChangeSetValue, which returns a carried date text unchanged.
    return ChangeSetValue(kind, table.loggedCell(row, col, memo));
}

} // namespace

DetailChanges CollectDetailChanges(const MemTable &table, const QString &keyColumn, const QStringList &leftOutOfEdits,
                                   const ValuesInPlace *inPlace)
{
    DetailChanges out;
    // An inactive or unchanged table gives empty changes, with no table name.
    if (!table.isActive() || !table.hasChanges())
        return out;
    const int keyCol = table.fieldIndex(keyColumn);
    // The table's own spelling of the key is used when the key is found. Otherwise the name is
    // used as given, and the keys below become null.
    const QString key = keyCol >= 0 ? table.field(keyCol).name : keyColumn;
    // Which columns are written, decided once for all rows: an inserted
    // row's (the table's own columns), an edited row's (less those left out
    // of edits).
    std::vector<int> insertable, editable;
    for (int c = 0; c < table.fieldCount(); ++c) {
        if (Excluded(table, c))
            continue;
        insertable.push_back(c);
        // Left-out names are matched case-insensitively.
        if (!leftOutOfEdits.contains(table.field(c).name, Qt::CaseInsensitive))
            editable.push_back(c);
    }
    // Each changed row's cells read where they are written: only the
    // columns the change carries (a text repeated down the rows made once).
    std::vector<CellTextMemo> texts(size_t(table.fieldCount()));
    // where each column's value given in place is among a row's (-1: none)
    std::vector<int> givenAt(size_t(table.fieldCount()), -1);
    // Maps a table column to its position in a row's given values. Columns outside the table are
    // ignored, and a column listed twice takes its later position.
    if (inPlace)
        for (size_t i = 0; i < inPlace->columns().size(); ++i)
            if (const int c = inPlace->columns()[i]; c >= 0 && c < table.fieldCount())
                givenAt[size_t(c)] = int(i);
    // rows that write the same columns share one list of their names
    std::vector<int> cols, lastCols;
    QStringList lastNames;
    for (const MemTable::LoggedChange &row : table.changeLog()) {
        if (row.status == MemTable::RowStatus::Deleted) {
            // The original key is used, so a row whose key was edited still deletes the stored
            // row.
            const QVariant k = keyCol >= 0 ? table.loggedOriginal(row, keyCol) : QVariant();
            out.deletes.append({key, ChangeSetJson(ChangeSetValue(FieldKind::Integer, k))});
            continue;
        }
        const bool inserted = row.status == MemTable::RowStatus::Inserted;
        const std::vector<int> &written = inserted ? insertable : editable;
        // a value given in place of a cell stands for it
        const QVariant *givenValues = inPlace ? inPlace->rowValues(row.row) : nullptr;
        const auto given = [&](int c) {
            return givenValues && givenAt[size_t(c)] >= 0 ? givenValues + givenAt[size_t(c)] : nullptr;
        };
        cols.clear();
        for (const int c : written) {
            const QVariant *v = given(c);
            // An inserted row skips null cells, whether given in place or logged. An edited row
            // writes every editable column, including cleared ones.
            if (!inserted || (v ? !IsNullValue(*v) : !table.loggedCellIsNull(row, c))) // else the table's default applies
                cols.push_back(c);
        }
        // Rows with the same columns share one name list, which QStringList's implicit sharing
        // lets the copy at the next step reuse. The empty check forces a build on the first row.
        if (cols != lastCols || lastNames.isEmpty()) {
            lastNames.clear();
            lastNames.reserve(qsizetype(cols.size()));
            for (const int c : cols)
                lastNames.append(table.field(c).name);
            lastCols = cols;
        }
        QStringList columns = lastNames;
        QList<QVariant> values;
        values.reserve(qsizetype(cols.size()));
        for (const int c : cols) {
            const FieldKind kind = table.field(c).kind;
            const QVariant *v = given(c);
            // A given value is first coerced to the column's kind, then normalized like a cell.
            values.append(v ? ChangeSetValue(kind, MemTable::coerce(kind, *v))
                            : CarriedCell(table, row, c, kind, texts[size_t(c)]));
        }
        if (inserted) {
            out.inserts.append({std::move(columns), std::move(values), key});
        } else {
            // Edits also address the row by its original key.
            const QVariant k = keyCol >= 0 ? table.loggedOriginal(row, keyCol) : QVariant();
            out.edits.append(
                {std::move(columns), std::move(values), key, ChangeSetJson(ChangeSetValue(FieldKind::Integer, k))});
        }
    }
    return out;
}

void AddDetailTableToChangeSet(const MemTable &table, ChangeSet &changeSet, int index, const QString &tableName,
                               const QString &keyColumn, const QStringList &leftOutOfEdits, const ValuesInPlace *inPlace)
{
    // A negative index adds nothing.
    if (index < 0)
        return;
    if (changeSet.details.size() <= index)
        changeSet.details.resize(index + 1);
    DetailChanges &d = changeSet.details[index];
    // Replaces the whole entry. Its name is then set, because CollectDetailChanges names no table.
    d = CollectDetailChanges(table, keyColumn, leftOutOfEdits, inPlace);
    d.table = tableName;
}

bool EditedValueDiffers(const QVariant &value, const QVariant &loaded)
{
    const auto isNumber = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            return true;
        default:
            return false;
        }
    };
    const auto isEmpty = [](const QVariant &v) { return v.isNull() || v.toString().isEmpty(); };
    // If either side is numeric, both are compared as doubles when both convert. For example, int
    // 5 and "5.0" do not differ.
    if (isNumber(value) || isNumber(loaded)) {
        bool okA = false, okB = false;
        const double a = value.toDouble(&okA), b = loaded.toDouble(&okB);
        if (okA && okB)
            return a != b;
        // When conversion fails, null and "" count as equal.
        if (isEmpty(value) && isEmpty(loaded))
            return false;
    }
    // Otherwise the texts decide: 5 against "abc" differs.
    return value.toString() != loaded.toString();
}

void ClearChangeLists() {}

QString CheckEmptyDetailRows(const QString &caption, const MemTable &table, const QString &column)
{
    // An inactive table or a missing column gives "".
    const int col = table.isActive() ? table.fieldIndex(column) : -1;
    if (col < 0)
        return {};
    for (int r = 0; r < table.rowCount(); ++r) {
        const QVariant &v = table.cell(r, col);
        // Stops at the first null or empty cell. The message counts rows from 1.
        if (IsNullValue(v) || v.toString().isEmpty())
            return caption + QStringLiteral("：第(") + QString::number(r + 1) + QStringLiteral(")行为空，请删除！");
    }
    return {};
}

// Forwards to the table's own setting, which covers all of its fields.
void SetFieldsReadOnly(MemTable &table, bool readOnly) { table.setFieldsReadOnly(readOnly); }
