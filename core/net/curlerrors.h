#pragma once
#include <QString>

#include <curl/curl.h>

// libcurl's result codes in the operator's words: one text for each code the
// program can meet (a code the table does not hold reads "网络错误（代码 N）").
// The texts say what went wrong and, where the office can do something,
// what; what depends on the request (the server's name, the limit that
// passed) is added by CurlSession::errorText.
QString CurlErrorText(CURLcode code);
