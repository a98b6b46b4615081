#pragma once
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"

#include <QStringList>

// Writing single records: insert with a duplicate check, update with an
// existence and a duplicate check, delete with the reference checks of
// houses and charge items. Each opens its own connection (gDbConnDefName),
// checks and writes in one BEGIN IMMEDIATE transaction (so no other
// connection writes between the checks and the write) and answers "" on
// success or the text to show.
// Table and column names come from code and are checked against the schema;
// every value is bound.

// Where a written row is read back to: the rows of the new key (insert) or
// of the update's condition, selected from `from` with `columns` in key
// order into the caller's own table (a worker's, never one a view shows;
// the window copies the row into its grid on its own thread). No target:
// nothing is read back.
struct RecordReload {
    MemTable *target = nullptr;
    QString from;
    QString columns;
};

struct InsertRecordRequest {
    QString table;
    QStringList columns;     // with codeScheme: the code column last
    QList<QVariant> values;  // in the order of columns (with codeScheme: one fewer)
    QString keyColumn;       // gets the table's next key
    SqlCondition duplicate{}; // a row it finds makes the new one a duplicate (empty: any row)
    QString caption{};       // the duplicate answer is caption + "重复！"
    int codeScheme = 0;      // > 0: the last column takes the next code of this numbering scheme
    OperatorSnapshot op{};   // with codeScheme: numbers for its department (take CurrentOperator() on the UI thread)
    RecordReload reload{};
};

// Inserts the values plus the key column with the next key of the table,
// after the duplicate check. A scheme that gives no code means "保存失败！".
QString InsertRecord(const InsertRecordRequest &request);
// The same on a connection the caller holds, inside the transaction the
// caller has begun (so that what the caller read before it, such as a
// level code, still holds when the row is written). Answers as the form
// above; on any answer but "" the caller rolls its transaction back. A
// reload reads through the caller's connection.
QString InsertRecord(SqlConnection &conn, const InsertRecordRequest &request);

struct UpdateRecordRequest {
    QString table;
    QStringList columns;
    QList<QVariant> values;  // in the order of columns
    SqlCondition existence;  // must find a row: "保存失败！该资料不存在！"
    SqlCondition duplicate;  // must find none: "保存失败！该资料已存在！"
    SqlCondition where;      // the rows to update
    QString keyColumn{};     // counted and ordered by; "" = the table's first column
    RecordReload reload{};
};

// Sets the columns to the values where `where` holds, after the existence
// and duplicate checks (for pr_printcfg the answers name the style:
// "保存失败！该样式不存在！", "保存失败！样式名称重复！"). An update that changes no
// row (it went away meanwhile) answers as a failed existence check.
QString UpdateRecord(const UpdateRecordRequest &request);

// Deletes the rows of `condition` (an empty condition deletes every row,
// except for aa_house and aa_chargeitem, which need one). A house that a
// receipt names, or a charge item that a house or a receipt line names, is
// refused with its text; a house takes its charge items with it, a staff
// member their rights (xt_authoritydetail), in the same transaction.
QString DeleteRecords(const QString &table, const SqlCondition &condition);

// The mnemonic code of a name: its pinyin initials ("" for "").
QString MakeNameCode(const QString &text);
