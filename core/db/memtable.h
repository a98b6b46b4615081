#pragma once
#include "core/db/memcolumn.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The kind of a column, taken from the declared type of the database column.
// Date and date-time cells hold their texts "yyyy-mm-dd" and
// "yyyy-mm-dd hh:mm:ss" (the stored form); use MemTable::dateValue /
// dateTimeValue to read them as Qt values.
enum class FieldKind { Integer, Real, Text, Date, DateTime, Boolean, Blob };

// INTEGER/INT… → Integer, REAL/FLOAT/DOUBLE/NUMERIC/DECIMAL → Real, DATETIME/
// TIMESTAMP → DateTime, DATE → Date, BOOLEAN/BIT/YESNO → Boolean, BLOB →
// Blob, anything else (TEXT, VARCHAR, empty) → Text.
FieldKind FieldKindFromDeclaredType(QStringView declared);
// The same of SQLite's UTF-8 declared type (null as empty).
FieldKind FieldKindFromDeclaredType(const char *utf8);
QString FieldKindName(FieldKind kind);

struct MemField {
    QString name;
    FieldKind kind = FieldKind::Text;
    bool readOnly = false;
};

// Gets told about changes so that a view can follow. MemTableModel is the
// one implementation; nothing is called while controls are disabled.
class MemTableObserver {
public:
    virtual ~MemTableObserver() = default;
    virtual void tableAboutToReset() = 0;
    virtual void tableReset() = 0;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void rowChanged(int row) = 0;
    virtual void cursorMoved(int row) = 0;
    virtual void tableDestroyed() = 0;
};

// The QString last made of a text cell, kept for the next read of the same
// text (a date or a formula repeated down the rows): read again, it is
// shared rather than made anew. Or the text last written into a cell, with
// its number: written again, the number goes in without a look at the
// column's texts. One per reader or writer and column.
class CellTextMemo {
public:
    QString text(const MemColumn &c, quint32 id)
    {
        if (id != id_ || c.textTag() != tag_) {
            text_ = c.textOf(id);
            tag_ = c.textTag();
            id_ = id;
        }
        return text_;
    }
    // The number of `text` among c's texts where it is the text kept (0:
    // not known).
    quint32 idOf(const MemColumn &c, const QString &text) const
    {
        return id_ != 0 && c.textTag() == tag_ && text == text_ ? id_ : 0;
    }
    void keep(const MemColumn &c, quint32 id, const QString &text)
    {
        tag_ = c.textTag();
        id_ = id;
        text_ = text;
    }

private:
    quint64 tag_ = 0; // no pool's
    quint32 id_ = 0;
    QString text_;
};

// An in-memory table: typed columns, rows of values, a cursor with an edit
// buffer (append/edit/post/cancel/delete), a before-post hook and, with
// cached updates, a log of the inserted, modified and deleted rows that the
// change-set builder reads. Not thread-safe: one thread uses a table at a
// time; a worker fills a fresh table and the UI thread swaps it in (reading
// never changes a table, so threads may read one that nobody changes).
//
// A copy costs no cells: copies share the cells, the row list and the slots
// until one of them changes its own (copy on write; the first change copies
// them, as a copy once did). Each copy is a table of its own all the same,
// and two copies may be used on two threads at once: a worker reads its copy
// (an export's snapshot) while the UI thread changes or drops the table it
// came from. The shared part is never written while shared; the cursor, the
// edit buffer, the change log's lists, the observers and the hook are each
// table's own.
//
// Storage: the cells are kept by column, each column by the type of its
// values (see MemColumn: integers and doubles in plain arrays, texts numbered
// in a pool of the column's distinct texts, null flags); QVariant appears only
// at this interface. A row is a slot in every column; the rows' order is a
// list of slots, so appending, deleting and inserting a row move only that
// list, and a deleted row's slot is used again.
//
// Null is an invalid QVariant. Setting a text column to an empty QString
// stores '' (not null); setting a date column to an empty text stores null.
class MemTable {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class RowStatus { Unchanged, Inserted, Modified, Deleted };

    struct ChangedRow {
        RowStatus status = RowStatus::Unchanged;
        QList<QVariant> values;   // current values (deleted rows: as they were)
        QList<QVariant> original; // values when loaded (modified and deleted rows)
    };

    using BeforePostHook = std::function<void(MemTable &)>;

    MemTable();
    MemTable(const MemTable &other);            // copies structure, rows, cursor and log (cells shared)
    MemTable &operator=(const MemTable &other); // observers and hook stay with each object
    ~MemTable();

    // --- structure -------------------------------------------------------
    // Active, no rows, empty log (a small table opened again keeps the
    // memory of its cells for the new rows).
    void open(QList<MemField> fields);
    void close();                      // inactive: no fields, rows or log
    bool isActive() const { return active_; }
    int fieldCount() const { return int(fields_.size()); }
    const MemField &field(int col) const { return fields_[col]; }
    const QList<MemField> &fields() const { return fields_; }
    int fieldIndex(QStringView name) const; // case-insensitive, -1 when absent
    // A number that changes whenever the list of fields does (open, close,
    // swapContents): positions found for names hold while it stays.
    quint64 layout() const { return layout_; }
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;
    void setFieldsReadOnly(bool readOnly);
    void setFieldReadOnly(int col, bool readOnly) { fields_[col].readOnly = readOnly; }
    // Names the kind of a column without touching its values (loaders).
    void setFieldKind(int col, FieldKind kind) { fields_[col].kind = kind; }

    // --- loading (no log, no per-row notification) -----------------------
    // Room for `rows` rows: the row list and, as each column's first value
    // comes, that column's cells.
    void reserveRows(int rows);
    // Appends one row of exactly fieldCount() values taken as they are.
    void appendLoadedRow(const QVariant *values);
    // A loader's fast path: appends one row of null values whose cells the
    // setLoaded… calls then fill (the same as the QVariant of a qlonglong, a
    // double, a bool, a QString of the UTF-8 text, or any value).
    void appendLoadedNullRow();
    // The cells of the row appendLoadedNullRow just added, for a loader that
    // fills a whole row: the table's cells looked up once for the row rather
    // than once per cell (valid until the table changes otherwise).
    struct LoadedRow {
        MemColumn *columns;
        quint32 slot;
        void setInt(int col, qint64 v) { columns[col].setInt64(slot, v); }
        void setDouble(int col, double v) { columns[col].setDouble(slot, v); }
        void setBool(int col, bool v) { columns[col].setBool(slot, v); }
        void setText(int col, const char *utf8, size_t bytes) { columns[col].setUtf8(slot, utf8, bytes); }
        void setValue(int col, const QVariant &v) { columns[col].setValue(slot, v); }
    };
    void setLoadedInt(int col, qint64 v) { loadedRow().setInt(col, v); }
    void setLoadedDouble(int col, double v) { loadedRow().setDouble(col, v); }
    void setLoadedBool(int col, bool v) { loadedRow().setBool(col, v); }
    void setLoadedText(int col, const char *utf8, size_t bytes) { loadedRow().setText(col, utf8, bytes); }
    void setLoadedValue(int col, const QVariant &v) { loadedRow().setValue(col, v); }
    LoadedRow loadedRow() { return LoadedRow{writableCells().columns.data(), lastSlot()}; }
    // Moves the cursor to the first row and tells the observers (one reset).
    void finishLoad();
    void clearRows(); // all rows and the log gone, structure kept

    // --- rows -------------------------------------------------------------
    int rowCount() const { return int(cells_->rowMeta.size()); }
    bool isEmpty() const { return cells_->rowMeta.empty(); }
    QVariant cell(int row, int col) const { return cells_->columns[size_t(col)].value(cells_->rowMeta[row].slot); }
    // Null as an invalid QVariant or one holding a null value, without
    // making the QVariant.
    bool cellIsNull(int row, int col) const { return cells_->columns[size_t(col)].isNull(cells_->rowMeta[row].slot); }
    // For readers that work once per distinct text: when every value of a
    // column is a QString (or null), its cells are numbered by their texts
    // (equal numbers are equal texts, and repeated texts mostly share one;
    // 0 for null; all below textIdLimit).
    bool isTextColumn(int col) const { return cells_->columns[size_t(col)].store() == MemColumn::Store::Text; }
    quint32 textId(int row, int col) const { return cells_->columns[size_t(col)].textId(cells_->rowMeta[row].slot); }
    quint32 textIdLimit(int col) const { return cells_->columns[size_t(col)].textIdLimit(); }
    QString textOfId(int col, quint32 id) const { return cells_->columns[size_t(col)].textOf(id); }
    QString textOfId(int col, quint32 id, CellTextMemo &memo) const
    {
        return memo.text(cells_->columns[size_t(col)], id);
    }
    // The UTF-8 of a text number, valid until the table changes; and whether
    // equal texts of the column always have equal numbers.
    QByteArrayView utf8OfId(int col, quint32 id) const { return cells_->columns[size_t(col)].utf8Of(id); }
    bool textIdsDistinct(int col) const { return cells_->columns[size_t(col)].textIdsDistinct(); }
    // For readers of numbers: whether every value of a column is an integer,
    // a double or a boolean (or null), and a cell's value as a double (0 for
    // null).
    bool isNumberColumn(int col) const { return cells_->columns[size_t(col)].holdsNumbers(); }
    // Whether every value of a column is an integer or a boolean (or null).
    bool isIntegerColumn(int col) const { return cells_->columns[size_t(col)].holdsIntegers(); }
    double numberAt(int row, int col) const { return cells_->columns[size_t(col)].number(cells_->rowMeta[row].slot); }
    // A cell of an integer column as its integer (0 for null).
    qint64 integerAt(int row, int col) const { return cells_->columns[size_t(col)].integer(cells_->rowMeta[row].slot); }
    QVariant value(int row, QStringView name) const;
    QList<QVariant> rowValues(int row) const;
    RowStatus rowStatus(int row) const { return cells_->rowMeta[row].status; }
    // A cell as the row was loaded (a modified row's first loaded value; any
    // other row's value now).
    QVariant valueAsLoaded(int row, int col) const;
    // The memory the cells take from the system (values that only a QVariant
    // can hold not counted); copies that share their cells name the same.
    size_t cellMemory() const { return cells_->arena.reserved(); }
    // Whether this table's cells are shared with a copy (made of it, or it
    // of another) that has not changed them since.
    bool sharesCells() const { return cells_->holders.load(std::memory_order_relaxed) != 1; }

    // --- cursor -----------------------------------------------------------
    int recNo() const { return cur_; } // 0-based, -1 when there are no rows
    void setRecNo(int row);            // posts a pending edit first
    void first() { setRecNo(0); }
    void last() { setRecNo(rowCount() - 1); }
    bool next();                      // false (and eof) at the end
    bool prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    // Values of the current row, from the edit buffer while editing a row.
    // A new row (append/insert) has no buffer: the values set go straight
    // into its cells, so cell() reads them before the post; cancel (or a
    // delete) takes the row away again.
    QVariant fieldValue(int col) const;
    QVariant fieldValue(QStringView name) const;
    QString fieldText(QStringView name) const;   // null → ""
    qlonglong fieldInt(QStringView name) const;  // null/unparsable → 0
    double fieldDouble(QStringView name) const;  // null/unparsable → 0
    QString fieldText(int col) const;
    // The same, the QString kept in memo while the cell holds the same text.
    QString fieldText(int col, CellTextMemo &memo) const;
    qlonglong fieldInt(int col) const;
    double fieldDouble(int col) const;
    bool fieldIsNull(QStringView name) const;
    // Null, or an empty text: the current row's cell read without a conversion.
    bool fieldIsBlank(int col) const;
    // Begins an edit when browsing. Values are converted to the column kind.
    void setFieldValue(int col, const QVariant &value);
    void setFieldValue(QStringView name, const QVariant &value);
    void setFieldNull(QStringView name) { setFieldValue(name, QVariant()); }
    // The same as setRecNo(row), setFieldValue(col, value) and post(), but
    // the cursor stays where it is: for a rule that settles one value of
    // many rows (the meter check of a receipt moved to another house). Where a
    // before-post hook is set, or an edit or a new row is pending, it is
    // those three calls.
    void setRowValue(int row, int col, const QVariant &value);
    // The same as setFieldValue with a double, a qlonglong or a QString,
    // without making a QVariant where the new row's column holds the value
    // as it is.
    // (a number of the new row's column of its kind goes in inline)
    void setFieldDouble(int col, double v)
    {
        if (MemColumn *c = newRowColumn(col, FieldKind::Real))
            c->setDouble(currentSlot(), v);
        else
            setFieldDoubleOther(col, v);
    }
    void setFieldInt64(int col, qint64 v)
    {
        if (MemColumn *c = newRowColumn(col, FieldKind::Integer))
            c->setInt64(currentSlot(), v);
        else
            setFieldValue(col, QVariant(qlonglong(v)));
    }
    void setFieldText(int col, const QString &text);
    // The same as setFieldText with the QString of the UTF-8 text.
    void setFieldUtf8(int col, QByteArrayView utf8);
    // The same as setFieldText of each text at its column (a column below 0
    // is skipped); a new row's text columns are found once for all of them
    // (a rule that writes many texts of a line at each post).
    void setFieldTexts(const int *cols, const QString *texts, int count);

    // The current row, its fields read and written exactly as the field…
    // and setField… calls above do, for a rule that reads or writes many
    // fields of one row (a line's amount rule, a picked line): a new row's
    // cells (append/insert) are found once, and then each field goes
    // straight to its cell where its column holds the value as it is; every
    // other case, and every other state, is the table's own call. Valid
    // while the table changes only through it (or not at all).
    class CurrentRow {
    public:
        double number(int col) const
        {
            if (inCells(col) && cols_[col].holdsNumbers())
                return cols_[col].number(slot_);
            return t_.fieldDouble(col);
        }
        qlonglong integer(int col) const
        {
            if (inCells(col) && cols_[col].holdsIntegers())
                return cols_[col].integer(slot_);
            return t_.fieldInt(col);
        }
        QString text(int col, CellTextMemo &memo) const
        {
            if (inCells(col) && cols_[col].store() == MemColumn::Store::Text) {
                const quint32 id = cols_[col].textId(slot_);
                return id == 0 ? QString() : memo.text(cols_[col], id);
            }
            return t_.fieldText(col, memo);
        }
        bool isBlank(int col) const
        {
            if (inCells(col) && cols_[col].holdsNumbers())
                return cols_[col].isNull(slot_);
            return t_.fieldIsBlank(col);
        }
        void setDouble(int col, double v)
        {
            if (inCells(col) && PutAsIs(cols_[col], slot_, fields_[col].kind, v))
                return;
            t_.setFieldDouble(col, v);
            refresh();
        }
        void setInt64(int col, qint64 v)
        {
            if (inCells(col) && fields_[col].kind == FieldKind::Integer) {
                cols_[col].setInt64(slot_, v);
                return;
            }
            t_.setFieldInt64(col, v);
            refresh();
        }
        void setText(int col, const QString &text)
        {
            if (inCells(col) && PutAsIs(cols_[col], slot_, fields_[col].kind, text))
                return;
            t_.setFieldText(col, text);
            refresh();
        }
        // The same, the text's number kept in memo for the next write of
        // the same text into this column (dates repeated down new lines).
        void setText(int col, const QString &text, CellTextMemo &memo);
        void setUtf8(int col, QByteArrayView utf8)
        {
            if (inCells(col) && fields_[col].kind == FieldKind::Text) {
                cols_[col].setUtf8(slot_, utf8.isEmpty() ? "" : utf8.data(), size_t(utf8.size()));
                return;
            }
            t_.setFieldUtf8(col, utf8);
            refresh();
        }
        void setValue(int col, const QVariant &value)
        {
            t_.setFieldValue(col, value);
            refresh();
        }

    private:
        friend class MemTable;
        explicit CurrentRow(MemTable &t) : t_(t) { refresh(); }
        // the new row's cells, found again after any call of the table's
        void refresh()
        {
            if (t_.state_ == State::Insert) {
                cols_ = t_.writableCells().columns.data();
                slot_ = t_.currentSlot();
                fields_ = t_.fields_.constData();
                inCells_ = quint32(t_.fields_.size());
            } else {
                inCells_ = 0;
            }
        }
        // (one compare: a column below 0 is a large unsigned number)
        bool inCells(int col) const { return quint32(col) < inCells_; }

        MemTable &t_;
        MemColumn *cols_ = nullptr; // the new row's columns
        const MemField *fields_ = nullptr;
        quint32 slot_ = 0;
        quint32 inCells_ = 0; // the columns reached in cells: all while inserting, else none
    };
    CurrentRow currentRow() { return CurrentRow(*this); }

    QDate dateValue(int row, int col) const;
    QDateTime dateTimeValue(int row, int col) const;

    // --- editing ----------------------------------------------------------
    State state() const { return state_; }
    void append();    // new empty row at the end, Insert state
    // New empty row before the current one (at the end of an empty table),
    // Insert state; a pending edit is posted first. Logged as inserted when
    // posted, like an appended row.
    void insert();
    void edit();      // Edit state on the current row
    void post();      // runs the before-post hook; an exception from it keeps the edit
    void cancel();    // drops the edit buffer (and an appended row)
    void deleteRow(); // the current row
    // Every row, as deleteRow deletes them from the first to the last (an
    // edit dropped, an appended row cancelled), in one go.
    void deleteAllRows();
    void setBeforePost(BeforePostHook hook) { beforePost_ = std::move(hook); }

    // Moves to the first row whose columns equal the values. Texts compare
    // case-insensitively when asked, numbers numerically.
    bool locate(QStringView field, const QVariant &value, bool caseInsensitive = false);
    bool locate(const QStringList &fields, const QList<QVariant> &values, bool caseInsensitive = false);
    int findRow(const QStringList &fields, const QList<QVariant> &values, bool caseInsensitive = false) const;

    // --- cached updates -----------------------------------------------------
    void setCachedUpdates(bool on) { cached_ = on; }
    bool cachedUpdates() const { return cached_; }
    bool hasChanges() const;
    // The pending changes in the order they were first made, deleted rows
    // included. The log is not merged.
    QList<ChangedRow> changes() const;
    // The same log without the values, for a reader that takes only some
    // cells of each changed row (the change-set builder): each entry names
    // the cells of its row (a deleted row's as they were) and its loaded
    // values where it keeps them. Valid until the table changes.
    struct LoggedChange {
        RowStatus status = RowStatus::Unchanged;
        quint32 slot = 0;
        // the values when loaded: a modified row's (where kept), a deleted
        // row's that was modified first; none: its cells are as loaded
        const QList<QVariant> *original = nullptr;
        int row = -1; // its place among the rows (-1: deleted)
    };
    QList<LoggedChange> changeLog() const;
    QVariant loggedCell(const LoggedChange &c, int col) const { return cells_->columns[size_t(col)].value(c.slot); }
    // The same, a text shared with the last one read through memo where the
    // cell holds that very text (a date down the lines).
    QVariant loggedCell(const LoggedChange &c, int col, CellTextMemo &memo) const
    {
        const MemColumn &column = cells_->columns[size_t(col)];
        if (column.store() != MemColumn::Store::Text)
            return column.value(c.slot);
        const quint32 id = column.textId(c.slot);
        return id == 0 ? QVariant() : QVariant(memo.text(column, id));
    }
    bool loggedCellIsNull(const LoggedChange &c, int col) const { return cells_->columns[size_t(col)].isNull(c.slot); }
    // A logged row's cell of an integer column as its integer, of a number
    // column as a double (0 for null), as integerAt and numberAt.
    qint64 loggedInteger(const LoggedChange &c, int col) const { return cells_->columns[size_t(col)].integer(c.slot); }
    double loggedNumber(const LoggedChange &c, int col) const { return cells_->columns[size_t(col)].number(c.slot); }
    // A logged row's value of col when loaded (its cell where nothing else
    // is kept).
    QVariant loggedOriginal(const LoggedChange &c, int col) const
    {
        return c.original && col < c.original->size() ? c.original->at(col) : loggedCell(c, col);
    }
    void mergeChangeLog(); // forget the log; rows stay as they are

    // --- views --------------------------------------------------------------
    // While disabled (counted), observers hear nothing; the last
    // enableControls resets them.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    void addObserver(MemTableObserver *o);
    void removeObserver(MemTableObserver *o);

    // Exchanges contents (structure, rows, cursor, log) with another table;
    // observers of this table are reset. Used to swap in a worker's result.
    void swapContents(MemTable &other);

    // Converts a value to what a column of this kind holds (null stays null).
    static QVariant coerce(FieldKind kind, const QVariant &value);

private:
    struct RowMeta {
        RowStatus status = RowStatus::Unchanged;
        quint32 slot = 0; // where the row's cells are in the columns
        quint64 seq = 0;  // order of the first change
    };
    // A deleted row keeps its slot, with its cells as they were, until the
    // log is merged or the rows go: the log reads its values from there
    // (a modified row's first loaded values are kept beside it).
    struct DeletedRow {
        quint64 seq;
        quint32 slot;
        bool modified;
        QList<QVariant> original; // a modified row's loaded values
    };

    int columnOf(QStringView name) const; // throws when there is no such field
    void requireActive() const;
    void requireRow() const;
    void setCursor(int row);
    void notifyReset();
    template <typename F> void notify(F f);
    // The values an edit set (edits_) into the row's cells.
    void writeEdited(int row);
    // A value (of the column's kind) the cell does not hold.
    bool cellDiffers(int row, int col, const QVariant &value) const;
    // Before a loaded row's first change is written: it is logged as
    // modified with its values as loaded (cached updates); its cells are
    // this table's own from here on.
    void logModified(int row);
    // The value an edit of the current row set in column col (none: the
    // row's cell holds its value).
    QVariant *editedValue(int col) { return state_ == State::Edit ? findEdited(col) : nullptr; }
    const QVariant *editedValue(int col) const
    {
        return state_ == State::Edit ? const_cast<MemTable *>(this)->findEdited(col) : nullptr;
    }
    QVariant *findEdited(int col);
    // The new row's column col where it is of `kind` (a value of that kind
    // goes in as it is); null when no row is being inserted or it is not.
    MemColumn *newRowColumn(int col, FieldKind kind)
    {
        if (state_ != State::Insert || col < 0 || col >= fields_.size() || fields_.at(col).kind != kind)
            return nullptr;
        return &writableColumn(col);
    }
    void setFieldDoubleOther(int col, double v);
    // A double an Integer column holds as the integer it is (a whole number
    // within a double's exact range), as coerce takes it.
    static bool HoldsAsInteger(double v) { return std::fabs(v) < 9.0e15 && double(qint64(v)) == v; }
    void setNewRowCell(int col, const QVariant &value); // Insert state: into the new row's cells
    // A new row's value into its cell c where a column of `kind` holds it
    // as it is: a number into a Real column, a whole number into an Integer
    // one, any text into a Text column, a date's stored form into a Date
    // one (most of a new line). false: it needs a conversion; nothing done.
    static bool PutAsIs(MemColumn &c, quint32 slot, FieldKind kind, double v)
    {
        if (kind == FieldKind::Real) {
            c.setDouble(slot, v);
            return true;
        }
        if (kind == FieldKind::Integer && HoldsAsInteger(v)) {
            c.setInt64(slot, qint64(v));
            return true;
        }
        return false;
    }
    static bool PutAsIs(MemColumn &c, quint32 slot, FieldKind kind, QStringView text)
    {
        if (kind != FieldKind::Text && !HoldsTextAsIs(kind, text))
            return false;
        c.setText(slot, text);
        return true;
    }
    bool setNewRowDouble(int col, double v)
    {
        return PutAsIs(writableColumn(col), currentSlot(), fields_.at(col).kind, v);
    }
    bool setNewRowText(int col, QStringView text)
    {
        return PutAsIs(writableColumn(col), currentSlot(), fields_.at(col).kind, text);
    }
    // A text a column of this kind holds as it is: any text of a Text
    // column, a date's stored form in a Date column.
    static bool HoldsTextAsIs(FieldKind kind, QStringView text);
    // The current row's value of col is its cell's: while browsing or
    // inserting (a new row's values are in its cells); an edit of a row
    // reads its buffer.
    bool readsCells(int col) const
    {
        return col >= 0 && col < fields_.size() && !editedValue(col) && cur_ >= 0 && cur_ < rowCount();
    }
    void newRowAt(int row); // the empty row of append/insert, cursor on it
    void removeRowAt(int row, bool freeSlot = true); // without freeSlot the slot keeps the cells (a logged deletion)
    // The deletion of the row `meta` logged (cached updates, a row not
    // inserted since the merge): true; false where it leaves no trace.
    bool logDeletion(const RowMeta &meta);
    QList<QVariant> slotValues(quint32 slot) const;
    quint32 takeSlot();             // a slot of null cells
    void releaseSlot(quint32 slot); // its cells become null, the slot free
    void releaseDeletedSlots();     // the slots of the logged deletions, free again
    // Those slots' cells become null, the slots free; with no row left and
    // nothing logged, every column starts again from its first slot.
    void releaseSlots(std::vector<quint32> freed);
    quint32 lastSlot() const { return cells_->rowMeta.back().slot; }
    void clearStorage(); // fresh empty cells, one column per field
    // The same with this table's own cells emptied in place, their memory
    // kept for the rows that come next (a list or a pick loaded again);
    // false, nothing done, where a copy shares them or they are large.
    bool emptyOwnCells();

    // The cells, the row list (a row's place in it is its row number) and
    // the bookkeeping of the slots: what copies share until one changes.
    struct Cells {
        Cells() = default;
        Cells(const Cells &o); // the same cells, in an arena of their own
        Cells &operator=(const Cells &) = delete;

        CellArena arena; // the memory of columns and rowMeta: declared first, so it goes last
        std::vector<MemColumn> columns; // one per field
        std::vector<RowMeta, ArenaAllocator<RowMeta>> rowMeta{ArenaAllocator<RowMeta>(&arena)}; // in row order
        quint32 slotCount = 0; // slots used in the columns so far
        std::vector<quint32> freeSlots;
        std::atomic<quint32> holders{1}; // the tables that share these cells
    };
    static Cells *EmptyCells(); // of every table made empty (always shared)
    static Cells *Hold(Cells *cells);
    static void Release(Cells *cells);
    // The cells, this table's own: every change of a cell, the row list or
    // the slots goes through here first. While a copy shares them, they are
    // copied (the copy keeps the shared ones); reads never come here.
    //
    // Why "alone, so write in place" is sound across threads: the count can
    // rise only by a copy of this very table, which one thread uses at a
    // time, so nobody can come to share the cells while this one writes. A
    // holder that goes (a copy destroyed, detached, swapped out, on any
    // thread) gives up its share with a release decrement after its last
    // read; the acquire load here that sees that 1 synchronises with every
    // such decrement, so all those reads happen before the writes that
    // follow. Cells seen shared are only read (the copy), and given up the
    // same way.
    Cells &writableCells()
    {
        if (cells_->holders.load(std::memory_order_acquire) != 1)
            detachCells();
        return *cells_;
    }
    void detachCells();
    MemColumn &writableColumn(int col) { return writableCells().columns[size_t(col)]; }
    quint32 currentSlot() const { return cells_->rowMeta[size_t(cur_)].slot; }

    QList<MemField> fields_;
    // Names this list of fields (a new number whenever fields_ is set
    // anew), so that a position found for a name can be used again.
    quint64 layout_ = 0;
    Cells *cells_; // never null; shared with copies until one writes
    QHash<quint32, QList<QVariant>> originals_; // by slot: first loaded values of modified rows
    QList<DeletedRow> deleted_;
    // An edit's values: the columns set in it, in the order first set (a
    // few), with their values; the others are read from the row's cells.
    std::vector<std::pair<int, QVariant>> edits_;
    bool active_ = false;
    bool cached_ = false;
    State state_ = State::Inactive;
    int cur_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    quint64 nextSeq_ = 1;
    int disabled_ = 0;
    BeforePostHook beforePost_;
    QList<MemTableObserver *> observers_;
};

// The positions of a fixed list of field names in a table (-1 for a name it
// lacks), looked up again only when the table's fields change: for code
// that reads or writes the same fields row after row. One user at a time.
class FieldPositions {
public:
    explicit FieldPositions(std::vector<QStringView> names) : names_(std::move(names)), cols_(names_.size(), -1) {}
    // Positions in `t`, in the order of the names (names must outlive this).
    const std::vector<int> &in(const MemTable &t);

private:
    // The same names in the same order as the fields the positions were
    // found in: a table loaded again with the same columns keeps them.
    bool sameFieldsAsFound(const QList<MemField> &fields) const;

    std::vector<QStringView> names_;
    std::vector<int> cols_;
    quint64 layout_ = 0;
    bool resolved_ = false;
    QList<MemField> found_; // the fields cols_ were found in (shared, not copied)
};
