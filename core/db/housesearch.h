#pragma once
#include "core/db/dataaccess.h"

#include <QStringList>

// Searches of houses by text. aa_house_fts indexes the searched columns of
// aa_house (门牌号, 业主姓名, 助记码, 联系人, 联系电话, 微信, 身份证号, 备注)
// by trigrams (external content, kept by triggers), so a text of three or
// more characters is found through the index instead of a scan of every
// house; the rows found are exactly those of the LIKE search.

// The columns the index holds (unqualified).
const QStringList &HouseSearchIndexColumns();

// The text anywhere in any of `columns` (qualified by the house alias, such
// as "a.name"): for a text of three to 256 characters without % or _ whose
// columns are all in the index, "<key> in (select rowid from aa_house_fts where c like ?
// union …)" with '%' + text + '%' bound per column; otherwise LikeAnyOf.
// As with LikeAnyOf, a quote matches itself and a typed % or _ keeps its
// wildcard meaning; the text is not trimmed.
SqlCondition HouseSearchCondition(const QStringList &columns, const QString &text,
                                  const QString &keyColumn = QStringLiteral("a.houseid"));
