/*
 * Loads libcurl by file name at run time and resolves each function into the CurlApi table. When
 * every function resolves, curl_global_init runs once. Any failure is kept as the error and the
 * whole table is cleared, so loaded() is false and no pointer is left half set.
 */
#include "core/net/curllibrary.h"

#include "core/libs/loadedlibrary.h"

CurlLibrary::CurlLibrary(const char *fileName)
{
    LoadedLibrary library(fileName, "网络库");
    library.resolve("curl_global_init", api_.global_init);
    library.resolve("curl_easy_init", api_.easy_init);
    library.resolve("curl_easy_setopt", api_.easy_setopt);
    library.resolve("curl_easy_perform", api_.easy_perform);
    library.resolve("curl_easy_getinfo", api_.easy_getinfo);
    library.resolve("curl_easy_cleanup", api_.easy_cleanup);
    library.resolve("curl_easy_strerror", api_.easy_strerror);
    library.resolve("curl_slist_append", api_.slist_append);
    library.resolve("curl_slist_free_all", api_.slist_free_all);
    // Initialisation runs only when every function resolved; its failure text comes from libcurl's
    // own strerror.
    if (library.loaded()) {
        const CURLcode code = api_.global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            library.fail(QString::fromUtf8(api_.easy_strerror(code)));
    }
    error_ = library.error();
    // Clearing the table means callers never reach a library that failed part way.
    if (!error_.isEmpty())
        api_ = {};
}

const CurlLibrary &CurlLibrary::Program()
{
    static const CurlLibrary library("libcurl.so.4"); // initialised once, thread-safe
    return library;
}
