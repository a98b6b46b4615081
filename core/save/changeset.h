#pragma once
#include "core/db/memtable.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The change set: one JSON object that describes the save of a master record
// with its detail rows, carried out by SaveChangeSet in one transaction. It
// carries table names, column names and typed JSON values (null, numbers,
// texts; dates as "yyyy-mm-dd", date-times as "yyyy-mm-dd hh:mm:ss"),
// never SQL text; the engine checks every name against the schema and binds
// every value.
//
// Master keys (flags may be sent as texts or numbers):
//   modalflag    "0" master data (code column tablecode, duplicate check),
//                "1" bill or settings (code column billcode, operation log)
//   billflag     "0" receipt, "100" settings, "201" staff, "203" house, …
//   updateflag   "1" insert the master row, "2" update it, "0" details only
//   m_tbname     master table ("" for the settings)
//   m_fldname    array of the master's column names (without code and key)
//   m_content    array of their values, in the same order
//   m_pkname     master key column, also the link column of detail rows
//   m_pkid       master key (0 for a new record)
//   m_billcodde  the code typed by the operator; "" numbers a new row by
//                scheme m_billid (the key keeps its doubled "d")
//   m_billid     numbering scheme (xt_billconfig)
//   d_tbcnt      number of detail tables
//   m_checkfld   duplicate check of master data: object {column: value}
//                (empty: no check); an update never counts its own row
// Per detail table i (numbers n run on across the tables):
//   detailtbname<i>  the table
//   insertcnt<i>, insertdata<n> = [[columns], [values], key column]
//   editcnt<i>,   editdata<n>   = [[columns], [values], key column, key]
//   delcnt<i>,    deldata<n>    = [key column, key]
// Reply: msg ("" on success), m_pkid (number), m_billcode.

// The changes of one detail table, as the builder reads them from the
// table's change log.
struct DetailChanges {
    QList<QJsonArray> inserts;
    QList<QJsonArray> edits;
    QList<QJsonArray> deletes;
};

// Adds key: value as a JSON string.
void AddJsonPair(QJsonObject &changeSet, const QString &key, const QString &value);

// Reads the pending changes of a detail table (cached updates; the log is
// not merged). The first column is the key and is never written, nor are
// columns whose name contains "by_" or blob columns. An inserted row leaves
// out its null columns (the table's defaults apply); a modified row writes
// every column, a cleared one as null. Dates go as "yyyy-mm-dd", date-times
// as "yyyy-mm-dd hh:mm:ss", yes/no as 1 or 0.
DetailChanges CollectDetailChanges(const MemTable &table, const QString &keyColumn);

// Adds table i of the change set: detailtbname<i>, insertcnt<i> with its
// insertdata<n>, editcnt<i> with its editdata<n>, delcnt<i> with its
// deldata<n>; n continues after the rows of the tables added before.
void AddDetailTableToChangeSet(const MemTable &table, QJsonObject &changeSet, int index, const QString &tableName,
                               const QString &keyColumn);

// Kept for the senders' save protocol: the running numbers come from the
// change set itself, so a new change set always starts at 0 and nothing is
// shared between threads. Does nothing.
void ClearChangeLists();

// "" when every row has a value in the column (or there is no such column),
// else caption + "：第(" + n + ")行为空，请删除！" for the first empty row (n from 1).
QString CheckEmptyDetailRows(const QString &caption, const MemTable &table, const QString &column);

// Makes every column of the table editable (false) or read-only (true).
void SetFieldsReadOnly(MemTable &table, bool readOnly);

// A value of a memory-table column as the change set carries it.
QJsonValue ChangeSetValue(FieldKind kind, const QVariant &value);
// A value from an editor: null/invalid → null, bool → 1/0, numbers, QDate →
// "yyyy-mm-dd", QDateTime → "yyyy-mm-dd hh:mm:ss", anything else its text.
QJsonValue ChangeSetValue(const QVariant &value);
