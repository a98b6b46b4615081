#pragma once
#include "core/db/dataaccess.h"
#include "core/db/pagedselect.h"

#include <QDate>
#include <QStringList>

// What the SMS query reads: every column of sm_sms with the state text
// by_billstate ("发送队列中" for a queued row and for a refused one with
// attempts left, "发送成功", "发送失败" after the last attempt, "接收短信";
// empty for any other state), newest first.
PagedSelect SmsQuerySelect();

// The columns a keyword is looked for in: the origin code, the text, the
// number and the recipient.
QStringList SmsKeywordColumns();

// The condition of a word of the period tree on createdate ("今日", "本周",
// …; QuickFilterCondition), behind a bound range of createdate that holds
// the whole period, so that the index on createdate serves it; the empty
// condition for the root "全部" (an empty word).
SqlCondition SmsPeriodCondition(const QString &word, const QDate &today = QDate::currentDate());
