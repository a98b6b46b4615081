#pragma once
#include "core/db/memtable.h"

#include <QString>

class SqlConnection;

// SMS templates and their placeholders.
//
// Six templates live in the SMS settings (SystemSettings::smsTemplets):
// 0 receipt notice, 1 one receipt line (always the template of the lines
// inside "<收费明细>"), 2 owner, 3 charge, 4 contract, 5 birthday reminder.
// A placeholder is a word in angle brackets ("<业主姓名>") that stands for a
// column of the row the message is about, chosen by the origin kind (the
// referbilltype of sm_sms): 1, 2, 3 a receipt (saleid), 5 a charge item of a
// house (housechargeitemid), 6, 7, 8 a house (houseid).

// Template `index` (0 to 5) of the current settings; the empty text for -1
// and any other index.
QString SmsTemplateByKind(int index);

// A template filled from its origin row, and that row.
struct FilledSms {
    QString text;
    MemTable origin; // the origin row (no rows when none was found or for kinds without one)
};

// Fills `tmpl` for origin kind `kind` and key `key`. The placeholders of the
// kind are replaced by their column's value as text (NULL: empty; numbers
// with only the decimals they have; a date, and a date-time at midnight, as
// "yyyy-mm-dd"); every other text in angle brackets stays. Replacement is
// one pass over the template, so a value that holds placeholder text stays
// as it is. For receipts "<收费明细>" becomes the receipt's lines, each filled
// into the line template (settings index 1) and joined with "、"; without
// lines it stays. Kind 4 and kinds outside 1-8 return the template and load
// nothing; no origin row returns it unchanged.
//
// Reads on `conn` when given (inside the caller's transaction, so a receipt
// being saved is seen), else on a connection of its own. A failing read is
// logged (A_10000) and counts as no row.
FilledSms FillSmsTemplate(int kind, qint64 key, const QString &tmpl, SqlConnection *conn = nullptr);

// A cell as a placeholder shows it (exposed for tests).
QString SmsValueText(const QVariant &value, FieldKind kind);

// The phrases in use (aa_phrase, useflag 0), column name, by name: what the
// send window offers. A failed read leaves the table closed (logged).
// Database work: a window calls it on a worker.
void LoadPhrasesInUse(MemTable &phrases);
