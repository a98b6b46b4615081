#pragma once
#include "core/net/http.h"

#include <QString>

// Where the SMS gateway is reached. Type 0 is the one gateway the program
// knows: its base address (scheme and host, from the settings) followed by
// the send or balance path and the query text. For any other type the
// query text is the whole address (the sender composes it); a text that is
// not an http or https address is refused.
struct SmsGatewaySettings
{
    int webType = 0;   // config.ini [Other] SM_WebType
    QString baseUrl;   // config.ini [Other] SM_GatewayUrl, e.g. "http://gateway.example"; no trailing "/"
    HttpLimits limits = {}; // of one request: 3 s to connect, 10 s without data
};

// Query texts of the gateway, every value encoded with UrlEncodeAnsi.
QString SmsBalanceQuery(const QString &account, const QString &password);
QString SmsSendQuery(const QString &account, const QString &password, const QString &mobile,
                     const QString &message);

// The address of a send (send = true) or balance request for a query text:
// for type 0 the base address, the path and the query (empty without a base
// address); for any other type the query text itself.
QString SmsGatewayAddress(const SmsGatewaySettings &gateway, bool send, const QString &query);

// Posts the request and returns the gateway's reply ("&"-separated key=value
// pairs), or the empty text when the request failed or the address is not an
// http or https one (logged as W_10000; the query, which carries the
// password, is never logged). `httpStatus` (when given) receives the HTTP
// status of the answer, 0 when none came.
QString SmsGatewayPost(const SmsGatewaySettings &gateway, bool send, const QString &query,
                       int *httpStatus = nullptr);

// The text of a gateway result code (exact match), "未知" for any other.
QString SmsGatewayErrorText(const QString &code);
