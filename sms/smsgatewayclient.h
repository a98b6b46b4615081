#pragma once
#include "core/net/http.h"

#include <QString>

// The SMS gateway client: one request (a send or a balance query), the
// verdict on its reply, and what the verdict changes: the queue row, the
// sender state and the status texts of the main window's SMS panel.

enum class SmsReplyKind {
    Accepted, // sent, or the balance was read
    Refused,  // the gateway answered with a result code
    Failed,   // no usable answer (no connection, an HTTP error, garbage)
};

struct SmsReplyVerdict {
    SmsReplyKind kind = SmsReplyKind::Failed;
    QString code;    // result code of a refusal
    QString balance; // remaining messages of an accepted balance query
    QString status;  // the status text: "发送中", the code's text, "异常", "未知"
};

// A send reply is accepted only with an HTTP 2xx status and a first part
// "num=" followed by a number of 1 or more; "num=0" is a refusal with the
// code after the first six characters of the fifth part ("未知" without
// one); anything else fails ("异常").
SmsReplyVerdict ReadSendReply(int httpStatus, const QString &body);

// A balance reply is accepted only with an HTTP 2xx status and a first part
// "id=" followed by an integer of 0 or more (whatever follows); a negative
// one is a refusal with the code after the first six characters of the
// third part ("未知" without one); a 2xx reply without such a number is the
// refusal "未知"; no reply or another status fails ("异常").
SmsReplyVerdict ReadBalanceReply(int httpStatus, const QString &body);

// What a request did to the queue.
struct SmsRequestResult {
    SmsReplyVerdict verdict;
    bool messageRefused = false; // a refusal of the message itself: attempt counted, sender stays ready
    bool booked = true;          // false: an accepted send whose booking failed
};

// One gateway request with the current settings: mode 0 a balance query,
// mode 1 sends `content` to `mobile` for queue row `smsId`. Books the
// verdict (SetSmsSendResult, CountSmsRefusal), then, unless the sender has
// been switched off meanwhile (state 0 wins), sets the sender state (1 on
// acceptance and on a refusal of the message, else 3) and the status texts
// through ReplaceSmsStatus.
SmsRequestResult SmsGatewayRequest(int mode, const QString &mobile, const QString &content, qint64 smsId,
                                   const HttpLimits &limits = {});

// The balance query of the main window (余额查询 and applying the settings):
// true when the gateway accepted it. `stop` ends the request at once.
bool QuerySmsBalance(Interruption *stop = nullptr);
