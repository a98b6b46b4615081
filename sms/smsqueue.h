#pragma once
#include "core/auth/operator.h"
#include "core/db/memtable.h"

#include <QString>

#include <optional>

class SqlConnection;

// The SMS queue sm_sms and the booking of what the gateway did with a
// message.
//
// States (billstate): 0 queued, 1 sent, 2 given up (final once sendtimes
// is 4), 3 received. Origin kinds (referbilltype) with the key they keep in
// referbillid: 1 receipt saved, 2 receipt printed, 3 receipt chosen in the
// receipt query (saleid), 4 free text (its own smsid), 5 charge reminder
// (housechargeitemid), 6 contract, 7 birthday, 8 owner reminder (houseid).

// Refusals by the gateway after this many attempts make a message final.
inline constexpr int kSmsMaxAttempts = 4;

// A message to queue.
struct NewSms {
    QString createDate; // "yyyy-mm-dd hh:mm:ss", one for all rows of a queueing
    QString content;
    QString mobile;     // normalised
    QString linkman;
    QString billCode;   // code of the origin
    int kind = 0;       // origin kind (referbilltype)
    qint64 referId = 0; // key of the origin; kind 4 keeps the row's own smsid
};

// Inserts one queued row (billstate, sendtimes and billtype 0) under the
// next key of sm_sms, on the caller's connection inside its transaction, in
// the operator's name; returns its smsid. Throws SqlError.
qint64 InsertQueuedSms(SqlConnection &conn, const NewSms &sms, const OperatorSnapshot &op);

// The automatic notice of a receipt, on the caller's connection inside its
// transaction (the save or the print), in the name of that operator. Queues
// nothing unless SMS is on with account and password (a stored password
// that cannot be unsealed now counts: the notice is queued as always and
// waits, since the sender sends nothing until the password can be read,
// and goes out once the right secret.key is back or a new password is
// typed in 短信参数设置), the receipt's phone is
// a mobile number, its dj_smsqty is 0 and the default template fills to a
// non-empty text; the origin kind is the send type (1 after a save, 2 after
// a print). Throws (SqlError) when its read, key or insert fails, which
// fails the caller.
void QueueReceiptSms(SqlConnection &conn, qint64 saleId, const QString &billCode, const OperatorSnapshot &op);

// Books an accepted message (result 1): in one transaction the row becomes
// sent (senddate now, billstate 1, sendtimes + 1) and its origin is counted
// (CountSentSms). Result -1 books nothing. Returns false when the booking
// failed (logged as S_10001, nothing kept): the caller must book it again
// before the queue is read, or the message would go out twice. A row that
// no longer exists is booked (nothing to do).
bool SetSmsSendResult(qint64 smsId, int result, const OperatorSnapshot &op);

// Counts a sent message on its origin, on the booking's connection: the
// counter and date of the receipt, charge item or house, and an xt_log row
// naming the operator. Runs under a savepoint: when it fails (logged as
// S_10000) counter and log row are undone together and the sent mark stays.
// Kinds outside 1-8 count nothing.
void CountSentSms(SqlConnection &conn, int kind, qint64 key, const QString &billCode, const OperatorSnapshot &op);

// The log text and log flag of a sent message of origin kind 1-8; empty
// text and 0 for others.
struct SmsLogEntry {
    QString text;
    int flag = 0;
};
SmsLogEntry SmsLogEntryOf(int kind);

// The gateway refused the message itself (see IsMessageRefusalCode): its
// attempt is counted; the fourth makes it final (billstate 2). Failures are
// logged (S_10001) and change nothing.
void CountSmsRefusal(qint64 smsId);

// A message that cannot be sent (empty text, no valid mobile number) is
// made final without a request: billstate 2, sendtimes 4.
void GiveUpSms(qint64 smsId);

// Result codes that concern the message rather than the account.
bool IsMessageRefusalCode(const QString &code);

// One queued message as the sender takes it.
struct QueuedSms {
    qint64 smsId = -1;
    QString content;
    QString mobile;
};

// The next queued message (billstate 0, sendtimes below 4) after
// `afterSmsId` by smsid, wrapping round to the oldest; read into `table`
// (the sender's own). Nothing when the queue is empty or the read failed
// (logged as A_10000).
std::optional<QueuedSms> ReadNextQueuedSms(qint64 afterSmsId, MemTable &table);
