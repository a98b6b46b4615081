// The network library is loaded on first use: a library that cannot be
// loaded, or is no libcurl, gives the message that names it and no
// functions; the program's libcurl loads once with every function.
#include "core/net/curllibrary.h"

#include <gtest/gtest.h>

namespace {

bool AnyFunction(const CurlApi &api)
{
    return api.global_init || api.easy_init || api.easy_setopt || api.easy_perform || api.easy_getinfo
        || api.easy_cleanup || api.easy_strerror || api.slist_append || api.slist_free_all;
}

TEST(CurlLibrary, ALibraryThatCannotBeUsedIsNamedAndGivesNoFunctions)
{
    struct Case {
        const char *fileName;
        const char *reason; // a part of the reason given after the name
    } cases[] = {
        {"libpropfee-no-such-curl.so.4", "libpropfee-no-such-curl.so.4"}, // dlerror names the missing file
        {"libz.so.1", "缺少函数 curl_global_init"}, // a library that is no libcurl
    };
    for (const Case &c : cases) {
        const CurlLibrary library(c.fileName);
        const QString expectedStart = QStringLiteral("无法加载网络库 %1：").arg(QString::fromUtf8(c.fileName));
        EXPECT_FALSE(library.loaded()) << c.fileName;
        EXPECT_TRUE(library.error().startsWith(expectedStart)) << library.error().toStdString();
        EXPECT_TRUE(library.error().mid(expectedStart.size()).contains(QString::fromUtf8(c.reason)))
            << library.error().toStdString();
        EXPECT_FALSE(AnyFunction(library.api())) << c.fileName;
    }
}

TEST(CurlLibrary, TheProgramsLibraryLoadsOnceWithEveryFunction)
{
    const CurlLibrary &library = CurlLibrary::Program();
    ASSERT_TRUE(library.loaded()) << library.error().toStdString();
    EXPECT_EQ(&CurlLibrary::Program(), &library);
    const CurlApi &api = library.api();
    EXPECT_TRUE(api.global_init && api.easy_init && api.easy_setopt && api.easy_perform && api.easy_getinfo
                && api.easy_cleanup && api.easy_strerror && api.slist_append && api.slist_free_all);
    EXPECT_STREQ(api.easy_strerror(CURLE_OK), "No error");
}

} // namespace
