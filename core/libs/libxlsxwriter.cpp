#include "core/libs/libxlsxwriter.h"

const LibraryApi<LibXlsxWriterApi> &LibXlsxWriter()
{
    static const LibraryApi<LibXlsxWriterApi> library("libxlsxwriter.so.4", "表格库"); // initialised once, thread-safe
    return library;
}
