#pragma once
#include <QString>

// Where the SMS gateway is reached. Type 0 is the one gateway the program
// knows: its base address (scheme and host, from the settings) followed by
// the send or balance path and the query text. For any other type the
// query text is the whole address (the sender composes it); a text that is
// not an http or https address is refused.
struct SmsGatewaySettings
{
    int webType = 0;   // config.ini [Other] SM_WebType
    QString baseUrl;   // e.g. "http://gateway.example"; no trailing "/"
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
// password, is never logged).
QString SmsGatewayPost(const SmsGatewaySettings &gateway, bool send, const QString &query);

// The text of a gateway result code (exact match), "未知" for any other.
QString SmsGatewayErrorText(const QString &code);
