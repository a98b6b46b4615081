#pragma once
#include "core/libs/loadedlibrary.h"

#include <zip.h>

// The libzip functions the program calls: backups are zip archives and .xlsx
// workbooks are read from theirs.
#define PROPFEE_LIBZIP_FUNCTIONS(X) \
    X(zip_close) \
    X(zip_discard) \
    X(zip_error_fini) \
    X(zip_error_init_with_code) \
    X(zip_error_strerror) \
    X(zip_fclose) \
    X(zip_file_add) \
    X(zip_file_get_error) \
    X(zip_file_get_external_attributes) \
    X(zip_file_strerror) \
    X(zip_fopen_index) \
    X(zip_fread) \
    X(zip_get_archive_comment) \
    X(zip_get_error) \
    X(zip_get_num_entries) \
    X(zip_name_locate) \
    X(zip_open) \
    X(zip_set_archive_comment) \
    X(zip_set_file_compression) \
    X(zip_source_file) \
    X(zip_source_error) \
    X(zip_source_free) \
    X(zip_source_keep) \
    X(zip_stat_index) \
    X(zip_stat_init) \
    X(zip_strerror)

PROPFEE_LIBRARY_TABLE(LibZipApi, PROPFEE_LIBZIP_FUNCTIONS);

// The program's libzip ("libzip.so.4"), loaded on the first call from whichever
// thread makes it; later calls return the same one.
const LibraryApi<LibZipApi> &LibZip();
