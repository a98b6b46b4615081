#include "core/net/curllibrary.h"

#include <dlfcn.h>

namespace {

template <typename F>
bool Resolve(void *library, const char *name, F &function, QString &missing)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        missing = QString::fromLatin1(name);
    return function != nullptr;
}

} // namespace

CurlLibrary::CurlLibrary(const char *fileName)
{
    const auto fail = [&](const QString &why) {
        error_ = QStringLiteral("无法加载网络库 %1：%2").arg(QString::fromUtf8(fileName), why);
    };
    void *library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        fail(why ? QString::fromLocal8Bit(why) : QStringLiteral("未知错误"));
        return;
    }
    QString missing;
    if (!(Resolve(library, "curl_global_init", api_.global_init, missing)
          && Resolve(library, "curl_easy_init", api_.easy_init, missing)
          && Resolve(library, "curl_easy_setopt", api_.easy_setopt, missing)
          && Resolve(library, "curl_easy_perform", api_.easy_perform, missing)
          && Resolve(library, "curl_easy_getinfo", api_.easy_getinfo, missing)
          && Resolve(library, "curl_easy_cleanup", api_.easy_cleanup, missing)
          && Resolve(library, "curl_easy_strerror", api_.easy_strerror, missing)
          && Resolve(library, "curl_slist_append", api_.slist_append, missing)
          && Resolve(library, "curl_slist_free_all", api_.slist_free_all, missing))) {
        fail(QStringLiteral("缺少函数 %1").arg(missing));
        api_ = {};
        dlclose(library);
        return;
    }
    const CURLcode code = api_.global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        fail(QString::fromUtf8(api_.easy_strerror(code)));
        api_ = {};
        // the library may have started threads or handlers: it stays mapped
    }
}

const CurlLibrary &CurlLibrary::Program()
{
    static const CurlLibrary library("libcurl.so.4"); // initialised once, thread-safe
    return library;
}
