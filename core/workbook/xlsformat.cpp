// The .xls (BIFF8) format through freexl.
//
// freexl is run in a child process of its own for each step (the sheet names
// at open, then each sheet read): hostile files make the library read outside
// its buffers, and a file chosen for the import must never bring the program
// down or hang it. The child hands its result over a pipe; a child that dies,
// hangs past the time limit or answers nonsense makes the file unreadable.
#include "core/util/numbertext.h"
#include "core/workbook/workbookformat.h"

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kChildTimeLimitMs = 60000;

QString FreexlError(int code)
{
    return QStringLiteral("无法读取 xls 文件（错误 %1）").arg(code);
}

QString DamagedFileText() { return QStringLiteral("xls 文件已损坏，无法读取"); }

// Runs `work` in a forked child and returns what it wrote; false with *error
// when the child could not run, died, or exceeded the time limit.
bool RunIsolated(const std::function<QByteArray()> &work, QByteArray *out, QString *error)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("无法读取 xls 文件（%1）").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        *error = QStringLiteral("无法读取 xls 文件（%1）").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        int status = 1;
        try {
            const QByteArray bytes = work();
            qsizetype sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::write(fds[1], bytes.constData() + sent, size_t(bytes.size() - sent));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                sent += n;
            }
            status = sent == bytes.size() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    out->clear();
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    char buffer[65536];
    for (;;) {
        const qint64 left = kChildTimeLimitMs - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out->append(buffer, qsizetype(n));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = DamagedFileText();
        return false;
    }
    return true;
}

// The child's answer: its freexl status, then the payload.
QByteArray Answer(int rc, const std::function<void(QDataStream &)> &payload = {})
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s << qint32(rc);
    if (payload)
        payload(s);
    return bytes;
}

// Opens the file in the child; the handle is closed again with the object.
class Workbook {
public:
    explicit Workbook(const QString &path) : rc_(freexl_open(QFile::encodeName(path).constData(), &handle_)) {}
    ~Workbook()
    {
        if (handle_)
            freexl_close(handle_);
    }
    int rc() const { return rc_; }
    const void *handle() const { return handle_; }

private:
    const void *handle_ = nullptr;
    int rc_;
};

// In the child: the sheet names.
QByteArray ReadNames(const QString &path)
{
    Workbook book(path);
    if (book.rc() != FREEXL_OK)
        return Answer(book.rc());
    unsigned int count = 0;
    if (int rc = freexl_get_info(book.handle(), FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK)
        return Answer(rc);
    QStringList names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (int rc = freexl_get_worksheet_name(book.handle(), static_cast<unsigned short>(i), &name); rc != FREEXL_OK)
            return Answer(rc);
        names << QString::fromUtf8(name ? name : "");
    }
    return Answer(FREEXL_OK, [&](QDataStream &s) { s << names; });
}

constexpr int kTooLarge = -1000; // a status of our own: rows x columns above the limit

QString CellText(const FreeXL_CellValue &value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return GeneralNumberText(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return GeneralNumberText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(value.value.text_value);
    case FREEXL_CELL_DATETIME: {
        QString text = QString::fromUtf8(value.value.text_value);
        if (text.endsWith(QStringLiteral(" 00:00:00")))
            text.chop(9);
        return text;
    }
    default:
        return {};
    }
}

// In the child: the non-empty cells of one sheet as (row, column, text), and
// its size for the message of a sheet that is too large.
QByteArray ReadCells(const QString &path, int index, qint64 maxCells)
{
    Workbook book(path);
    if (book.rc() != FREEXL_OK)
        return Answer(book.rc());
    if (int rc = freexl_select_active_worksheet(book.handle(), static_cast<unsigned short>(index)); rc != FREEXL_OK)
        return Answer(rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (int rc = freexl_worksheet_dimensions(book.handle(), &rows, &columns); rc != FREEXL_OK)
        return Answer(rc);
    if (qint64(rows) * columns > maxCells)
        return Answer(kTooLarge, [&](QDataStream &s) { s << quint32(rows) << quint32(columns); });
    QByteArray cells;
    QDataStream s(&cells, QIODevice::WriteOnly);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (int rc = freexl_get_cell_value(book.handle(), r, c, &value); rc != FREEXL_OK)
                return Answer(rc);
            const QString text = CellText(value);
            if (!text.isEmpty())
                s << qint32(r) << qint32(c) << text;
        }
    }
    return Answer(FREEXL_OK) + cells;
}

// Reads the status of a child's answer; false with *error unless it is OK.
bool AnswerStatus(QDataStream &s, QString *error)
{
    qint32 rc = 0;
    s >> rc;
    if (s.status() != QDataStream::Ok) {
        *error = DamagedFileText();
        return false;
    }
    if (rc == kTooLarge) {
        quint32 rows = 0, columns = 0;
        s >> rows >> columns;
        *error = QStringLiteral("工作表太大（%1 行 × %2 列）").arg(rows).arg(columns);
        return false;
    }
    if (rc != FREEXL_OK) {
        *error = FreexlError(rc);
        return false;
    }
    return true;
}

class XlsFormat final : public WorkbookReader::Format {
public:
    XlsFormat(QString path, QStringList names) : path_(std::move(path)), names_(std::move(names)) {}

    QStringList sheetNames() const override { return names_; }
    bool readSheet(int index, WorkbookCells &cells, QString *error) override;

private:
    QString path_;
    QStringList names_;
};

bool XlsFormat::readSheet(int index, WorkbookCells &cells, QString *error)
{
    QByteArray bytes;
    const qint64 maxCells = cells.maxCells();
    if (!RunIsolated([&] { return ReadCells(path_, index, maxCells); }, &bytes, error))
        return false;
    QDataStream s(bytes);
    if (!AnswerStatus(s, error))
        return false;
    while (!s.atEnd()) {
        qint32 r = 0, c = 0;
        QString text;
        s >> r >> c >> text;
        if (s.status() != QDataStream::Ok || r < 0 || c < 0) {
            *error = DamagedFileText();
            return false;
        }
        cells.add(int(r), int(c), std::move(text));
    }
    return true;
}

} // namespace

std::unique_ptr<WorkbookReader::Format> OpenXlsFormat(const QString &path, QString *error)
{
    QByteArray bytes;
    if (!RunIsolated([&] { return ReadNames(path); }, &bytes, error))
        return nullptr;
    QDataStream s(bytes);
    if (!AnswerStatus(s, error))
        return nullptr;
    QStringList names;
    s >> names;
    if (s.status() != QDataStream::Ok) {
        *error = DamagedFileText();
        return nullptr;
    }
    return std::make_unique<XlsFormat>(path, std::move(names));
}
