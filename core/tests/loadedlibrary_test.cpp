// Libraries loaded on first use: one that cannot be loaded, or lacks a
// function, gives the message that names it and no functions; each of the
// program's loads once with every function of its table.
#include "core/libs/libxlsxwriter.h"
#include "core/libs/libzip.h"
#include "core/net/curllibrary.h"

#include <gtest/gtest.h>

namespace {

bool AnyFunction(const CurlApi &api)
{
    return api.global_init || api.easy_init || api.easy_setopt || api.easy_perform || api.easy_getinfo
        || api.easy_cleanup || api.easy_strerror || api.slist_append || api.slist_free_all;
}

// every pointer of a table is set (all = true) or none is (all = false)
template <typename Api>
bool Every(const Api &api, bool all)
{
    return api.resolvedCount() == (all ? Api::kSize : 0);
}

struct Unusable {
    const char *fileName;
    const char *reason; // a part of the reason given after the name
};
const Unusable kUnusable[] = {
    {"libpropfee-no-such-library.so.4", "libpropfee-no-such-library.so.4"}, // dlerror names the missing file
    {"libz.so.1", "缺少函数 "}, // a library that is not the one asked for
};

QString ExpectedStart(const char *kind, const char *fileName)
{
    return QStringLiteral("无法加载%1 %2：").arg(QString::fromUtf8(kind), QString::fromUtf8(fileName));
}

template <typename Library>
void ExpectUnusable(const Library &library, const char *kind, const Unusable &c)
{
    const QString start = ExpectedStart(kind, c.fileName);
    EXPECT_FALSE(library.loaded()) << c.fileName;
    EXPECT_TRUE(library.error().startsWith(start)) << library.error().toStdString();
    EXPECT_TRUE(library.error().mid(start.size()).contains(QString::fromUtf8(c.reason))) << library.error().toStdString();
}

TEST(LoadedLibrary, ALibraryThatCannotBeUsedIsNamedAndGivesNoFunctions)
{
    for (const Unusable &c : kUnusable) {
        const CurlLibrary curl(c.fileName);
        ExpectUnusable(curl, "网络库", c);
        EXPECT_FALSE(AnyFunction(curl.api())) << c.fileName;

        const LibraryApi<LibZipApi> zip(c.fileName, "压缩库");
        ExpectUnusable(zip, "压缩库", c);
        EXPECT_TRUE(Every(zip.api(), false)) << c.fileName;

        const LibraryApi<LibXlsxWriterApi> xlsx(c.fileName, "表格库");
        ExpectUnusable(xlsx, "表格库", c);
        EXPECT_TRUE(Every(xlsx.api(), false)) << c.fileName;
    }
    // the first missing function is the one named
    const CurlLibrary curl("libz.so.1");
    EXPECT_TRUE(curl.error().endsWith(QStringLiteral("缺少函数 curl_global_init"))) << curl.error().toStdString();
}

TEST(LoadedLibrary, AStartUpCallThatFailsMakesTheLibraryUnusable)
{
    LibraryApi<LibZipApi> zip("libzip.so.4", "压缩库");
    ASSERT_TRUE(zip.loaded()) << zip.error().toStdString();
    zip.fail(QStringLiteral("初始化失败"));
    EXPECT_FALSE(zip.loaded());
    EXPECT_EQ(zip.error(), ExpectedStart("压缩库", "libzip.so.4") + QStringLiteral("初始化失败"));
    EXPECT_TRUE(Every(zip.api(), false));
}

TEST(LoadedLibrary, TheProgramsLibrariesLoadOnceWithEveryFunction)
{
    const CurlLibrary &curl = CurlLibrary::Program();
    ASSERT_TRUE(curl.loaded()) << curl.error().toStdString();
    EXPECT_EQ(&CurlLibrary::Program(), &curl);
    const CurlApi &api = curl.api();
    EXPECT_TRUE(api.global_init && api.easy_init && api.easy_setopt && api.easy_perform && api.easy_getinfo
                && api.easy_cleanup && api.easy_strerror && api.slist_append && api.slist_free_all);
    EXPECT_STREQ(api.easy_strerror(CURLE_OK), "No error");

    ASSERT_TRUE(LibZip().loaded()) << LibZip().error().toStdString();
    EXPECT_EQ(&LibZip(), &LibZip());
    EXPECT_TRUE(Every(LibZip().api(), true));
    zip_error_t error;
    LibZip().api().zip_error_init_with_code(&error, ZIP_ER_NOZIP);
    EXPECT_STREQ(LibZip().api().zip_error_strerror(&error), "Not a zip archive");
    LibZip().api().zip_error_fini(&error);

    ASSERT_TRUE(LibXlsxWriter().loaded()) << LibXlsxWriter().error().toStdString();
    EXPECT_EQ(&LibXlsxWriter(), &LibXlsxWriter());
    EXPECT_TRUE(Every(LibXlsxWriter().api(), true));
    EXPECT_STREQ(LibXlsxWriter().api().lxw_strerror(LXW_NO_ERROR), "No error.");
}

} // namespace
