/*
 * Provides the process's one libzip function table, opened on first call.
 */
#include "core/libs/libzip.h"

const LibraryApi<LibZipApi> &LibZip()
{
    static const LibraryApi<LibZipApi> library("libzip.so.4", "压缩库"); // initialised once, thread-safe
    return library;
}
