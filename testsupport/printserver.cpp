#include "testsupport/printserver.h"

#include "testsupport/guisupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A tool of the print system by its full path: lpadmin and cupsd lie in
// /usr/sbin, outside an ordinary user's PATH. Empty when it is nowhere.
QString SystemTool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                     QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
                            : onPath;
}

// Bounded run of a program (found by SystemTool); its standard output, or
// when it failed what it said on its standard error, that it could not
// start, or that it was cut short.
QString RunBounded(const QString &name, const QStringList &args, int timeoutMs, bool *ok = nullptr,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    if (ok)
        *ok = false;
    const QString program = SystemTool(name);
    if (program.isEmpty())
        return QStringLiteral("(%1 is not installed: not on PATH nor in /usr/sbin, /sbin; run scripts/install-deps.sh)").arg(name);
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return QStringLiteral("(%1 could not be started: %2)").arg(program, p.errorString());
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (good)
        return QString::fromUtf8(p.readAllStandardOutput());
    const QString said = QString::fromUtf8(p.readAllStandardError());
    return finished ? said
                    : QStringLiteral("(%1 still ran after %2 s and was killed) %3").arg(program).arg(timeoutMs / 1000).arg(said);
}

// The folder of this process's print servers: the same for all of them
// (CUPS keeps the socket it found first), no other process's (its id and a
// random part). Each server's end removes it (and when the process ends
// without that, the script removes what it made there).
QString ProcessFolder()
{
    static const QString folder = [] {
        QTemporaryDir made(QDir::tempPath() +
                           QStringLiteral("/propfee-printers-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
        made.setAutoRemove(false);
        return made.path(); // empty when it could not be made
    }();
    return folder;
}

// Whether a TestPrintServer of this process lives (one at a time).
bool g_serverLives = false;

} // namespace

TestPrintServer::TestPrintServer(FileDevices fileDevices)
    : folder_(ProcessFolder()), previousServer_(qgetenv("CUPS_SERVER")), hadServer_(qEnvironmentVariableIsSet("CUPS_SERVER")),
      error_(), fileDevices_(fileDevices)
{
    if (folder_.isEmpty()) {
        error_ = QStringLiteral("no folder for the print server in ") + QDir::tempPath();
        return;
    }
    if (g_serverLives) {
        error_ = QStringLiteral("another print server of this process still runs (one at a time: they share ") +
                 folder_ + u')';
        return;
    }
    g_serverLives = owns_ = true;
    // what a server of this process left (a test that failed half-way) goes first
    if (QFileInfo::exists(folder_)) {
        QString said;
        runScript(QStringLiteral("stop"), &said);
        QDir(folder_).removeRecursively();
    }
    if (!QDir().mkpath(folder_)) {
        error_ = QStringLiteral("no folder for the print server: ") + folder_;
        return;
    }
    QString said;
    if (!runScript(QStringLiteral("start"), &said, QCoreApplication::applicationPid())) {
        error_ = QStringLiteral("scripts/printserver.sh start: ") + said;
        return;
    }
    qputenv("CUPS_SERVER", QFile::encodeName(QDir(folder_).filePath(QStringLiteral("cups.sock"))));
    if (!QPrinterInfo::availablePrinterNames().contains(printerName()))
        error_ = QStringLiteral("the printer %1 is not seen (printers asked for before the server started: %2)")
                     .arg(printerName(), QPrinterInfo::availablePrinterNames().join(u','));
}

TestPrintServer::~TestPrintServer()
{
    if (!owns_)
        return;
    // stopped whether its start said yes or not: a start cut short may have
    // left a scheduler running
    if (QFileInfo::exists(folder_)) {
        QString said;
        runScript(QStringLiteral("stop"), &said);
        QDir(folder_).removeRecursively();
    }
    if (hadServer_)
        qputenv("CUPS_SERVER", previousServer_);
    else
        qunsetenv("CUPS_SERVER");
    g_serverLives = false;
}

bool TestPrintServer::runScript(const QString &action, QString *output, qint64 owner)
{
    QStringList args{QStringLiteral(PROPFEE_SOURCE_DIR "/scripts/printserver.sh"), action, folder_};
    if (owner > 0)
        args << QString::number(owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PROPFEE_PRINTSERVER_FILE_DEVICES"),
                       fileDevices_ == FileDevices::On ? QStringLiteral("yes") : QStringLiteral("no"));
    bool ok = false;
    *output = RunBounded(QStringLiteral("bash"), args, kScriptBoundMs, &ok, environment);
    return ok;
}

QString TestPrintServer::captureDevice(const QString &file)
{
    return QStringLiteral("propfee-capture://") + file;
}

QString TestPrintServer::admin(const QString &tool, const QStringList &args) const
{
    bool ok = false;
    const QString said = RunBounded(tool, args, 20000, &ok);
    return ok ? QString() : tool + QStringLiteral(": ") + said;
}

QString TestPrintServer::settingsFolder() const
{
    return QDir(folder_).filePath(QStringLiteral("etc"));
}

QString TestPrintServer::addPrinter(const QString &name, const QString &deviceUri) const
{
    bool ok = false;
    const QString said = RunBounded(QStringLiteral("lpadmin"),
                                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri,
                                     QStringLiteral("-P"), QStringLiteral(PROPFEE_SOURCE_DIR "/scripts/printserver-pdf.ppd")},
                                    20000, &ok);
    return ok ? QString() : QStringLiteral("lpadmin: ") + said;
}

QString TestPrintServer::jobsOf(const QString &printer) const
{
    bool ok = false;
    const QString jobs = RunBounded(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                              QStringLiteral("-o"), printer},
                                    20000, &ok);
    return ok ? jobs.trimmed() : QStringLiteral("(lpstat failed: %1)").arg(jobs);
}

QString TestPrintServer::outputFile() const
{
    return QDir(folder_).filePath(QStringLiteral("out/printed.pdf"));
}

QString TestPrintServer::waitForPrinted(const std::function<bool(const QString &text)> &done, int timeoutMs) const
{
    QString text;
    const bool came = WaitFor(
        [&] {
            if (QFileInfo(outputFile()).size() == 0)
                return false;
            bool read = false;
            text = RunBounded(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), outputFile(), QStringLiteral("-")},
                              10000, &read);
            return read && done(text);
        },
        timeoutMs);
    return came ? text : QString();
}
