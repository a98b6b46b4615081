// propfee-xlsread: reads one step of an .xls file through freexl and writes the
// answer (core/workbook/xlsanswer.h) to standard output.
//
//   propfee-xlsread names <file>
//   propfee-xlsread cells <file> <sheet index> <largest cell count>
//
// The program's .xls reader starts it for every step: a hostile file can make
// freexl read outside its buffers, and it must only ever take this small
// process down, never the program. Exit status 0 when an answer was written
// (the answer itself carries freexl's status), 2 on a wrong command line, 1
// when standard output could not take the whole answer.
#include "core/workbook/xlsanswer.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <freexl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

QByteArray Status(qint32 rc)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << rc;
    return bytes;
}

// The file's handle, closed again with the object.
class Workbook {
public:
    explicit Workbook(const char *path) : rc_(freexl_open(path, &handle_)) {}
    ~Workbook()
    {
        if (handle_)
            freexl_close(handle_);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    int rc() const { return rc_; }
    const void *handle() const { return handle_; }

private:
    const void *handle_ = nullptr;
    int rc_;
};

QByteArray Names(const char *path)
{
    Workbook book(path);
    if (book.rc() != FREEXL_OK)
        return Status(book.rc());
    unsigned int count = 0;
    if (int rc = freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK)
        return Status(rc);
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (int rc = freexl_get_worksheet_name(book.handle(), static_cast<unsigned short>(i), &name); rc != FREEXL_OK)
            return Status(rc);
        names << QString::fromUtf8(name ? name : "");
    }
    QByteArray bytes = Status(FREEXL_OK);
    QDataStream s(&bytes, QIODevice::Append);
    s << names;
    return bytes;
}

// Writes one non-empty cell; nothing for an empty one.
void PutCell(QDataStream &s, unsigned int row, unsigned short col, const FreeXL_CellValue &value)
{
    const auto head = [&](xlsanswer::CellKind kind) -> QDataStream & {
        return s << qint32(row) << qint32(col) << qint8(kind);
    };
    switch (value.type) {
    case FREEXL_CELL_INT:
        head(xlsanswer::kInt) << qint32(value.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        head(xlsanswer::kDouble) << value.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        if (value.value.text_value && *value.value.text_value)
            head(xlsanswer::kText) << QString::fromUtf8(value.value.text_value);
        break;
    case FREEXL_CELL_DATETIME:
        if (value.value.text_value && *value.value.text_value)
            head(xlsanswer::kDateTime) << QString::fromUtf8(value.value.text_value);
        break;
    default:
        break;
    }
}

QByteArray Cells(const char *path, unsigned short index, qint64 maxCells)
{
    Workbook book(path);
    if (book.rc() != FREEXL_OK)
        return Status(book.rc());
    if (int rc = freexl_select_active_worksheet(book.handle(), index); rc != FREEXL_OK)
        return Status(rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int rc = freexl_worksheet_dimensions(book.handle(), &rows, &columns); rc != FREEXL_OK)
        return Status(rc);
    if (qint64(rows) * columns > maxCells) {
        QByteArray bytes = Status(xlsanswer::kTooLarge);
        QDataStream(&bytes, QIODevice::Append) << quint32(rows) << quint32(columns);
        return bytes;
    }
    QByteArray cells;
    QDataStream s(&cells, QIODevice::WriteOnly);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (int rc = freexl_get_cell_value(book.handle(), r, c, &value); rc != FREEXL_OK)
                return Status(rc);
            PutCell(s, r, c, value);
        }
    }
    return Status(FREEXL_OK) + cells;
}

bool WriteAll(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool ParseNumber(const char *text, qint64 low, qint64 high, qint64 *out)
{
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QByteArray answer;
    if (argc == 3 && std::strcmp(argv[1], "names") == 0) {
        answer = Names(argv[2]);
    } else if (argc == 5 && std::strcmp(argv[1], "cells") == 0) {
        qint64 index = 0, maxCells = 0;
        if (!ParseNumber(argv[3], 0, 65535, &index) || !ParseNumber(argv[4], 0, std::numeric_limits<qint64>::max(), &maxCells))
            ::_exit(2);
        answer = Cells(argv[2], static_cast<unsigned short>(index), maxCells);
    } else {
        ::_exit(2);
    }
    // _exit: the answer is out; nothing else of this process matters.
    ::_exit(WriteAll(answer) ? 0 : 1);
}
