#pragma once
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

// The change set: the save of a master record with its detail rows, carried
// out by SaveChangeSet (savechangeset.h) in one transaction. It carries table
// names, column names and typed values (null, numbers, texts; dates as
// "yyyy-mm-dd", date-times as "yyyy-mm-dd hh:mm:ss"), never SQL text; the
// engine checks every name against the schema and binds every value.
//
// Editors build a ChangeSet and hand it to the engine; the JSON form below
// (ChangeSet::toJson, ReadChangeSet) is the senders' protocol and the shape
// the change set is logged and tested in. Nobody writes its keys by hand.
//
// JSON keys of the master (flags are texts or numbers):
//   modalflag    kind: "0" master data, "1" bill or settings
//   billflag     "0" receipt, "100" settings, "201" staff, "203" house, …
//   updateflag   master write: "1" insert, "2" update, "0" details only
//   m_tbname     master table ("" for the settings)
//   m_fldname    array of the master's column names (without code and key)
//   m_content    array of their values, in the same order
//   m_pkname     master key column, also the link column of detail rows
//   m_pkid       master key (0 for a new record)
//   m_billcodde  the code typed by the operator (the key keeps its doubled "d")
//   m_billcodeauto  "1": m_billcodde is the program's proposal, not typed by
//                the operator (absent or "0": as typed); see ChangeSet::codeProposed
//   m_billid     numbering scheme (xt_billconfig)
//   d_tbcnt      number of detail tables
//   m_checkfld   duplicate check of master data: object {column: value}
// Per detail table i (numbers n run on across the tables):
//   detailtbname<i>  the table
//   insertcnt<i>, insertdata<n> = [[columns], [values], key column]
//   editcnt<i>,   editdata<n>   = [[columns], [values], key column, key]
//   delcnt<i>,    deldata<n>    = [key column, key]

// What a change set's master is (modalflag).
enum class ChangeSetKind : int {
    MasterData = 0, // code column tablecode, duplicate check
    Bill = 1,       // bills and settings: code column billcode, operation log
};

// What happens to the master row (updateflag); any other value leaves it alone.
enum class MasterWrite : int {
    None = 0,   // details only
    Insert = 1, // a new row: the engine gives its key and, when empty, its code
    Update = 2, // the row of the key
};

// The billflag values the engine knows (also the log flag of bills).
namespace BillFlag {
inline constexpr int Receipt = 0;
inline constexpr int Settings = 100;
inline constexpr int Product = 200;
inline constexpr int Staff = 201;
inline constexpr int Room = 202;
inline constexpr int House = 203;
} // namespace BillFlag

// A detail row to insert. The key column gets the table's next key; a
// table that has the master's key column gets the master key there.
// Values are as ChangeSetValue gives them.
struct InsertedRow {
    QStringList columns;
    QList<QVariant> values;
    QString keyColumn;
    QJsonArray toJson() const; // [[columns], [values], key column]
};

// A detail row to update: the columns set to the values where keyColumn = key.
struct EditedRow {
    QStringList columns;
    QList<QVariant> values;
    QString keyColumn;
    QJsonValue key;
    QJsonArray toJson() const; // [[columns], [values], key column, key]
};

// A detail row to delete.
struct DeletedRow {
    QString keyColumn;
    QJsonValue key;
    QJsonArray toJson() const; // [key column, key]
};

// The changes of one detail table, as the builder reads them from the
// table's change log: per table its deletes run first, then its inserts,
// then its updates.
struct DetailChanges {
    QString table;
    QList<InsertedRow> inserts{};
    QList<EditedRow> edits{};
    QList<DeletedRow> deletes{};
};

struct ChangeSet {
    ChangeSetKind kind = ChangeSetKind::Bill;
    int billFlag = BillFlag::Receipt;
    MasterWrite write = MasterWrite::None;
    QString table;            // the master table
    QStringList columns;      // master columns written (never the code or key column of an insert)
    QList<QVariant> values;   // their values, in the same order (AddJsonPair adds both)
    QString keyColumn;        // master key column, also the link column of detail rows
    qint64 key = 0;           // the master row's key (0 for a new one)
    QString code;             // the code the operator typed; "" numbers a new row by `scheme`
    int scheme = 0;           // numbering scheme (xt_billconfig.billconfigid)
    // `code` is the next number the program proposed when the entry was
    // opened (m_billcodeauto "1"), not a typed one: when a new row is
    // inserted and that code is stored already (saved meanwhile by an
    // import or another instance), the engine numbers the row by `scheme`
    // instead, inside its transaction, and answers the number it used.
    bool codeProposed = false;
    // Master data: the row is refused as a duplicate when another row has
    // these values (an update never counts its own row); empty: no check.
    QList<QPair<QString, QJsonValue>> duplicateCheck;
    QList<DetailChanges> details;
    // Work of the saving subsystem that belongs to the same transaction,
    // run on the engine's connection after the detail rows are written (and
    // before the receipt hand-offs); `key` is the master key. A throw fails
    // the whole save. Not carried by the JSON form.
    std::function<void(SqlConnection &conn, qint64 key)> afterDetails{};

    // "billcode" for bills, "tablecode" for master data.
    QString codeColumn() const;
    QJsonObject toJson() const;
};

// A change set in JSON form that does not fit its shape.
class ChangeSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the JSON form, checking the type of every key it reads: flags and
// numbers must be integers or texts of integers, names texts, m_fldname an
// array of texts, m_content an array of values, m_checkfld an object of
// values (absent or null: no check), every detail row an array of its
// shape. A row entry that is absent is skipped (its number is spent).
// Throws ChangeSetError naming the first key that does not fit.
ChangeSet ReadChangeSet(const QJsonObject &json);

// A value of a memory-table column as the change set carries it: an
// invalid QVariant for null, a qint64 for integers and yes/no (1 or 0), a
// double for numbers, a QString for texts and dates ("yyyy-mm-dd",
// "yyyy-mm-dd hh:mm:ss"). Typed values go to the engine as they are; only
// the JSON form (ChangeSetJson) turns them into JSON values.
QVariant ChangeSetValue(FieldKind kind, const QVariant &value);
// A value from an editor: null/invalid → null, bool → 1/0, numbers, QDate →
// "yyyy-mm-dd", QDateTime → "yyyy-mm-dd hh:mm:ss", anything else its text.
QVariant ChangeSetValue(const QVariant &value);
// A change set value in the JSON form (null, number or text).
QJsonValue ChangeSetJson(const QVariant &value);
// A number as the change set carries it and binds it: a whole number that a
// 64-bit integer holds as a qint64 (stored as an integer), any other as a
// double; the same for a typed value and for one of the JSON form.
QVariant ChangeSetNumber(double value);
// A scalar of the JSON form as the change set carries it: null, yes/no as
// 1 or 0, a number by ChangeSetNumber, a text; anything else is null.
QVariant ChangeSetValueOfJson(const QJsonValue &value);

// True when an edited value differs from the value loaded: numbers (and
// yes/no) by value, anything else by its text, so that null and "" are alike.
bool EditedValueDiffers(const QVariant &value, const QVariant &loaded);

// Adds a master column and its value (as ChangeSetValue gives it).
void AddJsonPair(ChangeSet &changeSet, const QString &column, const QVariant &value);

// Values that stand in for some cells of a table's rows at its save, as
// though the cells held them: a rule that settles a few values of many rows
// just before the save gives them here and leaves the table as it is (its
// cells, shared with a copy, are not copied for them). Only rows the table's
// log holds as inserted or modified carry them; an inserted row leaves out
// a null one, as it leaves out a null cell.
class ValuesInPlace {
public:
    ValuesInPlace(std::vector<int> columns, int rows)
        : columns_(std::move(columns)), values_(columns_.size() * size_t(std::max(rows, 0))),
          set_(size_t(std::max(rows, 0)), 0)
    {
    }
    const std::vector<int> &columns() const { return columns_; }
    // Row `row`'s values of columns(), in their order.
    void set(int row, std::vector<QVariant> values)
    {
        for (size_t i = 0; i < columns_.size() && i < values.size(); ++i)
            values_[size_t(row) * columns_.size() + i] = std::move(values[i]);
        set_[size_t(row)] = 1;
    }
    // Row `row`'s values of columns() (none: the row keeps its cells).
    const QVariant *rowValues(int row) const
    {
        if (row < 0 || size_t(row) >= set_.size() || !set_[size_t(row)])
            return nullptr;
        return &values_[size_t(row) * columns_.size()];
    }

private:
    std::vector<int> columns_;
    std::vector<QVariant> values_;
    std::vector<char> set_;
};

// Reads the pending changes of a detail table (cached updates; the log is
// not merged). The first column is the key and is never written, nor are
// columns whose name contains "by_" or blob columns. An inserted row leaves
// out its null columns (the table's defaults apply); a modified row writes
// every column, a cleared one as null. Dates go as "yyyy-mm-dd", date-times
// as "yyyy-mm-dd hh:mm:ss", yes/no as 1 or 0. The result names no table.
// `leftOutOfEdits` names columns that a modified row never writes (values
// others keep up to date while the table is open, such as counters); an
// inserted row still writes them. Where `inPlace` gives a value for a cell
// of a changed row, the row carries it as though the cell held it.
DetailChanges CollectDetailChanges(const MemTable &table, const QString &keyColumn,
                                   const QStringList &leftOutOfEdits = {}, const ValuesInPlace *inPlace = nullptr);

// Sets detail table `index` of the change set (the list grows as needed) to
// the table's pending changes under `tableName`.
void AddDetailTableToChangeSet(const MemTable &table, ChangeSet &changeSet, int index, const QString &tableName,
                               const QString &keyColumn, const QStringList &leftOutOfEdits = {},
                               const ValuesInPlace *inPlace = nullptr);

// Kept for the senders' save protocol: the running numbers of the JSON form
// come from the change set itself, so nothing is shared between threads.
// Does nothing.
void ClearChangeLists();

// "" when every row has a value in the column (or there is no such column),
// else caption + "：第(" + n + ")行为空，请删除！" for the first empty row (n from 1).
QString CheckEmptyDetailRows(const QString &caption, const MemTable &table, const QString &column);

// Makes every column of the table editable (false) or read-only (true).
void SetFieldsReadOnly(MemTable &table, bool readOnly);
