// The .xls (BIFF8) format through freexl.
//
// freexl runs in a program of its own, propfee-xlsread (xlsread/), started
// for each step (the sheet names at open, then each sheet read): hostile files
// make the library read outside its buffers, and a file chosen for the import
// must never bring the program down or hang it. The helper hands its answer
// (xlsanswer.h) over a pipe; a helper that dies, hangs past the time limit or
// answers nonsense makes the file unreadable.
//
// The helper is started with posix_spawn rather than by forking this process:
// a fork copies only the calling thread, and a lock held by any other thread
// at that moment (the allocator's, Qt's) stays locked for ever in the child.
#include "core/util/numbertext.h"
#include "core/util/systemerror.h"
#include "core/workbook/workbookformat.h"
#include "core/workbook/xlsanswer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kHelperTimeLimitMs = 60000;
constexpr int kFreexlOk = 0;
const char kHelperName[] = "propfee-xlsread";

QString FreexlError(int code)
{
    return QStringLiteral("无法读取 xls 文件（错误 %1）").arg(code);
}

QString DamagedFileText() { return QStringLiteral("xls 文件已损坏，无法读取"); }

QString SystemError(int code)
{
    return QStringLiteral("无法读取 xls 文件（%1）").arg(SystemErrorText(code));
}

// The helper beside the program's executable, else the one this build made.
QString HelperPath()
{
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kHelperName));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(PROPFEE_XLSREAD_PATH);
}

// Runs the helper with `args` and returns what it wrote; false with *error
// when it could not start, died, failed or exceeded the time limit.
bool RunHelper(const QList<QByteArray> &args, QByteArray *out, QString *error)
{
    const QByteArray program = QFile::encodeName(HelperPath());
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = SystemError(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        *error = SystemError(spawned);
        return false;
    }
    out->clear();
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    char buffer[65536];
    for (;;) {
        const qint64 left = kHelperTimeLimitMs - clock.elapsed();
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

QString CellText(qint8 kind, QDataStream &s)
{
    switch (kind) {
    case xlsanswer::kInt: {
        qint32 value = 0;
        s >> value;
        return GeneralNumberText(value);
    }
    case xlsanswer::kDouble: {
        double value = 0;
        s >> value;
        return GeneralNumberText(value);
    }
    case xlsanswer::kText: {
        QString text;
        s >> text;
        return text;
    }
    case xlsanswer::kDateTime: {
        QString text;
        s >> text;
        if (text.endsWith(QStringLiteral(" 00:00:00")))
            text.chop(9);
        return text;
    }
    default:
        s.setStatus(QDataStream::ReadCorruptData);
        return {};
    }
}

// Reads the status of a child's answer; false with *error unless it is OK.
// `maxCells`: the limit a sheet's answer was asked under.
bool AnswerStatus(QDataStream &s, QString *error, qint64 maxCells = 0)
{
    qint32 rc = 0;
    s >> rc;
    if (s.status() != QDataStream::Ok) {
        *error = DamagedFileText();
        return false;
    }
    if (rc == xlsanswer::kTooLarge) {
        quint32 rows = 0, columns = 0;
        s >> rows >> columns;
        *error = CellLimitText(maxCells, QStringLiteral("%1 行 × %2 列").arg(rows).arg(columns));
        return false;
    }
    if (rc != kFreexlOk) {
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
    if (!RunHelper({"cells", QFile::encodeName(path_), QByteArray::number(index), QByteArray::number(cells.maxCells())},
                   &bytes, error))
        return false;
    QDataStream s(bytes);
    if (!AnswerStatus(s, error, cells.maxCells()))
        return false;
    while (!s.atEnd()) {
        qint32 r = 0, c = 0;
        qint8 kind = 0;
        s >> r >> c >> kind;
        QString text = CellText(kind, s);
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
    if (!RunHelper({"names", QFile::encodeName(path)}, &bytes, error))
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
