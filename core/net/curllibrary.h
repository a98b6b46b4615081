#pragma once
#include <QString>

#include <curl/curl.h>

// The libcurl functions the program calls. The program does not link
// libcurl: the library (with its TLS, Kerberos, LDAP, SSH and compression
// libraries) is loaded when the network is first used, so that a start that
// never sends anything does not map them.
struct CurlApi {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL *(*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL *curl, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL *curl) = nullptr;
    CURLcode (*easy_getinfo)(CURL *curl, CURLINFO info, ...) = nullptr;
    void (*easy_cleanup)(CURL *curl) = nullptr;
    const char *(*easy_strerror)(CURLcode code) = nullptr;
    curl_slist *(*slist_append)(curl_slist *list, const char *text) = nullptr;
    void (*slist_free_all)(curl_slist *list) = nullptr;
};

// One loaded libcurl: the library opened by file name, every function of
// CurlApi resolved and curl_global_init run once. The library stays loaded
// for the life of the process.
class CurlLibrary
{
public:
    explicit CurlLibrary(const char *fileName);
    CurlLibrary(const CurlLibrary &) = delete;
    CurlLibrary &operator=(const CurlLibrary &) = delete;

    bool loaded() const { return error_.isEmpty(); }
    // Why the library cannot be used ("无法加载网络库 libcurl.so.4：…"), or empty.
    const QString &error() const { return error_; }
    const CurlApi &api() const { return api_; }

    // The program's libcurl ("libcurl.so.4"), loaded on the first call from
    // whichever thread makes it; later calls return the same one.
    static const CurlLibrary &Program();

private:
    CurlApi api_;
    QString error_;
};
