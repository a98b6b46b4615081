#pragma once
// The rules of 系统设置: the option rows of xt_accountset (typeflag 0) and
// the numbering schemes of xt_billconfig, their row checks, the example
// code of a scheme and the save of both as one change set.

#include "core/auth/operator.h"
#include "core/save/changeset.h"

#include <QDate>
#include <QString>
#include <QStringList>

class MemTable;

// The remark that marks a yes/no option.
inline const QString kYesNoRemark = QStringLiteral("1---是   0---否");
inline const QStringList kCodeTypes{QStringLiteral("年"),     QStringLiteral("年月"),   QStringLiteral("月年"),
                                    QStringLiteral("年月日"), QStringLiteral("月日年"), QStringLiteral("自定义")};
inline const QStringList kStartNumbers{QStringLiteral("01"),       QStringLiteral("001"),     QStringLiteral("0001"),
                                       QStringLiteral("00001"),    QStringLiteral("000001"),  QStringLiteral("0000001"),
                                       QStringLiteral("00000001")};
inline const QStringList kSeparators{QString(), QStringLiteral("-"), QStringLiteral(".")};

// The value of an option as it is kept: a yes/no option holds exactly "0"
// or "1" (anything else becomes "1"); other options keep any text.
QString NormalizedOptionValue(const QString &remark, const QString &value);
// A code type not among kCodeTypes becomes "自定义".
QString NormalizedCodeType(const QString &codetype);
// A start number not among kStartNumbers becomes "0001".
QString NormalizedStartNo(const QString &startno);

// The first code of a scheme on `date`: mark + separator [+ date part +
// separator] + start number, the date components joined by the separator
// when `dateSeparator` is set (the date part as the numbering builds it);
// code type and start number normalised first.
QString BuildBillCodeExample(const QString &mark, const QString &separator, const QString &codetype,
                             bool dateSeparator, const QString &startno, const QDate &date);

// The row checks, run on the row being posted: the option's value; the
// scheme's code type, start number and example (of `today`).
void CheckOptionRow(MemTable &options);
void CheckSchemeRow(MemTable &schemes, const QDate &today = QDate::currentDate());

// The change set of a save: no master row, the changed option rows as
// detail table 0 (xt_accountset by accountsetid) and the changed scheme
// rows as detail table 1 (xt_billconfig by billconfigid), bill flag 100
// (the engine then logs "【修改】系统设置、编号设置" when rows changed).
ChangeSet SystemOptionsChangeSet(const MemTable &options, const MemTable &schemes);

// The option rows (xt_accountset, typeflag 0, by remark and key) and the
// numbering schemes (xt_billconfig, by id) the options window edits. A
// failed read leaves the table closed (logged). Database work: a window
// calls them on a worker.
void LoadSystemOptionRows(MemTable &rows);
void LoadBillSchemeRows(MemTable &rows);
