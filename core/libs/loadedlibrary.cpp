/*
 * Opens a shared library with dlopen and looks its functions up, keeping only the first reason it
 * became unusable.
 */
#include "core/libs/loadedlibrary.h"

#include <dlfcn.h>

LoadedLibrary::LoadedLibrary(const char *fileName, const char *kind)
    : fileName_(QString::fromUtf8(fileName)), kind_(QString::fromUtf8(kind))
{
    // RTLD_NOW resolves the library's own references at once, so a missing dependency fails here
    // and not at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        fail(why ? QString::fromLocal8Bit(why) : QStringLiteral("未知错误"));
    }
}

void LoadedLibrary::fail(const QString &why)
{
    // Only the first reason is kept; later failures leave it unchanged.
    if (error_.isEmpty())
        error_ = QStringLiteral("无法加载%1 %2：%3").arg(kind_, fileName_, why);
}

void *LoadedLibrary::symbol(const char *name)
{
    // After any failure, later lookups return null without calling dlsym.
    if (!loaded())
        return nullptr;
    void *found = dlsym(handle_, name);
    if (!found)
        fail(QStringLiteral("缺少函数 %1").arg(QString::fromLatin1(name)));
    return found;
}
