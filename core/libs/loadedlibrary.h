#pragma once
#include <QString>

// A shared library that the program does not link but opens by file name when
// a feature first needs it, so that a start which never uses the feature does
// not map it, nor the libraries that it pulls in (libzip and libxlsxwriter
// bring OpenSSL's libcrypto, whose loading alone took 4 ms of a 84 ms start).
class LoadedLibrary
{
public:
    // `kind` names the library to the operator ("压缩库", "网络库", …).
    LoadedLibrary(const char *fileName, const char *kind);
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    bool loaded() const { return error_.isEmpty(); }
    // Why the library cannot be used ("无法加载压缩库 libzip.so.4：…"), or empty.
    const QString &error() const { return error_; }

    // Looks `name` up into `function`. A missing function makes the library
    // unusable: resolving stops there and error() names the function.
    template <typename F>
    void resolve(const char *name, F &function)
    {
        function = reinterpret_cast<F>(symbol(name));
    }
    // Marks the library unusable for `why`, when it was usable until then.
    void fail(const QString &why);

private:
    void *symbol(const char *name);

    void *handle_ = nullptr; // stays open for the life of the process
    QString fileName_;
    QString kind_;
    QString error_;
};

// One table of a library's functions, as pointers named like the functions
// and filled by name, from the list of their names:
//   #define MY_FUNCTIONS(X) X(zip_open) X(zip_close)
//   PROPFEE_LIBRARY_TABLE(MyApi, MY_FUNCTIONS);
// kSize is the number of functions, resolvedCount() the number of those
// found (all or none in a LibraryApi).
#define PROPFEE_LIBRARY_TABLE(Table, FUNCTIONS)                                                                        \
    struct Table {                                                                                                     \
        FUNCTIONS(PROPFEE_LIBRARY_POINTER)                                                                             \
        static constexpr int kSize = 0 FUNCTIONS(PROPFEE_LIBRARY_ONE);                                                 \
        void resolve(LoadedLibrary &library) { FUNCTIONS(PROPFEE_LIBRARY_RESOLVE) }                                    \
        int resolvedCount() const { return 0 FUNCTIONS(PROPFEE_LIBRARY_SET); }                                         \
    }
#define PROPFEE_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define PROPFEE_LIBRARY_ONE(name) +1
#define PROPFEE_LIBRARY_RESOLVE(name) library.resolve(#name, this->name);
#define PROPFEE_LIBRARY_SET(name) +(name != nullptr ? 1 : 0)

// A library with its table `Api` of functions: all of them resolved, or all
// null when the library cannot be used.
template <typename Api>
class LibraryApi
{
public:
    LibraryApi(const char *fileName, const char *kind) : library_(fileName, kind)
    {
        api_.resolve(library_);
        if (!library_.loaded())
            api_ = {};
    }
    LibraryApi(const LibraryApi &) = delete;
    LibraryApi &operator=(const LibraryApi &) = delete;

    bool loaded() const { return library_.loaded(); }
    const QString &error() const { return library_.error(); }
    const Api &api() const { return api_; }
    // The library's start-up call failed: it cannot be used after all.
    void fail(const QString &why)
    {
        library_.fail(why);
        api_ = {};
    }

private:
    LoadedLibrary library_;
    Api api_;
};
