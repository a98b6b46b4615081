#include "testsupport/libreofficecalc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <mutex>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// soffice.bin ends with this code when it wants to be started again, as it
// does on its first start in a fresh profile (before it listens).
constexpr int kOfficeRestartCode = 81;
// The script's exit code when the office ended under it.
constexpr int kOfficeEndedCode = 3;
// Bounds: a whole conversion (the script waits up to 120 s of it for the
// office to answer on its pipe), the office's end when asked through UNO
// (the script waits up to 10 s of it), and a process's end once signalled.
constexpr int kConversionMs = 180000;
constexpr int kAskedEndMs = 30000;
constexpr int kProcessEndMs = 10000;
// Starts of the office one conversion may make: its first start in a fresh
// profile asks for one more.
constexpr int kOfficeStarts = 3;

// argv: pipe name, office pid, then either source file, import filter
// ("Name:Options" or empty) and target file (a conversion), or "--terminate"
// (asks the office to end, as its last user would). Exit code 0: done;
// kOfficeEndedCode: the office ended; else what went wrong on stderr.
const char kOfficeScript[] = R"PY(
import os, sys, time, traceback

# Every end goes through os._exit: python3's own end, with the UNO bridge's
# threads still about, crashes now and then.
def finish(code, message=""):
    if message:
        sys.stderr.write(message + "\n")
    sys.stderr.flush()
    os._exit(code)

try:
    import uno
    from com.sun.star.beans import PropertyValue
except ImportError as error:
    finish(1, "python3-uno is missing (%s): run scripts/install-deps.sh" % error)

pipe, office = sys.argv[1:3]

def ended():
    try:
        with open("/proc/%s/stat" % office) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True

def props(values):
    out = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        out.append(p)
    return tuple(out)

def desktop(seconds):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + seconds
    while True:
        if ended():
            finish(3, "LibreOffice ended before it answered on its pipe")
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        except Exception as error:
            if time.monotonic() > deadline:
                finish(1, "LibreOffice did not answer on its pipe within %d s: %s" % (seconds, error))
            time.sleep(0.1)

def convert(source, infilter, target):
    office = desktop(120)
    # as soffice --infilter=Name:Options --convert-to xlsx loads and stores
    load = {"Hidden": True, "ReadOnly": True}
    if infilter:
        name, _, options = infilter.partition(":")
        load["FilterName"] = name
        if options:
            load["FilterOptions"] = options
    try:
        document = office.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, props(load))
        if document is None:
            finish(1, "LibreOffice could not open " + source)
        try:
            document.storeToURL(uno.systemPathToFileUrl(target),
                                props({"FilterName": "Calc MS Excel 2007 XML", "Overwrite": True}))
        finally:
            try:
                document.close(True)
            except Exception:
                document.dispose()
    except Exception as error:
        # an office that ended under the call says so rather than a broken bridge
        for _ in range(50):
            if ended():
                finish(3, "LibreOffice ended during the conversion (%s)" % error)
            time.sleep(0.1)
        raise

try:
    if sys.argv[3:] == ["--terminate"]:
        try:
            desktop(10).terminate()
        except Exception:
            pass  # the bridge goes with the office
    else:
        convert(*sys.argv[3:])
except Exception:
    finish(1, traceback.format_exc())
finish(0)
)PY";

// The script run to its end, or killed at the bound.
struct ScriptRun {
    bool timedOut = false;
    bool failedToStart = false;
    bool crashed = false;
    int exitCode = 0;
    QString said; // its standard error
};

ScriptRun RunOfficeScript(const QStringList &args, int boundMs)
{
    QProcess script;
    // -I: no module of the working folder stands in for python3-uno's
    script.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-I"), QStringLiteral("-c"), QString::fromUtf8(kOfficeScript)} + args);
    ScriptRun run;
    if (!script.waitForFinished(boundMs)) {
        run.failedToStart = script.error() == QProcess::FailedToStart;
        run.timedOut = !run.failedToStart;
        if (run.timedOut) {
            script.kill();
            script.waitForFinished(kProcessEndMs);
        }
        run.said = run.failedToStart ? script.errorString() : QString::fromLocal8Bit(script.readAllStandardError());
        return run;
    }
    run.crashed = script.exitStatus() == QProcess::CrashExit;
    run.exitCode = script.exitCode();
    run.said = QString::fromLocal8Bit(script.readAllStandardError()).trimmed();
    return run;
}

// The test program's office: its profile, temporary files and log in a
// folder of their own, its pipe named after the process.
class CalcOffice {
public:
    CalcOffice()
        : pipe_(QStringLiteral("propfee_calc_%1_%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')))
    {
    }
    ~CalcOffice()
    {
        stop(true);
        if (::getpid() != owner_)
            (void)folder_.release(); // a forked child leaves the parent's folder alone
    }
    CalcOffice(const CalcOffice &) = delete;
    CalcOffice &operator=(const CalcOffice &) = delete;

    // Empty when the office runs (started now if it did not); else what
    // went wrong.
    QString ensureRunning()
    {
        if (process_ && process_->state() != QProcess::NotRunning)
            return {};
        // soffice (on PATH) is a wrapper that starts soffice.bin beside it
        // and stays between: the office itself is started, so that it dies
        // with this process.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return QStringLiteral("LibreOffice (libreoffice-calc-nogui) is missing: run scripts/install-deps.sh");
        const QString office =
            QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir().filePath(QStringLiteral("soffice.bin"));
        if (!QFileInfo(office).isExecutable())
            return QStringLiteral("LibreOffice has no ") + office;
        if (!folder_->isValid())
            return QStringLiteral("no folder for LibreOffice's profile: ") + folder_->errorString();
        const QString temp = folder_->filePath(QStringLiteral("tmp"));
        if (!QDir().mkpath(temp))
            return QStringLiteral("cannot make ") + temp;
        process_ = std::make_unique<QProcess>();
        process_->setProgram(office);
        process_->setArguments({QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                                QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                                QStringLiteral("-env:UserInstallation=")
                                    + QUrl::fromLocalFile(folder_->filePath(QStringLiteral("profile"))).toString(),
                                QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe_)});
        // its temporary files in the folder, which goes even when the office
        // had to be killed
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        process_->setProcessEnvironment(env);
        // what it writes goes to a file, so that it never waits on a full pipe
        process_->setStandardOutputFile(logPath(), QIODevice::Append);
        process_->setStandardErrorFile(logPath(), QIODevice::Append);
        const pid_t parent = owner_;
        process_->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) // the parent ended before the line above
                ::_exit(127);
        });
        process_->start();
        if (!process_->waitForStarted(kProcessEndMs)) {
            const QString error = process_->errorString();
            process_.reset();
            return QStringLiteral("LibreOffice (%1) did not start: %2").arg(office, error);
        }
        return {};
    }

    QString pipe() const { return pipe_; }
    qint64 pid() const { return process_ ? process_->processId() : 0; }

    // The office ended (the script saw it): waits (bounded) for its exit and
    // tells whether it asked to be started again; `how` says how it ended
    // and what it wrote.
    bool endedForRestart(QString *how)
    {
        if (!process_) {
            *how = QStringLiteral("LibreOffice is not running");
            return false;
        }
        if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(kProcessEndMs)) {
            *how = QStringLiteral("LibreOffice went silent and was killed; it wrote: ") + written();
            stop(false);
            return false;
        }
        const bool restart =
            process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == kOfficeRestartCode;
        *how = (process_->exitStatus() == QProcess::CrashExit
                    ? QStringLiteral("LibreOffice ended by a signal (it crashed or was killed)")
                    : QStringLiteral("LibreOffice ended with exit code %1").arg(process_->exitCode()))
               + QStringLiteral("; it wrote: ") + written();
        return restart;
    }

    // Ends the office. `ask`: asked through UNO first (so that it removes
    // its pipes), signalled when that takes too long, killed at last; else
    // (an office that hangs) killed at once.
    void stop(bool ask)
    {
        if (!process_)
            return;
        if (::getpid() != owner_) { // a forked child leaves the parent's office alone
            (void)process_.release();
            return;
        }
        if (process_->state() != QProcess::NotRunning) {
            bool ended = false;
            if (ask) {
                RunOfficeScript({pipe_, QString::number(pid()), QStringLiteral("--terminate")}, kAskedEndMs);
                ended = process_->waitForFinished(kProcessEndMs);
                if (!ended) {
                    process_->terminate();
                    ended = process_->waitForFinished(kProcessEndMs);
                }
            }
            if (!ended) {
                process_->kill();
                process_->waitForFinished(kProcessEndMs);
            }
        }
        process_.reset();
        // the pipe of an office that did not end by itself stays behind
        QFile::remove(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipe_));
    }

    // The end of what the office wrote.
    QString written() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(nothing)");
        const QByteArray all = log.readAll();
        return all.isEmpty() ? QStringLiteral("(nothing)") : QString::fromLocal8Bit(all.right(4000));
    }

private:
    QString logPath() const { return folder_->filePath(QStringLiteral("office.log")); }

    const pid_t owner_ = ::getpid();
    const QString pipe_;
    std::unique_ptr<QTemporaryDir> folder_ =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("propfee-calc-XXXXXX")));
    std::unique_ptr<QProcess> process_;
};

CalcOffice *g_calcOffice = nullptr;

void StopCalcOffice()
{
    delete g_calcOffice;
    g_calcOffice = nullptr;
}

// The program's office, made on first use and stopped when the
// QApplication goes.
CalcOffice &TheCalcOffice()
{
    if (!g_calcOffice) {
        g_calcOffice = new CalcOffice;
        qAddPostRoutine(StopCalcOffice);
    }
    return *g_calcOffice;
}

} // namespace

QString LibreOfficeToXlsx(const QString &file, const QString &filter, const QString &outDir)
{
    static std::mutex one;
    const std::lock_guard<std::mutex> lock(one);
    if (!QDir().mkpath(outDir))
        return QStringLiteral("cannot make ") + outDir;
    const QString source = QFileInfo(file).absoluteFilePath();
    const QString target =
        QDir(outDir).absoluteFilePath(QFileInfo(file).completeBaseName() + QStringLiteral(".xlsx"));
    CalcOffice &office = TheCalcOffice();
    for (int start = 1;; ++start) {
        if (const QString error = office.ensureRunning(); !error.isEmpty())
            return error;
        const ScriptRun run =
            RunOfficeScript({office.pipe(), QString::number(office.pid()), source, filter, target}, kConversionMs);
        if (run.failedToStart)
            return QStringLiteral("python3 did not start: ") + run.said;
        if (run.timedOut) {
            const QString wrote = office.written();
            office.stop(false); // the next conversion starts another
            return file + QStringLiteral(": LibreOffice took longer than %1 s and was killed; the script said: ")
                              .arg(kConversionMs / 1000)
                   + run.said + QStringLiteral("; the office wrote: ") + wrote;
        }
        if (!run.crashed && run.exitCode == 0)
            break;
        if (!run.crashed && run.exitCode == kOfficeEndedCode) {
            QString how;
            if (office.endedForRestart(&how) && start < kOfficeStarts)
                continue;
            return file + QStringLiteral(": ") + run.said + QStringLiteral(": ") + how;
        }
        return file + QStringLiteral(": ") + run.said
               + (run.crashed ? QStringLiteral(" (the conversion script crashed)")
                              : QStringLiteral(" (the conversion script's exit code: %1)").arg(run.exitCode));
    }
    if (!QFile::exists(target))
        return file + QStringLiteral(": LibreOffice wrote no ") + target;
    return {};
}
