#pragma once
#include "core/auth/operator.h"
#include "sms/smsqueue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Messages written by hand (the compose window) and in batches from the
// rows of other windows (the batch window), and their queueing.

// --- queueing ------------------------------------------------------------------

inline const QString kSmsQueuedText = QStringLiteral("加入发送队列成功！");
inline const QString kSmsQueueFailedText = QStringLiteral("加入发送队列失败！");

// Queues the messages in one BEGIN IMMEDIATE transaction on a connection of
// its own (all or none), each under the next key of sm_sms, in the
// operator's name; every createDate should be the same. "" on success; on a
// failure kSmsQueueFailedText, the error written to the error log with
// `logCode` and nothing kept.
QString QueueSmsMessages(const QList<NewSms> &messages, const OperatorSnapshot &op, const QString &logCode);

// --- compose ---------------------------------------------------------------------

struct SmsRecipient {
    QString mobile;  // normalised
    QString linkman; // as typed
};

// The recipients of a number list: one per line; the text before the first
// ASCII comma is the number, everything after it the contact. Empty lines
// and numbers NormalizeMobileNumber rejects are skipped; a number given
// twice is kept twice.
QList<SmsRecipient> ParseSmsRecipients(const QString &lines);

// The text of a composed message: trimmed at both ends, every carriage
// return and line feed removed.
QString ComposedSmsText(const QString &text);

// The lines of an imported text file: UTF-16 or UTF-32 (LE or BE) by its
// byte-order mark, UTF-8 (with or without one), else code page 936. A file
// that cannot be read so gives the empty text and, in `problem`, why (for
// "不能导入“<name>”：<why>。…"): a NUL byte without a byte-order mark (no
// plain text; UTF-16 without its mark looks so), or a text that breaks the
// encoding its mark names (cut in the middle of a character).
QString DecodeImportedText(const QByteArray &bytes, QString *problem = nullptr);

// The most a text of phone numbers (导入文本) may hold: 1 MB, some 40,000
// lines of a number and a contact ("13800138000,张三" and a line end are 20
// to 30 bytes). More than any office's register of owners, and more than
// the sender sends in a day and a half (one message every 3 seconds).
inline constexpr qint64 kSmsNumberFileLimit = qint64(1) << 20;

// The limit of a file that begins with `head` (its first bytes): twice as
// many bytes for UTF-16 and four times for UTF-32 (by the byte-order mark),
// the same number of characters.
qint64 SmsNumberFileLimit(const QByteArray &head);

// The longest line such a text may have: a number and a contact after a
// comma fill a few dozen characters. A longer line cannot be one recipient
// (numbers run together on one line, by blanks, commas or nothing, cannot be
// told apart: a blank may stand inside a number, a comma starts the
// contact), and the number box would take seconds to lay it out.
inline constexpr qsizetype kSmsNumberLineLimit = 1000;

// A text of phone numbers read for the compose window.
struct SmsNumberFile {
    QString text;  // its lines, decoded (DecodeImportedText)
    QString error; // empty when read; otherwise the message to show
};

// Reads the text the operator chose for 导入文本: only a regular file
// (ChosenFile: a FIFO or a device is refused at once), and only one of at
// most SmsNumberFileLimit bytes, looked at before it is read (a larger
// one, or one that grows past the limit while it is read, is refused:
// "不能导入“<name>”：号码文本最多 1 MB（约 4 万个号码），…", 2 MB for UTF-16);
// one that cannot be decoded (DecodeImportedText) is refused with why
// ("不能导入“<name>”：它含有空字符…。请在记事本中把它另存为 UTF-8 或 ANSI
// 编码后再导入！"); one with a line
// longer than kSmsNumberLineLimit is refused naming that line
// ("不能导入“<name>”：第 n 行有 … 个字符，…每行写一个手机号码…").
SmsNumberFile ReadSmsNumberFile(const QString &path);

// --- batch -------------------------------------------------------------------------

// A row of the opener's list: its key (by the kind's key field) and phone.
struct SmsSourceRow {
    qint64 key = 0;
    QString phone;
};

// The key field and the phone column of the opener's rows of a source kind
// (3 saleid/phone, 5 housechargeitemid/by_phone, 6-8 houseid/phone); false
// for other kinds.
bool SmsSourceColumns(int kind, QString *keyField, QString *phoneField);

// The template index of a source kind: 3 the default template of the
// settings, 5 index 3, 6 index 4, 7 index 5, 8 index 2; -1 otherwise.
int SmsSourceTemplate(int kind);

// One message of the batch list.
struct BatchSms {
    int position = 0;   // of its source row among the selected ones, from 0
    qint64 sendQty = 0; // messages of this kind its origin had
    QString sendDate;
    QString houseNo;
    QString houseName;
    QString linkman;
    QString phone;      // normalised
    QString content;
    QString billCode;   // origin code, queued as billcode
    qint64 referId = 0; // origin key
};

// The messages of the selected source rows (in view order): from the last
// to the first, a key equal to the one before skipped, a phone that is no
// mobile number or a template that fills to nothing left out; the rest
// filled from the kind's template with the columns of its origin row.
// Kinds outside 3 and 5-8 give none. Reads on connections of its own.
QList<BatchSms> BuildBatchSms(int kind, const QList<SmsSourceRow> &rows);

// The failure lines of a list about to be queued: for each row (from 1)
// whose phone NormalizeMobileNumber rejects "序号" n "：手机号码不正确！", whose
// text is empty "序号" n "：短信内容不能为空！". Empty: all can go.
QString CheckBatchSms(const QList<BatchSms> &messages);
