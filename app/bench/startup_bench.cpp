// Start-up of the whole program to an idle login window, beside a bare Qt
// Widgets window built in the same tree and measured the same way. Each run
// spawns the program on a fresh program folder (made by the setup tool,
// outside the timing) with the offscreen platform, times the spawn until the
// process writes "[startup] login idle" (PROPFEE_ECHO_MESSAGES=1), reads its
// CPU time and peak resident size there, and ends it: SIGTERM, then a kill
// after a bound. A process that never gets idle is killed after a bound too.
#include "testsupport/benchmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(PROPFEE_BINARY_DIR "/app/propfee");
const QString kBareWindow = QStringLiteral(PROPFEE_BINARY_DIR "/app/propfee-barewindow");
const QString kSetup = QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup");
const QByteArray kIdleLine = "[startup] login idle\n";
constexpr int kIdleBoundMs = 30000;
constexpr int kEndBoundMs = 5000;

// A /proc/<pid>/status line in kB; -1 when missing.
long StatusKb(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// User and system CPU time of the process so far, in milliseconds.
double CpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // the fields after the command name in brackets: utime and stime are the 12th and 13th
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One spawned process until it is idle, and its end.
class Spawned {
public:
    Spawned(const QString &program, const QString &home, const QString &runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROPFEE_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PROPFEE_ECHO_MESSAGES"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProgram(program);
    }
    ~Spawned() { end(); }

    // Starts the process and waits until it says it is idle: the seconds
    // it took, or a negative number when it ended or the bound ran out.
    double runUntilIdle()
    {
        QElapsedTimer clock;
        clock.start();
        process_.start();
        if (!process_.waitForStarted(kIdleBoundMs))
            return -1;
        QByteArray err;
        while (!err.contains(kIdleLine)) {
            if (process_.state() == QProcess::NotRunning || clock.elapsed() > kIdleBoundMs)
                return -1;
            process_.waitForReadyRead(10);
            err += process_.readAllStandardError();
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        cpuMs_ = CpuMs(process_.processId());
        peakKb_ = StatusKb(process_.processId(), "VmHWM");
        return seconds;
    }
    // SIGTERM, and a kill when it has not ended within the bound.
    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(kEndBoundMs)) {
            process_.kill();
            process_.waitForFinished(kEndBoundMs);
        }
    }
    double cpuMs() const { return cpuMs_; }
    long peakKb() const { return peakKb_; }

private:
    QProcess process_;
    double cpuMs_ = -1;
    long peakKb_ = -1;
};

// A fresh folder for one start: for the program a program folder made by
// the setup tool, for the bare window an empty one; and its runtime folder.
struct StartFolders {
    QTemporaryDir home, runtime;
    const char *error = nullptr;

    explicit StartFolders(bool programFolder)
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!programFolder)
            return;
        QProcess setup;
        setup.start(kSetup, {home.path()});
        if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
            setup.kill();
            setup.waitForFinished(kEndBoundMs);
            error = "the setup tool failed";
        }
    }
};

// One start of `program` until idle in folders made before (outside the
// timing). Negative seconds, with `error` set, when it failed.
struct StartRun {
    double seconds = -1;
    double cpuMs = -1;
    double peakMb = -1;
    const char *error = nullptr;
};

StartRun StartOnce(const QString &program, const StartFolders &folders)
{
    StartRun run;
    if (folders.error) {
        run.error = folders.error;
        return run;
    }
    Spawned spawned(program, folders.home.path(), folders.runtime.path());
    run.seconds = spawned.runUntilIdle();
    if (run.seconds < 0) {
        run.error = "the process never got idle";
        return run;
    }
    run.cpuMs = spawned.cpuMs();
    run.peakMb = double(spawned.peakKb()) / 1024.0;
    return run;
}

void MeasureStartup(benchmark::State &state, const QString &program)
{
    double cpu = 0, peak = 0;
    int runs = 0;
    for (auto _ : state) {
        const StartFolders folders(program == kProgram);
        const StartRun run = StartOnce(program, folders);
        if (run.error) {
            state.SkipWithError(run.error);
            break;
        }
        state.SetIterationTime(run.seconds);
        cpu += run.cpuMs;
        peak += run.peakMb;
        ++runs;
    }
    if (runs > 0) {
        state.counters["cpu_ms"] = cpu / runs;
        state.counters["peak_mb"] = peak / runs;
    }
}

// The program and the bare window in pairs, each pair in the other order
// than the one before, so that neither a machine that speeds up or slows down
// during the run nor the order decides the ratio. The time is the program's;
// bare_ms is the bare window's median, ratio the median of the pairs' ratios.
void BM_Startup_ProgramBesideBareWindow(benchmark::State &state)
{
    std::vector<double> program, bare, ratio;
    for (auto _ : state) {
        // both folders made before either start: a start never follows the
        // setup tool's writes more closely than the other
        const StartFolders programFolders(true), bareFolders(false);
        StartRun runs[2];
        const bool programFirst = program.size() % 2 == 0;
        runs[programFirst ? 0 : 1] = StartOnce(programFirst ? kProgram : kBareWindow, programFirst ? programFolders : bareFolders);
        runs[programFirst ? 1 : 0] = StartOnce(programFirst ? kBareWindow : kProgram, programFirst ? bareFolders : programFolders);
        if (runs[0].error || runs[1].error) {
            state.SkipWithError(runs[0].error ? runs[0].error : runs[1].error);
            break;
        }
        state.SetIterationTime(runs[0].seconds);
        program.push_back(runs[0].seconds * 1000);
        bare.push_back(runs[1].seconds * 1000);
        ratio.push_back(runs[0].seconds / runs[1].seconds);
    }
    if (!program.empty()) {
        state.counters["program_ms"] = Median(program);
        state.counters["bare_ms"] = Median(bare);
        state.counters["ratio"] = Median(ratio);
    }
}

void BM_Startup_Program(benchmark::State &state) { MeasureStartup(state, kProgram); }
// A bare window runs no statements: nothing for a statement trace to check.
void BM_Startup_BareWindow(benchmark::State &state)
{
    state.counters["no_sql"] = 1;
    MeasureStartup(state, kBareWindow);
}

BENCHMARK(BM_Startup_Program)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Startup_BareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Startup_ProgramBesideBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // QProcess wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
