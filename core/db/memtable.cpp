/*
 * Keeps a table's rows in memory as typed columns and gives them a cursor, an edit buffer and a
 * change log, with observers told of every change. The cells live in a reference-counted Cells
 * object: MemColumns in one arena, the row order as RowMeta entries pointing to slots, and a list
 * of free slots. A copied table holds the same Cells, and each write goes through writableCells. A
 * row is changed by edit or append/insert, then setFieldValue and friends, then post or cancel.
 * Edit buffers values in edits_, while Insert writes straight into the new row's cells. The log is
 * each RowMeta's status and seq, plus originals_ and deleted_.
 */
#include "core/db/memtable.h"

#include "core/util/datetext.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

// The kind of a declared type already trimmed and in capitals: an ASCII
// letter as its capital, any character beyond ASCII as one byte 0x80.
FieldKind KindOfUpperAscii(std::string_view t)
{
    // substr clamps to t's length, so a prefix longer than t never matches: "DAT" is not a DATE.
    const auto starts = [t](std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; };
    const auto has = [t](std::string_view part) { return t.find(part) != std::string_view::npos; };
    if (t.empty())
        return FieldKind::Text;
    // DATETIME is tested before DATE because DATE is its prefix: "DATETIME2" gives DateTime and
    // "DATE" gives Date.
    if (starts("DATETIME") || starts("TIMESTAMP"))
        return FieldKind::DateTime;
    if (starts("DATE"))
        return FieldKind::Date;
    // BIT and YESNO must match whole: "BITS" falls through every test to Text.
    if (starts("BOOL") || t == "BIT" || t == "YESNO")
        return FieldKind::Boolean;
    // INT may stand anywhere, so "BIGINT", "SMALLINT" and "UNSIGNED INT" are all Integer; a BOOL
    // type never reaches this test.
    if (has("INT"))
        return FieldKind::Integer;
    // Prefixes only: "FLOAT8" and "DOUBLE PRECISION" are Real.
    if (starts("REAL") || starts("FLOA") || starts("DOUB") || starts("NUMERIC") || starts("DECIMAL") || starts("MONEY")
        || starts("CURRENCY"))
        return FieldKind::Real;
    // BINARY anywhere, so "VARBINARY" is a Blob too.
    if (starts("BLOB") || has("BINARY"))
        return FieldKind::Blob;
    // Any other word, such as VARCHAR or CHAR(20), is stored as text.
    return FieldKind::Text;
}

// The space and the control characters 9 to 13 (tab, line feed, vertical tab, form feed, carriage
// return).
bool IsAsciiSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

FieldKind FieldKindFromDeclaredType(QStringView declared)
{
    // asked for every column of every load: no copies of the text. Each
    // character is compared case-folded, as a case-insensitive comparison
    // of QString does; one that folds to no ASCII character matches none of
    // the words.
    const QStringView t = declared.trimmed();
    // One char per UTF-16 unit, so the view handed on has t's length; up to 64 units need no heap.
    QVarLengthArray<char, 64> upper(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        char32_t c = t[i].unicode();
        // Only non-ASCII units are folded; one that folds to an ASCII letter, such as the Kelvin
        // sign to 'k', then matches as that letter.
        if (c >= 0x80)
            c = QChar::toCaseFolded(c);
        // Lower-case ASCII letters become capitals by subtracting 0x20; whatever is still beyond
        // ASCII becomes the byte 0x80, which no keyword contains.
        upper[i] = c >= 0x80 ? char(0x80) : char(c >= U'a' && c <= U'z' ? c - 0x20 : c);
    }
    return KindOfUpperAscii(std::string_view(upper.data(), size_t(upper.size())));
}

FieldKind FieldKindFromDeclaredType(const char *utf8)
{
    // A null pointer reads as an empty type, which is Text.
    if (!utf8)
        return FieldKind::Text;
    std::string_view t(utf8);
    // beyond ASCII (never in the program's schema): trimmed and folded as a text
    if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return FieldKindFromDeclaredType(QString::fromUtf8(utf8));
    // Trimming with the same set of characters as IsAsciiSpace, from both ends.
    while (!t.empty() && IsAsciiSpace(static_cast<unsigned char>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && IsAsciiSpace(static_cast<unsigned char>(t.back())))
        t.remove_suffix(1);
    QVarLengthArray<char, 64> upper(qsizetype(t.size()));
    // Only a to z change; digits, brackets and spaces stay as they are.
    for (size_t i = 0; i < t.size(); ++i)
        upper[qsizetype(i)] = char(t[i] >= 'a' && t[i] <= 'z' ? t[i] - 0x20 : t[i]);
    return KindOfUpperAscii(std::string_view(upper.data(), size_t(upper.size())));
}

QString FieldKindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer: return QStringLiteral("INTEGER");
    case FieldKind::Real: return QStringLiteral("REAL");
    case FieldKind::Text: return QStringLiteral("TEXT");
    case FieldKind::Date: return QStringLiteral("DATE");
    case FieldKind::DateTime: return QStringLiteral("DATETIME");
    case FieldKind::Boolean: return QStringLiteral("BOOLEAN");
    case FieldKind::Blob: return QStringLiteral("BLOB");
    }
    // Reached only with a value outside the enumeration: an empty name.
    return {};
}

namespace {

// Both an invalid QVariant and a valid one holding a null value (a null QString, say) count as
// null.
bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Field names compare case-insensitively. Names of another length never
// match (case folding keeps the length), and ASCII letters are folded here;
// only a name with other characters goes through Unicode's folding.
bool SameFieldName(QStringView a, QStringView b)
{
    // Different lengths already mean different names.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Any non-ASCII unit hands the whole comparison to Qt, from the first unit again.
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        // OR with 0x20 turns 'A' into 'a', but it also makes '@' (0x40) equal to '`' (0x60); the
        // range test lets only letters through this way.
        const char16_t lower = x | 0x20;
        if (lower != (y | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

// A number for each list of fields a table is given (0: none yet).
quint64 NextLayout()
{
    // Starts at 1, so 0 is never handed out; the atomic gives different numbers to tables on
    // different threads.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Turns a value into the form a column of the given kind stores, or into an invalid QVariant for
// null or for a value that does not convert.
QVariant MemTable::coerce(FieldKind kind, const QVariant &v)
{
    // An invalid value stays null for every kind.
    if (!v.isValid())
        return {};
    const int type = v.typeId();
    switch (kind) {
    case FieldKind::Text:
        // A null QString is stored as an empty text, so a Text column keeps '' apart from null
        // only through values of other types.
        if (type == QMetaType::QString)
            return static_cast<const QString *>(v.constData())->isNull() ? QVariant(QStringLiteral("")) : v;
        if (v.isNull())
            return {};
        if (type == QMetaType::QDate)
            return DateText(v.toDate());
        if (type == QMetaType::QDateTime)
            return DateTimeText(v.toDateTime());
        return QVariant(v.toString());
    case FieldKind::Integer: {
        if (v.isNull())
            return {};
        if (type == QMetaType::LongLong)
            return v;
        if (type == QMetaType::Bool)
            return qlonglong(v.toBool() ? 1 : 0);
        if (type == QMetaType::Double) {
            // a whole number as it stands; any other through Qt's conversion below
            const double d = *static_cast<const double *>(v.constData());
            if (HoldsAsInteger(d))
                return qlonglong(d);
        }
        if (type == QMetaType::QString || type == QMetaType::QByteArray) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                return n;
            const double d = s.toDouble(&ok);
            return ok ? QVariant(qlonglong(d)) : QVariant();
        }
        // Any other type goes through Qt's conversion; failing, null.
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case FieldKind::Real: {
        if (v.isNull())
            return {};
        if (type == QMetaType::Double)
            return v;
        // Blank or space-only text is null rather than a failed conversion.
        if (type == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case FieldKind::Boolean: {
        if (v.isNull())
            return {};
        if (type == QMetaType::Bool)
            return v;
        if (type == QMetaType::QString) {
            // Only "0", "false" and "no" (any case, any spaces around) are false; "yes", "2" or
            // "x" are true.
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return {};
            return QVariant(!(s == u"0" || s == u"false" || s == u"no"));
        }
        // Other types are true when their numeric value is not zero.
        return QVariant(v.toDouble() != 0);
    }
    // A Date column keeps its canonical date text: date and date-time values give their date part,
    // and invalid ones give null.
    case FieldKind::Date: {
        if (type == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(DateText(v.toDate())) : QVariant();
        if (type == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? QVariant(DateText(v.toDateTime().date())) : QVariant();
        if (type == QMetaType::QString && IsCanonicalDateText(*static_cast<const QString *>(v.constData())))
            return v; // already as stored: the text is shared, not rebuilt
        // Any other value is parsed as date text; text that does not parse is null.
        const QDate d = ParseDateText(v.toString());
        return d.isValid() ? QVariant(DateText(d)) : QVariant();
    }
    case FieldKind::DateTime: {
        if (type == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? QVariant(DateTimeText(v.toDateTime())) : QVariant();
        // A date alone becomes that day at midnight.
        if (type == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(DateTimeText(QDateTime(v.toDate(), QTime(0, 0)))) : QVariant();
        const QDateTime dt = ParseDateTimeText(v.toString());
        return dt.isValid() ? QVariant(DateTimeText(dt)) : QVariant();
    }
    case FieldKind::Blob:
        if (v.isNull())
            return {};
        return QVariant(v.toByteArray());
    }
    // Reached only for a kind outside the enumeration: the value unchanged.
    return v;
}

// The copy owns its memory: the row entries and every column are rebuilt in this Cells' own arena,
// so nothing points into o's.
MemTable::Cells::Cells(const Cells &o)
    : rowMeta(o.rowMeta.begin(), o.rowMeta.end(), ArenaAllocator<RowMeta>(&arena)), slotCount(o.slotCount),
      freeSlots(o.freeSlots)
{
    // Reserving first keeps emplace_back from moving the columns already built.
    columns.reserve(o.columns.size());
    for (const MemColumn &c : o.columns)
        columns.emplace_back(c, &arena);
}

MemTable::Cells *MemTable::EmptyCells()
{
    // held for good (never deleted, so tables that outlive the statics can
    // still give up their share): never alone, so never written
    static Cells *const empty = new Cells;
    return empty;
}

// A table takes its share before it reads through the pointer; Release gives it back.
MemTable::Cells *MemTable::Hold(Cells *cells)
{
    // relaxed: the new holder reaches the cells through a table it already
    // may read, on the thread that uses that table
    cells->holders.fetch_add(1, std::memory_order_relaxed);
    return cells;
}

// fetch_sub returns the count before the decrement, so 1 means this was the last holder.
void MemTable::Release(Cells *cells)
{
    // release: this holder's reads of the cells come before the write of
    // whoever then finds itself alone (writableCells) or deletes them;
    // acquire: the last holder deletes after every other holder's reads
    if (cells->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete cells;
}

// The copy is made before the share is given up: were this the last holder, releasing first would
// delete the cells being copied.
void MemTable::detachCells()
{
    Cells *own = new Cells(*cells_); // the shared cells are only read
    Release(cells_);
    cells_ = own;
}

// A new table shares the one empty Cells and allocates nothing until its first write.
MemTable::MemTable() : cells_(Hold(EmptyCells())) {}

// The copy shares o's cells by taking a hold. observers_, disabled_ and beforePost_ are not in the
// list, so they are not copied from o.
MemTable::MemTable(const MemTable &o)
    : fields_(o.fields_), layout_(o.layout_), cells_(Hold(o.cells_)), originals_(o.originals_),
      deleted_(o.deleted_), edits_(o.edits_), active_(o.active_), cached_(o.cached_), state_(o.state_),
      cur_(o.cur_), eof_(o.eof_), bof_(o.bof_), nextSeq_(o.nextSeq_)
{
    // The fields, the log's lists and the edit buffer are small: each table
    // gets its own at once. Left to Qt's implicit sharing, two copies used
    // on two threads would each decide "alone, write in place" without the
    // ordering writableCells gives the cells.
    if (!fields_.isEmpty())
        fields_.detach();
    if (!originals_.isEmpty())
        originals_.detach();
    if (!deleted_.isEmpty())
        deleted_.detach();
}

// Copy-and-swap: the temporary ends up with the old contents, and its destructor releases the old
// cells. observers_ is not swapped, so this table's observers stay.
MemTable &MemTable::operator=(const MemTable &o)
{
    if (this == &o)
        return *this;
    MemTable copy(o);
    swapContents(copy);
    return *this;
}

// The loop runs on a copy of the list because an observer may remove itself from inside
// tableDestroyed.
MemTable::~MemTable()
{
    const auto obs = observers_;
    for (MemTableObserver *o : obs)
        o->tableDestroyed();
    Release(cells_);
}

// Every operation that reads or moves rows needs an open table; a closed one throws logic_error.
void MemTable::requireActive() const
{
    if (!active_)
        throw std::logic_error("MemTable: the table is not open");
}

void MemTable::requireRow() const
{
    requireActive();
    // Throws as well when the cursor is on no row: -1 before the first, or past the last.
    if (cur_ < 0 || cur_ >= rowCount())
        throw std::logic_error("MemTable: no current row");
}

// Nothing is sent while disableControls is in force; the loop runs on a copy because an observer
// may remove itself while being told.
template <typename F> void MemTable::notify(F f)
{
    if (disabled_ > 0)
        return;
    const auto obs = observers_;
    for (MemTableObserver *o : obs)
        f(o);
}

// Observers hear both halves of a reset, one after the other, for a change too broad to send row
// by row.
void MemTable::notifyReset()
{
    notify([](MemTableObserver *o) { o->tableAboutToReset(); });
    notify([](MemTableObserver *o) { o->tableReset(); });
}

// The unique_ptr frees the new cells should building a column throw; only then are the old cells
// released and replaced.
void MemTable::clearStorage()
{
    // new cells rather than the old ones emptied: a copy may still share those
    auto fresh = std::make_unique<Cells>();
    fresh->columns.reserve(size_t(fields_.size()));
    for (qsizetype i = 0; i < fields_.size(); ++i)
        fresh->columns.emplace_back(&fresh->arena);
    Release(cells_);
    cells_ = fresh.release();
}

// Reuse needs this table to be the only holder of its own cells, and an arena that reports no more
// than kKeptCells reserved; otherwise the caller builds fresh cells. The acquire load pairs with
// Release's release, so the other holders' reads have ended before these writes.
bool MemTable::emptyOwnCells()
{
    // a table's cells up to this size keep their memory when it opens again
    constexpr size_t kKeptCells = size_t(1) << 20;
    if (cells_ == EmptyCells() || cells_->holders.load(std::memory_order_acquire) != 1
        || cells_->arena.reserved() > kKeptCells)
        return false;
    Cells &cells = *cells_;
    const size_t n = size_t(fields_.size());
    // Columns beyond the new field count go, the rest are emptied in place, and missing ones are
    // added, giving one column per field.
    while (cells.columns.size() > n)
        cells.columns.pop_back();
    for (MemColumn &c : cells.columns)
        c.empty();
    while (cells.columns.size() < n)
        cells.columns.emplace_back(&cells.arena);
    cells.rowMeta.clear();
    cells.slotCount = 0;
    cells.freeSlots.clear();
    return true;
}

// A freed slot is reused first, the most recently freed one; its cells were made null when it was
// freed.
quint32 MemTable::takeSlot()
{
    Cells &cells = writableCells();
    if (!cells.freeSlots.empty()) {
        const quint32 slot = cells.freeSlots.back();
        cells.freeSlots.pop_back();
        return slot;
    }
    // The slot count stops at the largest quint32, so slot numbers never wrap round to slots in
    // use.
    if (cells.slotCount == std::numeric_limits<quint32>::max())
        throw std::length_error("MemTable: too many rows");
    return cells.slotCount++;
}

// Every column's cell of the slot is set to null, so whichever row takes the slot next starts with
// all cells null.
void MemTable::releaseSlot(quint32 slot)
{
    Cells &cells = writableCells();
    for (MemColumn &c : cells.columns)
        c.setNull(slot);
    cells.freeSlots.push_back(slot);
}

// A new layout number tells FieldPositions to look its columns up again. The cursor stays on no
// row, with eof and bof set, until rows are loaded.
void MemTable::open(QList<MemField> fields)
{
    fields_ = std::move(fields);
    layout_ = NextLayout();
    if (!emptyOwnCells())
        clearStorage();
    originals_.clear();
    deleted_.clear();
    edits_.clear();
    active_ = true;
    state_ = State::Browse;
    cur_ = -1;
    eof_ = bof_ = true;
    notifyReset();
}

// Unlike open, the cells are never reused: the table gives them up and holds empty ones until it
// opens again.
void MemTable::close()
{
    fields_.clear();
    layout_ = NextLayout();
    clearStorage();
    originals_.clear();
    deleted_.clear();
    edits_.clear();
    active_ = false;
    state_ = State::Inactive;
    cur_ = -1;
    eof_ = bof_ = true;
    notifyReset();
}

// A linear search by case-insensitive name; with duplicate names the first column wins, and an
// unknown name gives -1.
int MemTable::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (SameFieldName(fields_[i].name, name))
            return i;
    return -1;
}

QStringList MemTable::fieldNames() const
{
    QStringList out;
    out.reserve(fields_.size());
    for (const MemField &f : fields_)
        out << f.name;
    return out;
}

void MemTable::setFieldsReadOnly(bool readOnly)
{
    for (MemField &f : fields_)
        f.readOnly = readOnly;
}

// A negative count counts as 0. Each column is told the row count so its first arrays are sized
// once; expectRows caps it at one block.
void MemTable::reserveRows(int rows)
{
    Cells &cells = writableCells();
    cells.rowMeta.reserve(size_t(std::max(rows, 0)));
    for (MemColumn &c : cells.columns)
        c.expectRows(size_t(std::max(rows, 0)));
}

// Loaded rows have status Unchanged and seq 0: they are the starting point of the log, not changes
// in it.
void MemTable::appendLoadedNullRow()
{
    const quint32 slot = takeSlot(); // the cells are this table's own from here
    cells_->rowMeta.push_back(RowMeta{RowStatus::Unchanged, slot, 0});
}

// values must hold one entry per column, in column order.
void MemTable::appendLoadedRow(const QVariant *values)
{
    appendLoadedNullRow();
    const quint32 slot = lastSlot();
    for (size_t i = 0, n = cells_->columns.size(); i < n; ++i)
        cells_->columns[i].setValue(slot, values[i]);
}

// A load sends no notice per row: observers get one reset here, with the cursor on the first row,
// or on none when nothing loaded.
void MemTable::finishLoad()
{
    cur_ = isEmpty() ? -1 : 0;
    eof_ = bof_ = isEmpty();
    notifyReset();
}

// The fields and the layout stay; the rows, the log and any pending edit go.
void MemTable::clearRows()
{
    requireActive();
    clearStorage();
    originals_.clear();
    deleted_.clear();
    edits_.clear();
    state_ = State::Browse;
    cur_ = -1;
    eof_ = bof_ = true;
    notifyReset();
}

// An unknown name gives an invalid QVariant here, where columnOf throws.
QVariant MemTable::value(int row, QStringView name) const
{
    const int col = fieldIndex(name);
    return col < 0 ? QVariant() : cell(row, col);
}

// A row's index gives its slot, and the slot gives one value per column.
QList<QVariant> MemTable::rowValues(int row) const { return slotValues(cells_->rowMeta[row].slot); }

QList<QVariant> MemTable::slotValues(quint32 slot) const
{
    QList<QVariant> out;
    out.reserve(qsizetype(cells_->columns.size()));
    for (const MemColumn &c : cells_->columns)
        out.append(c.value(slot));
    return out;
}

// Nothing is sent when the row does not change; callers that must notify anyway set cur_ to -2
// first.
void MemTable::setCursor(int row)
{
    if (row == cur_)
        return;
    cur_ = row;
    notify([row](MemTableObserver *o) { o->cursorMoved(row); });
}

// A pending edit or insert is posted first. With 3 rows, row 10 clamps to 2 and -5 to 0; an empty
// table only sets eof and bof.
void MemTable::setRecNo(int row)
{
    requireActive();
    if (state_ != State::Browse)
        post();
    if (isEmpty()) {
        eof_ = bof_ = true;
        return;
    }
    row = std::clamp(row, 0, rowCount() - 1);
    eof_ = bof_ = false;
    setCursor(row);
}

// On the last row the cursor stays where it is and only eof is set.
bool MemTable::next()
{
    requireActive();
    if (state_ != State::Browse)
        post();
    if (cur_ + 1 >= rowCount()) {
        eof_ = true;
        return false;
    }
    bof_ = false;
    eof_ = false;
    setCursor(cur_ + 1);
    return true;
}

// On the first row the cursor stays and only bof is set.
bool MemTable::prior()
{
    requireActive();
    if (state_ != State::Browse)
        post();
    if (cur_ <= 0) {
        bof_ = true;
        return false;
    }
    bof_ = eof_ = false;
    setCursor(cur_ - 1);
    return true;
}

// A value set in the pending edit, as editedValue finds it, comes before the row's cell; without a
// current row the result is null.
QVariant MemTable::fieldValue(int col) const
{
    if (col < 0 || col >= fields_.size())
        throw std::out_of_range("MemTable: no such column");
    if (const QVariant *v = editedValue(col))
        return *v;
    if (cur_ < 0 || cur_ >= rowCount())
        return {};
    return cell(cur_, col);
}

// Unlike fieldIndex, an unknown name throws out_of_range with the name in the message.
int MemTable::columnOf(QStringView name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        throw std::out_of_range(("MemTable: no column " + name.toString()).toStdString());
    return col;
}

QVariant MemTable::fieldValue(QStringView name) const { return fieldValue(columnOf(name)); }

QString MemTable::fieldText(QStringView name) const { return fieldText(columnOf(name)); }
qlonglong MemTable::fieldInt(QStringView name) const { return fieldInt(columnOf(name)); }
double MemTable::fieldDouble(QStringView name) const { return fieldDouble(columnOf(name)); }
bool MemTable::fieldIsNull(QStringView name) const { return IsNull(fieldValue(name)); }

// Where readsCells allows, a text column's number is read straight from the cell, with 0 giving a
// null QString. An edited QString comes back without a conversion, and any other null value comes
// back as a null QString.
QString MemTable::fieldText(int col) const
{
    if (readsCells(col) && isTextColumn(col)) {
        const quint32 id = textId(cur_, col);
        return id == 0 ? QString() : textOfId(col, id);
    }
    if (const QVariant *v = editedValue(col); v && v->typeId() == QMetaType::QString)
        return *static_cast<const QString *>(v->constData());
    const QVariant v = fieldValue(col);
    return IsNull(v) ? QString() : v.toString();
}

// The same as fieldText(col), with the memo handed to textOfId for texts read again.
QString MemTable::fieldText(int col, CellTextMemo &memo) const
{
    if (readsCells(col) && isTextColumn(col)) {
        const quint32 id = textId(cur_, col);
        return id == 0 ? QString() : textOfId(col, id, memo);
    }
    return fieldText(col);
}

// Blank means null or an empty text; a number column's cell is blank only when it is null.
bool MemTable::fieldIsBlank(int col) const
{
    if (readsCells(col) && (isTextColumn(col) || isNumberColumn(col))) {
        if (cellIsNull(cur_, col))
            return true;
        return isTextColumn(col) && utf8OfId(col, textId(cur_, col)).isEmpty();
    }
    const QVariant v = fieldValue(col);
    return IsNull(v) || v.toString().isEmpty();
}

qlonglong MemTable::fieldInt(int col) const
{
    if (readsCells(col)) {
        const MemColumn &c = cells_->columns[size_t(col)];
        if (c.holdsIntegers())
            return c.integer(currentSlot());
    }
    const QVariant v = fieldValue(col);
    if (IsNull(v))
        return 0;
    bool ok = false;
    qlonglong n = v.toLongLong(&ok);
    if (!ok)
        n = qlonglong(v.toDouble());
    return n;
}

// Number columns are read directly; an edited double comes back as it was set, and null gives 0.
double MemTable::fieldDouble(int col) const
{
    if (readsCells(col) && isNumberColumn(col))
        return numberAt(cur_, col);
    if (const QVariant *v = editedValue(col); v && v->typeId() == QMetaType::Double)
        return *static_cast<const double *>(v->constData());
    const QVariant v = fieldValue(col);
    return IsNull(v) ? 0.0 : v.toDouble();
}

// In Browse the row is put into Edit first, which needs a current row. In Insert the value goes
// straight into the new row's cells. In Edit, a second value for the same column replaces the
// first in the buffer. The buffer holds the coerced value, so fieldValue reads it back in the
// column's form.
void MemTable::setFieldValue(int col, const QVariant &value)
{
    requireActive();
    if (col < 0 || col >= fields_.size())
        throw std::out_of_range("MemTable: no such column");
    if (state_ == State::Browse)
        edit();
    if (state_ == State::Insert)
        setNewRowCell(col, value);
    else if (QVariant *v = editedValue(col))
        *v = coerce(fields_.at(col).kind, value);
    else
        edits_.emplace_back(col, coerce(fields_.at(col).kind, value));
}

// The direct write is taken only in Browse, with no beforePost_ hook and row in range. Anything
// else goes through setRecNo, setFieldValue and post, which moves the cursor to the row.
void MemTable::setRowValue(int row, int col, const QVariant &value)
{
    if (beforePost_ || state_ != State::Browse || row < 0 || row >= rowCount()) {
        setRecNo(row);
        setFieldValue(col, value);
        post();
        return;
    }
    if (col < 0 || col >= fields_.size())
        throw std::out_of_range("MemTable: no such column");
    // as the edit's post: nothing happens where the cell holds the value
    const QVariant now = coerce(fields_.at(col).kind, value);
    // The coerced value is compared, so a value that coerces to what the cell holds logs and
    // notifies nothing.
    if (!cellDiffers(row, col, now))
        return;
    // Logged before the write, so a row's first change keeps its values from before it.
    logModified(row);
    writableColumn(col).setValue(cells_->rowMeta[size_t(row)].slot, now);
    notify([row](MemTableObserver *o) { o->rowChanged(row); });
}

// An invalid value and a valid one count as different even where QVariant's == holds them equal.
bool MemTable::cellDiffers(int row, int col, const QVariant &value) const
{
    const QVariant old = cell(row, col);
    return !(old == value) || old.isValid() != value.isValid();
}

// Only with the log on (cached_) and only on an Unchanged row. The first change takes a seq and a
// copy of the whole row, keyed by slot. Rows already Modified or Inserted keep their first seq and
// copy.
void MemTable::logModified(int row)
{
    RowMeta &meta = writableCells().rowMeta[size_t(row)];
    if (cached_ && meta.status == RowStatus::Unchanged) {
        meta.status = RowStatus::Modified;
        meta.seq = nextSeq_++;
        originals_.insert(meta.slot, rowValues(row));
    }
}

// Text columns keep any text as it is; Date columns only text already in the canonical date form.
bool MemTable::HoldsTextAsIs(FieldKind kind, QStringView text)
{
    return kind == FieldKind::Text || (kind == FieldKind::Date && IsCanonicalDateText(text));
}

// Used only in Insert, where the value goes straight into the new row's cell.
void MemTable::setNewRowCell(int col, const QVariant &value)
{
    // the values a column of its kind holds as they are go in without a conversion
    switch (value.typeId()) {
    case QMetaType::Double:
        if (setNewRowDouble(col, *static_cast<const double *>(value.constData())))
            return;
        break;
    case QMetaType::LongLong:
        // A qlonglong into an Integer column is what coerce would return unchanged, so it goes in
        // without the QVariant round trip.
        if (fields_.at(col).kind == FieldKind::Integer) {
            writableColumn(col).setInt64(currentSlot(), *static_cast<const qlonglong *>(value.constData()));
            return;
        }
        break;
    case QMetaType::QString:
        if (setNewRowText(col, *static_cast<const QString *>(value.constData())))
            return;
        break;
    default:
        break;
    }
    // Every case not taken above is coerced to the column's kind first.
    writableColumn(col).setValue(currentSlot(), coerce(fields_.at(col).kind, value));
}

// Outside Insert, or where setNewRowDouble declines, the double takes the general path through
// setFieldValue.
void MemTable::setFieldDoubleOther(int col, double v)
{
    if (state_ == State::Insert && col >= 0 && col < fields_.size() && setNewRowDouble(col, v))
        return;
    setFieldValue(col, QVariant(v));
}

void MemTable::setFieldUtf8(int col, QByteArrayView utf8)
{
    if (state_ == State::Insert && col >= 0 && col < fields_.size() && fields_.at(col).kind == FieldKind::Text) {
        // An empty view may have a null data pointer, so an empty literal stands in; the byte
        // count is 0 either way.
        writableColumn(col).setUtf8(currentSlot(), utf8.isEmpty() ? "" : utf8.data(), size_t(utf8.size()));
        return;
    }
    setFieldText(col, QString::fromUtf8(utf8));
}

void MemTable::setFieldText(int col, const QString &text)
{
    if (state_ == State::Insert && col >= 0 && col < fields_.size() && setNewRowText(col, text))
        return;
    setFieldValue(col, QVariant(text));
}

// The memo maps texts already placed in this column to their numbers, so a repeated text sets only
// the number. Otherwise the text goes in through PutAsIs and is remembered. Anything else takes
// the two-argument setText.
void MemTable::CurrentRow::setText(int col, const QString &text, CellTextMemo &memo)
{
    // (only a text the column held as it is was kept: the same text is held so again)
    if (inCells(col) && cols_[col].store() == MemColumn::Store::Text) {
        MemColumn &c = cols_[col];
        if (const quint32 id = memo.idOf(c, text)) {
            c.setTextId(slot_, id);
            return;
        }
        if (!text.isEmpty() && PutAsIs(c, slot_, fields_[col].kind, text)) {
            if (c.store() == MemColumn::Store::Text) // (a text that only a QVariant keeps: not)
                memo.keep(c, c.textId(slot_), text);
            return;
        }
    }
    setText(col, text);
}

// cols and texts run in parallel over count entries; a negative column number is skipped.
void MemTable::setFieldTexts(const int *cols, const QString *texts, int count)
{
    CurrentRow row = currentRow(); // a new row's text columns found once for all of them
    for (int i = 0; i < count; ++i)
        if (cols[i] >= 0)
            row.setText(cols[i], texts[i]);
}

void MemTable::setFieldValue(QStringView name, const QVariant &value) { setFieldValue(columnOf(name), value); }

// The stored date text is parsed back; ParseDateText decides what a null or odd cell gives.
QDate MemTable::dateValue(int row, int col) const { return ParseDateText(cell(row, col).toString()); }

QDateTime MemTable::dateTimeValue(int row, int col) const
{
    return ParseDateTimeText(cell(row, col).toString());
}

// A pending edit or insert is posted before the new row is added at the end.
void MemTable::append()
{
    requireActive();
    if (state_ != State::Browse)
        post();
    newRowAt(rowCount());
}

// The new row goes before the current row, or at the end when the cursor is on no row.
void MemTable::insert()
{
    requireActive();
    if (state_ != State::Browse)
        post();
    newRowAt(cur_ < 0 ? rowCount() : cur_);
}

// The slot is taken before observers are told, so a table out of slots throws with nothing
// announced.
void MemTable::newRowAt(int row)
{
    const quint32 slot = takeSlot(); // the cells stay where they are: only the row order moves
    notify([row](MemTableObserver *o) { o->rowsAboutToBeInserted(row, row); });
    auto &rows = writableCells().rowMeta;
    rows.insert(rows.begin() + row, RowMeta{RowStatus::Unchanged, slot, 0});
    notify([](MemTableObserver *o) { o->rowsInserted(); });
    edits_.clear(); // a new row's values go straight into its cells
    state_ = State::Insert;
    eof_ = bof_ = false;
    cur_ = -2; // the new row may sit where the cursor was: tell the views all the same
    setCursor(row);
}

// Calling edit again during an edit or an insert does nothing, so the buffer keeps its values.
void MemTable::edit()
{
    requireRow();
    if (state_ != State::Browse)
        return;
    // the edit holds the values set in it; the others are read from the
    // row's cells, which do not change while it lasts
    edits_.clear();
    state_ = State::Edit;
}

// Each buffered value goes into its column's cell for the row's slot, and observers are told once
// for the whole row.
void MemTable::writeEdited(int row)
{
    Cells &cells = writableCells();
    const quint32 slot = cells.rowMeta[row].slot;
    for (const auto &[col, value] : edits_)
        cells.columns[size_t(col)].setValue(slot, value);
    notify([row](MemTableObserver *o) { o->rowChanged(row); });
}

// A linear search, as the buffer holds only the columns set during one edit.
QVariant *MemTable::findEdited(int col)
{
    for (auto &[at, value] : edits_)
        if (at == col)
            return &value;
    return nullptr;
}

// Nothing to do in Browse. An insert is logged once, as Inserted, only while the row is still
// Unchanged.
void MemTable::post()
{
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    if (beforePost_)
        beforePost_(*this); // an exception leaves the edit pending
    if (state_ == State::Insert) {
        RowMeta &meta = writableCells().rowMeta[cur_];
        if (cached_ && meta.status == RowStatus::Unchanged) {
            meta.status = RowStatus::Inserted;
            meta.seq = nextSeq_++;
        }
        state_ = State::Browse; // its values are in its cells already
        notify([row = cur_](MemTableObserver *o) { o->rowChanged(row); });
        return;
    }
    // only a value set in the edit can differ from the row's cells
    const bool changed = std::any_of(edits_.begin(), edits_.end(),
                                     [this](const auto &e) { return cellDiffers(cur_, e.first, e.second); });
    if (!changed) {
        state_ = State::Browse;
        edits_.clear();
        return;
    }
    logModified(cur_);
    state_ = State::Browse;
    writeEdited(cur_);
    edits_.clear();
}

// Cancelling an insert removes the new row; cancelling an edit drops the buffer and leaves the
// cells as they were.
void MemTable::cancel()
{
    if (state_ == State::Insert) {
        state_ = State::Browse;
        edits_.clear();
        removeRowAt(cur_);
        return;
    }
    if (state_ == State::Edit) {
        state_ = State::Browse;
        edits_.clear();
    }
}

// freeSlot false keeps the slot's cells for the log. Afterwards the cursor stays on the same
// index, or on the new last row: with 5 rows, removing index 4 leaves it on 3.
void MemTable::removeRowAt(int row, bool freeSlot)
{
    notify([row](MemTableObserver *o) { o->rowsAboutToBeRemoved(row, row); });
    Cells &cells = writableCells();
    if (freeSlot)
        releaseSlot(cells.rowMeta[row].slot);
    auto &rows = cells.rowMeta;
    rows.erase(rows.begin() + row);
    notify([](MemTableObserver *o) { o->rowsRemoved(); });
    if (isEmpty()) {
        cur_ = -1;
        eof_ = bof_ = true;
        notify([](MemTableObserver *o) { o->cursorMoved(-1); });
        return;
    }
    const int next = std::min(row, rowCount() - 1);
    cur_ = -2; // force the notification
    setCursor(next);
}

// A row still being inserted is cancelled instead, which leaves no log entry.
void MemTable::deleteRow()
{
    requireRow();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    state_ = State::Browse;
    edits_.clear();
    // a logged row's cells stay in its slot for the log: nothing is copied
    const bool logged = logDeletion(cells_->rowMeta[cur_]);
    removeRowAt(cur_, !logged);
}

// Returns whether the log now holds the slot. An Unchanged row gets a new seq. A Modified row
// keeps its first seq, and its copy moves from originals_ into the deletion.
bool MemTable::logDeletion(const RowMeta &meta)
{
    if (!cached_ || meta.status == RowStatus::Inserted)
        return false; // an inserted row that goes again leaves no trace in the log
    if (meta.status == RowStatus::Unchanged)
        deleted_.append(DeletedRow{nextSeq_++, meta.slot, false, {}});
    else
        deleted_.append(DeletedRow{meta.seq, meta.slot, true, originals_.take(meta.slot)});
    return true;
}

// Every row is logged the way deleteRow logs one, and observers hear of the removal of the whole
// range at once. Slots the log does not keep are freed together.
void MemTable::deleteAllRows()
{
    requireActive();
    if (state_ == State::Insert)
        cancel();
    state_ = State::Browse;
    edits_.clear();
    const int n = rowCount();
    if (n == 0)
        return;
    notify([n](MemTableObserver *o) { o->rowsAboutToBeRemoved(0, n - 1); });
    Cells &cells = writableCells();
    std::vector<quint32> freed; // of the rows that leave no trace in the log
    for (const RowMeta &meta : cells.rowMeta) // first to last, each logged as deleteRow logs it
        if (!logDeletion(meta))
            freed.push_back(meta.slot);
    cells.rowMeta.clear();
    if (!freed.empty())
        releaseSlots(std::move(freed));
    notify([](MemTableObserver *o) { o->rowsRemoved(); });
    cur_ = -1;
    eof_ = bof_ = true;
    notify([](MemTableObserver *o) { o->cursorMoved(-1); });
}

namespace {

// One column's condition of a locate, worked out once: null, a number
// (number columns compare numerically) or a text (compared as texts).
class CellCondition {
public:
    // Numeric kinds compare as doubles, and a value that will not convert matches no non-null
    // cell. Other kinds compare with the value coerced to the column's kind, so a QDate looked for
    // in a Date column compares as date text. byText_ holds one entry per text number, -1 until
    // that text is compared.
    CellCondition(const MemTable &t, int col, const QVariant &value, bool ci)
        : t_(t), col_(col), null_(IsNull(value)), cs_(ci ? Qt::CaseInsensitive : Qt::CaseSensitive)
    {
        const FieldKind kind = t.field(col).kind;
        numeric_ = kind == FieldKind::Integer || kind == FieldKind::Real || kind == FieldKind::Boolean;
        if (null_)
            return;
        if (numeric_)
            number_ = value.toDouble(&numberOk_);
        else
            text_ = MemTable::coerce(kind, value).toString();
        if (!numeric_ && t.isTextColumn(col))
            byText_.assign(t.textIdLimit(col), -1);
    }

    // A null condition matches only null cells, and a non-null one never matches a null cell.
    bool matches(int row)
    {
        const bool cellNull = t_.cellIsNull(row, col_);
        if (cellNull || null_)
            return cellNull == null_;
        if (numeric_)
            return numberOk_ && (t_.isNumberColumn(col_) ? t_.numberAt(row, col_) : t_.cell(row, col_).toDouble()) == number_;
        if (byText_.empty())
            return t_.cell(row, col_).toString().compare(text_, cs_) == 0;
        // each distinct text is compared once
        const quint32 id = t_.textId(row, col_);
        // Number 0 (null) has returned above, and every other number stays below textIdLimit, so
        // the index is in range.
        qint8 &known = byText_[id];
        if (known < 0)
            known = t_.textOfId(col_, id).compare(text_, cs_) == 0 ? 1 : 0;
        return known == 1;
    }

private:
    const MemTable &t_;
    int col_;
    bool null_;
    Qt::CaseSensitivity cs_;
    bool numeric_ = false;
    bool numberOk_ = false;
    double number_ = 0;
    QString text_;
    std::vector<qint8> byText_;
};

} // namespace

// An unknown field name gives no match rather than an exception; fields and values of different
// counts throw. Rows are searched from the first, and all_of stops at the first condition that
// fails.
int MemTable::findRow(const QStringList &fieldList, const QList<QVariant> &values, bool ci) const
{
    if (fieldList.size() != values.size())
        throw std::invalid_argument("MemTable::locate: fields and values differ in number");
    std::vector<CellCondition> conditions;
    conditions.reserve(size_t(fieldList.size()));
    for (qsizetype i = 0; i < fieldList.size(); ++i) {
        const int c = fieldIndex(fieldList[i]);
        if (c < 0)
            return -1;
        conditions.emplace_back(*this, c, values[i], ci);
    }
    for (int r = 0; r < rowCount(); ++r)
        if (std::all_of(conditions.begin(), conditions.end(), [r](CellCondition &c) { return c.matches(r); }))
            return r;
    return -1;
}

// A pending edit is posted before the search; the cursor moves only when a row matches.
bool MemTable::locate(const QStringList &fieldList, const QList<QVariant> &values, bool ci)
{
    requireActive();
    if (state_ != State::Browse)
        post();
    const int r = findRow(fieldList, values, ci);
    if (r < 0)
        return false;
    setRecNo(r);
    return true;
}

bool MemTable::locate(QStringView field, const QVariant &value, bool ci)
{
    return locate(QStringList{field.toString()}, QList<QVariant>{value}, ci);
}

// A logged deletion, or any live row not Unchanged, is a change.
bool MemTable::hasChanges() const
{
    if (!deleted_.isEmpty())
        return true;
    return std::any_of(cells_->rowMeta.begin(), cells_->rowMeta.end(),
                       [](const RowMeta &m) { return m.status != RowStatus::Unchanged; });
}

// A Modified row answers from the copy taken at its first change; Inserted and Unchanged rows
// answer from their cells. The size test guards a copy with fewer columns.
QVariant MemTable::valueAsLoaded(int row, int col) const
{
    const RowMeta &m = cells_->rowMeta[row];
    if (m.status == RowStatus::Modified) {
        const auto it = originals_.constFind(m.slot);
        if (it != originals_.cend() && col < it->size())
            return it->at(col);
    }
    return cell(row, col);
}

// Gathers the live rows' changes and the deletions, then orders them by seq. Say row A is modified
// (seq n), row B inserted (n+1), then A deleted. The deletion keeps n, so A's deletion comes
// before B's insert. The pointers into originals_ and deleted_ last only until those lists change.
QList<MemTable::LoggedChange> MemTable::changeLog() const
{
    struct Item {
        quint64 seq;
        LoggedChange change;
    };
    std::vector<Item> items;
    for (int row = 0; row < rowCount(); ++row) {
        const RowMeta &m = cells_->rowMeta[size_t(row)];
        if (m.status == RowStatus::Unchanged)
            continue;
        LoggedChange c{m.status, m.slot, nullptr, row};
        if (m.status == RowStatus::Modified)
            if (const auto it = originals_.constFind(m.slot); it != originals_.constEnd())
                c.original = &*it;
        items.push_back(Item{m.seq, c});
    }
    for (const DeletedRow &d : deleted_)
        items.push_back(Item{d.seq, LoggedChange{RowStatus::Deleted, d.slot, d.modified ? &d.original : nullptr, -1}});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.seq < b.seq; });
    QList<LoggedChange> out;
    out.reserve(qsizetype(items.size()));
    for (const Item &i : items)
        out.append(i.change);
    return out;
}

// A deleted row that was never modified reports its slot's cells as its original, since those
// cells were kept as they stood.
QList<MemTable::ChangedRow> MemTable::changes() const
{
    QList<ChangedRow> out;
    for (const LoggedChange &c : changeLog()) {
        ChangedRow row{c.status, slotValues(c.slot), {}};
        if (c.original)
            row.original = *c.original;
        else if (c.status == RowStatus::Deleted)
            row.original = row.values;
        out.append(std::move(row));
    }
    return out;
}

// Accepts every change: statuses and seqs back to zero, copies dropped, and deleted rows' slots
// freed. The write happens only where a row is marked, so a table whose log is already empty does
// not get cells of its own.
void MemTable::mergeChangeLog()
{
    const auto &rows = cells_->rowMeta;
    const bool marked = std::any_of(rows.begin(), rows.end(), [](const RowMeta &m) { return m.status != RowStatus::Unchanged || m.seq != 0; });
    if (marked) // a log already empty changes nothing, and so copies nothing
        for (RowMeta &m : writableCells().rowMeta) {
            m.status = RowStatus::Unchanged;
            m.seq = 0;
        }
    originals_.clear();
    releaseDeletedSlots();
}

// The log was the only holder of these slots, so they are freed together once it lets go of them.
void MemTable::releaseDeletedSlots()
{
    if (deleted_.isEmpty())
        return;
    std::vector<quint32> freed;
    freed.reserve(size_t(deleted_.size()));
    for (const DeletedRow &d : std::as_const(deleted_))
        freed.push_back(d.slot);
    deleted_.clear();
    releaseSlots(std::move(freed));
}

// With no row and no deletion left, the columns are emptied and slot numbering starts again at 0.
// Otherwise the sorted slots are grouped into runs: {7,3,4,5,9} gives [3,6), [7,8), [9,10). Each
// column clears its runs at once.
void MemTable::releaseSlots(std::vector<quint32> freed)
{
    Cells &cells = writableCells();
    if (cells.rowMeta.empty() && deleted_.isEmpty()) {
        // no row and no logged deletion holds a slot: the columns start
        // again from their first slot, and rows appended next fill them as
        // a load does
        for (MemColumn &c : cells.columns)
            c.dropCells();
        cells.slotCount = 0;
        cells.freeSlots.clear();
        originals_.clear();
        return;
    }
    std::sort(freed.begin(), freed.end());
    std::vector<MemColumn::SlotRun> runs; // the slots as runs of neighbours
    for (const quint32 slot : freed)
        if (!runs.empty() && runs.back().second == slot)
            ++runs.back().second;
        else
            runs.emplace_back(slot, slot + 1);
    for (MemColumn &c : cells.columns)
        c.setNulls(runs);
    cells.freeSlots.insert(cells.freeSlots.end(), freed.begin(), freed.end());
}

// A nesting count: each disableControls needs its own enableControls.
void MemTable::disableControls() { ++disabled_; }

// An enable with no disable pending does nothing. The last one sends a single reset, because the
// changes made meanwhile were not sent.
void MemTable::enableControls()
{
    if (disabled_ == 0)
        return;
    if (--disabled_ == 0)
        notifyReset();
}

// An observer is kept once, however often it is added.
void MemTable::addObserver(MemTableObserver *o)
{
    if (!observers_.contains(o))
        observers_.append(o);
}

void MemTable::removeObserver(MemTableObserver *o) { observers_.removeAll(o); }

// Each table's observers hear aboutToReset before the swap and reset after it. observers_,
// disabled_ and beforePost_ stay with their table.
void MemTable::swapContents(MemTable &o)
{
    notify([](MemTableObserver *ob) { ob->tableAboutToReset(); });
    o.notify([](MemTableObserver *ob) { ob->tableAboutToReset(); });
    std::swap(fields_, o.fields_);
    std::swap(layout_, o.layout_);
    std::swap(cells_, o.cells_);
    std::swap(originals_, o.originals_);
    std::swap(deleted_, o.deleted_);
    std::swap(edits_, o.edits_);
    std::swap(active_, o.active_);
    std::swap(cached_, o.cached_);
    std::swap(state_, o.state_);
    std::swap(cur_, o.cur_);
    std::swap(eof_, o.eof_);
    std::swap(bof_, o.bof_);
    std::swap(nextSeq_, o.nextSeq_);
    notify([](MemTableObserver *ob) { ob->tableReset(); });
    o.notify([](MemTableObserver *ob) { ob->tableReset(); });
}

// The columns are looked up again only when the table's layout number differs and its fields
// differ from those found last. The same layout number returns the cached positions at once.
const std::vector<int> &FieldPositions::in(const MemTable &t)
{
    if (layout_ != t.layout() || !resolved_) {
        if (!resolved_ || !sameFieldsAsFound(t.fields()))
            for (size_t i = 0; i < names_.size(); ++i)
                cols_[i] = t.fieldIndex(names_[i]);
        layout_ = t.layout();
        resolved_ = true;
        found_ = t.fields();
    }
    return cols_;
}

bool FieldPositions::sameFieldsAsFound(const QList<MemField> &fields) const
{
    if (fields.size() != found_.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Names that share storage, with the same data pointer and size, are equal without
        // comparing characters; others compare by content.
        const QString &a = fields[i].name, &b = found_[i].name;
        // a load's names are shared with the load before: most compare by where they are kept
        if ((a.constData() != b.constData() || a.size() != b.size()) && a != b)
            return false;
    }
    return true;
}
