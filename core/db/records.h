#pragma once
#include "core/db/dataaccess.h"

#include <QStringList>

// Writing single records: insert with a duplicate check, update with an
// existence and a duplicate check, delete with the reference checks of
// houses and charge items. Each opens its own connection (gDbConnDefName),
// writes in one transaction and answers "" on success or the text to show.
// Table and column names come from code and are checked against the schema;
// every value is bound.

// Inserts columns/values plus the key column with the next key of the table.
// With codeFlag > 0 the last column is the code column and its value is the
// next code of numbering scheme `scheme` (values then has one entry fewer);
// no code means "保存失败！". A duplicate found by `duplicate` (an empty
// condition counts every row) answers caption + "重复！". With reloadFlag > 0
// and a new key, `target` is reloaded with that row from reloadFrom.
QString InsertRecord(int reloadFlag, MemTable *target, const QString &table, const QStringList &columns,
                     const QList<QVariant> &values, const SqlCondition &duplicate, const QString &caption,
                     const QString &keyColumn, int codeFlag = 0, int scheme = 0, const QString &reloadFrom = {},
                     const QString &reloadColumns = {});

// Sets columns to values where `update` holds, after checking that
// `existence` finds a row ("保存失败！该资料不存在！") and `duplicate` none
// ("保存失败！该资料已存在！"; for pr_printcfg the style texts). With
// reloadFlag > 0 `target` is reloaded with the rows of `update`.
QString UpdateRecord(int reloadFlag, MemTable *target, const QString &table, const QStringList &columns,
                     const QList<QVariant> &values, const SqlCondition &existence, const SqlCondition &duplicate,
                     const SqlCondition &update, const QString &reloadFrom = {}, const QString &keyColumn = {},
                     const QString &reloadColumns = {});

// Deletes the rows of `condition` (an empty condition deletes every row,
// except for aa_house and aa_chargeitem, which need one). A house that a
// receipt names, or a charge item that a house or a receipt line names, is
// refused with its text; a house takes its charge items with it.
QString DeleteRecords(const QString &table, const SqlCondition &condition);

// The mnemonic code of a name: its pinyin initials ("" for "").
QString MakeNameCode(const QString &text);
