#pragma once
#include "core/libs/loadedlibrary.h"

#include <xlsxwriter.h>

// The libxlsxwriter functions the program calls to write .xlsx workbooks.
#define PROPFEE_LIBXLSXWRITER_FUNCTIONS(X) \
    X(format_set_align) \
    X(format_set_bg_color) \
    X(format_set_bold) \
    X(format_set_border) \
    X(format_set_border_color) \
    X(format_set_bottom) \
    X(format_set_bottom_color) \
    X(format_set_font_color) \
    X(format_set_font_name) \
    X(format_set_font_size) \
    X(format_set_font_strikeout) \
    X(format_set_italic) \
    X(format_set_left) \
    X(format_set_left_color) \
    X(format_set_num_format) \
    X(format_set_pattern) \
    X(format_set_right) \
    X(format_set_right_color) \
    X(format_set_text_wrap) \
    X(format_set_top) \
    X(format_set_top_color) \
    X(format_set_underline) \
    X(lxw_strerror) \
    X(workbook_add_format) \
    X(workbook_add_worksheet) \
    X(workbook_close) \
    X(workbook_new) \
    X(workbook_new_opt) \
    X(worksheet_freeze_panes) \
    X(worksheet_insert_image_buffer_opt) \
    X(worksheet_merge_range) \
    X(worksheet_set_column) \
    X(worksheet_set_column_pixels) \
    X(worksheet_set_h_pagebreaks) \
    X(worksheet_set_row_pixels) \
    X(worksheet_write_blank) \
    X(worksheet_write_number) \
    X(worksheet_write_string)

PROPFEE_LIBRARY_TABLE(LibXlsxWriterApi, PROPFEE_LIBXLSXWRITER_FUNCTIONS);

// The program's libxlsxwriter ("libxlsxwriter.so.4"), loaded on the first call from whichever
// thread makes it; later calls return the same one.
const LibraryApi<LibXlsxWriterApi> &LibXlsxWriter();

// Closes the workbook, which writes its file, and says how that went: empty
// when written; otherwise why not in the operator's words: for a file the
// library could not create, write or close, the system's reason where it
// left one ("磁盘空间不足"), else what the library's code means. The
// library must be loaded.
QString CloseWorkbook(lxw_workbook *book);
