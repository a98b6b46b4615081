#pragma once
#include "core/db/dataaccess.h"

#include <QList>
#include <QString>

// The eight lists of the system dictionary: short lists of names that other
// windows offer for choice. Each is a table with `name`, `namecode`,
// `defaultflag` and `useflag`; receipt remarks and receipt notes share
// aa_remark and are told apart by its `typeflag`.
struct DictionaryKind {
    QString listName;  // the list as the dictionary's tree names it: "物业状态"
    QString table;     // "aa_housestatus"
    QString keyField;  // "housestatusid"
    QString itemLabel; // the caption word of an entry: "状态" (editor caption, name label, messages)
    int typeFlag = -1; // aa_remark: 0 receipt remarks, 1 receipt notes; -1 none

    // The rows of this list in its table: "typeflag=?" with the flag, or none.
    SqlCondition condition() const;
    // The longest name and mnemonic code: 255 for phrases, remarks and notes,
    // else 50.
    int textLength() const;
};

// The eight kinds in the tree's order: 物业状态, 阶梯名称, 收费公式, 收款方式,
// 收费区间, 收据备注, 收据说明, 常用短信.
const QList<DictionaryKind> &DictionaryKinds();
// The kind of a list name ("收据说明"); nullptr for another text.
const DictionaryKind *DictionaryKindNamed(const QString &listName);
// The kind of a table whose rows are one list (not aa_remark); nullptr else.
const DictionaryKind *DictionaryKindOfTable(const QString &table);

// The table of charge formulas: its names are formula texts, entered only
// through the formula editor.
inline const QString kFormulaTable = QStringLiteral("aa_calcformula");
