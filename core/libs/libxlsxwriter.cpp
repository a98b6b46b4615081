/*
 * Provides the process's one libxlsxwriter table and turns the result of workbook_close into an
 * operator message.
 */
#include "core/libs/libxlsxwriter.h"

#include "core/util/fileutil.h"

#include <cerrno>

const LibraryApi<LibXlsxWriterApi> &LibXlsxWriter()
{
    static const LibraryApi<LibXlsxWriterApi> library("libxlsxwriter.so.4", "表格库"); // initialised once, thread-safe
    return library;
}

QString CloseWorkbook(lxw_workbook *book)
{
    // Cleared so that a value left by an earlier call is not taken as the reason for this close.
    errno = 0;
    const lxw_error error = LibXlsxWriter().api().workbook_close(book);
    const int system = errno; // the library's own writes leave it
    switch (error) {
    case LXW_NO_ERROR:
        return {};
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        // File errors give the system's reason when the close set errno, and a generic write
        // failure otherwise.
        return system != 0 ? WriteFailureText(system) : QStringLiteral("表格文件写入失败");
    default:
        return QStringLiteral("表格文件写入失败（表格库错误 %1）").arg(int(error));
    }
}
