/*
 * Starts a private X desktop (Xvfb, optionally openbox on it), runs the current GoogleTest test
 * again in a child process on that desktop, and gives the child helpers that read what the X
 * server shows and send it real input. RealDesktop's constructor checks the tools, starts Xvfb and
 * reads its display number, then starts openbox and waits until it has announced itself and framed
 * a probe window; the destructor stops the manager before the server. RunCurrentTestOnRealDesktop
 * tells parent from child by PROPFEE_REAL_DESKTOP, which the parent sets only in the child's
 * environment, and judges the child by its exit and its summary line. The window helpers run
 * xwininfo, xprop and xdotool on this process's own DISPLAY and parse their text output.
 */
#include "testsupport/realdesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QMargins>
#include <QWidget>

#include <iostream>
#include <optional>

namespace {

// Any non-empty value marks a child of RunCurrentTestOnRealDesktop; the value "openbox" or "none"
// says which desktop its parent started.
const char kDesktopVariable[] = "PROPFEE_REAL_DESKTOP";

QString ToolPath(const QString &name)
{
    // An empty path means the tool is not on PATH: Available reports it, and QProcess::start with
    // an empty program fails.
    return QStandardPaths::findExecutable(name);
}

// Runs a tool to its end (bounded) in the environment given; its output,
// or nothing when it failed or did not end.
std::optional<QByteArray> RunTool(const QProcessEnvironment &env, const QString &tool, const QStringList &args)
{
    // Each run is its own process; callers fall back with value_or, so a tool that is missing,
    // crashed or exited non-zero all read as "no output".
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ToolPath(tool), args);
    // A run past 10 s, a crash and a non-zero exit code all count as failure; the process is then
    // killed and reaped briefly so it does not outlive the call.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// Asks the process to end (terminate), then kills it after 5 s; a process never started or already
// ended is left alone, so the whole stop takes at most about 10 s.
void Stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

bool RealDesktop::Available(QString *missing)
{
    // Every tool the desktop and the window helpers run is checked, and all absent ones are named
    // together, e.g. "not installed: xmessage xdotool".
    QStringList absent;
    for (const char *name : {"Xvfb", "openbox", "xprop", "xwininfo", "xmessage", "xdotool"}) {
        if (ToolPath(QLatin1String(name)).isEmpty())
            absent << QLatin1String(name);
    }
    // `missing` may be null; with nothing absent it is set to an empty string.
    if (missing)
        *missing = absent.isEmpty() ? QString() : QStringLiteral("not installed: ") + absent.join(u' ');
    return absent.isEmpty();
}

RealDesktop::RealDesktop(WindowManager wm, QSize screen)
{
    // Without the tools no process starts: display_ stays empty and error_ holds the list, so
    // running() is false.
    if (!Available(&error_))
        return;
    // The manager needs the display number the server reported; with WindowManager::None only Xvfb
    // runs.
    if (startServer(screen) && wm == WindowManager::Openbox)
        startWindowManager();
}

RealDesktop::~RealDesktop()
{
    // The manager is a client of the server, so it goes first; Stop ignores a process never
    // started, so this holds after a failed start too.
    Stop(wm_);
    Stop(server_);
}

bool RealDesktop::startServer(QSize screen)
{
    // -displayfd: the server picks a free display number and writes it to
    // its standard output once it accepts clients (parallel tests never
    // share a display, and the number means the server is ready).
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    // For 1366×768 the screen argument is "1366x768x24" (24-bit depth); -nolisten tcp leaves only
    // local connections, and -noreset keeps the server as it is when its last client leaves.
    server_.start(ToolPath(QStringLiteral("Xvfb")),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(10000)) {
        error_ = QStringLiteral("Xvfb: ") + server_.errorString();
        return false;
    }
    QDeadlineTimer deadline(60000); // generous: two loaded cores start it slowly
    while (!server_.canReadLine() && !deadline.hasExpired()) {
        // At least 1 ms: remainingTime is 0 once expired, and a negative time would make
        // waitForReadyRead wait without bound; a false return (server ended or nothing came) ends
        // the wait.
        if (!server_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    // Xvfb writes e.g. "1\n"; trimmed and parsed it gives display ":1". No whole line, or one that
    // is not a number, means it never became ready, and its standard error becomes the report.
    const QByteArray line = server_.canReadLine() ? server_.readLine().trimmed() : QByteArray();
    bool ok = false;
    const int number = line.toInt(&ok);
    if (!ok) {
        error_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    return true;
}

bool RealDesktop::startWindowManager()
{
    // The manager gets the new DISPLAY so it takes this desktop; merged channels let managerState
    // read all it said with one readAll.
    QProcessEnvironment env = environment();
    wm_.setProcessEnvironment(env);
    wm_.setProcessChannelMode(QProcess::MergedChannels);
    // --sm-disable keeps openbox from connecting to a session manager.
    wm_.start(ToolPath(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
    if (!wm_.waitForStarted(10000)) {
        error_ = QStringLiteral("openbox: ") + wm_.errorString();
        return false;
    }
    // The manager has announced itself on the root window (the EWMH
    // supporting-window property) once it holds the display, before the rest
    // of its start (configuration, theme, the windows already there). What
    // reaches it in between is read into its queue and, openbox 3.6 going to
    // sleep on its connection without looking there, waits until some later
    // event wakes it: a window mapped then stays unmapped for good on an
    // otherwise quiet desktop (the map request sits in the queue). So the
    // desktop is handed over only once a window of our own is framed, the
    // manager being woken by a property change on the root window while it
    // is not: from then on it works from its connection.
    QDeadlineTimer deadline(90000); // generous: two loaded cores start it slowly
    bool announced = false;
    // Polls every 50 ms until the root property names a window, the manager ends, or the 90 s
    // pass; each xprop run is itself bounded at 10 s.
    while (!deadline.hasExpired() && wm_.state() != QProcess::NotRunning) {
        if (RunTool(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .value_or(QByteArray())
                .contains("window id")) {
            announced = true;
            break;
        }
        QThread::msleep(50);
    }
    // frameProbe shares this deadline, so announcing and framing together fit in the 90 s.
    if (announced && frameProbe(env, deadline))
        return true;
    // Names the stage that failed, then the manager's state and output, then each probe try's
    // report, e.g. "(it never announced itself within 90 s): openbox ended with code 1; it said:
    // …".
    error_ = QStringLiteral("openbox did not take the display (%1 within %2 s): ")
                 .arg(announced ? QStringLiteral("it announced itself but framed no window")
                                : QStringLiteral("it never announced itself"))
                 .arg(90) +
             managerState() + (probeReport_.isEmpty() ? QString() : QStringLiteral("\n") + probeReport_);
    return false;
}

bool RealDesktop::frameProbe(const QProcessEnvironment &env, const QDeadlineTimer &deadline)
{
    // Each try maps a window of its own and waits up to 20 s for its frame,
    // waking the manager every half second; a window the manager did not
    // take is described in the report and the next try maps a new one.
    QStringList lost;
    for (int attempt = 1; !deadline.hasExpired() && wm_.state() != QProcess::NotRunning; ++attempt) {
        // Each try gets 20 s but never past the overall deadline: with 30 s left, tries get 20 s
        // and then 10 s.
        QDeadlineTimer tryDeadline(qMin<qint64>(20000, deadline.remainingTime()));
        QString seen;
        if (frameOneProbe(env, attempt, tryDeadline, &seen)) {
            // A late success is still logged with the earlier tries' reports, so a slow start
            // shows in a passing test's output.
            if (!lost.isEmpty())
                std::cerr << "[real desktop] openbox framed a window only at try " << attempt << "; before:\n"
                          << lost.join(QStringLiteral("\n")).toStdString() << std::endl;
            return true;
        }
        // `seen` holds what the server showed for that try; all of them go into probeReport_ if no
        // try succeeds.
        lost << QStringLiteral("try %1: %2").arg(attempt).arg(seen);
    }
    probeReport_ = lost.join(QStringLiteral("\n"));
    return false;
}

bool RealDesktop::frameOneProbe(const QProcessEnvironment &env, int attempt, const QDeadlineTimer &deadline,
                                QString *seen)
{
    // xmessage (x11-utils, as xprop) is the smallest client at hand that maps
    // an ordinary top-level window.
    const QString name =
        QStringLiteral("propfee-desktop-probe-%1-%2").arg(QCoreApplication::applicationPid()).arg(attempt);
    // The name carries this process's id and the try number, so xprop -name finds only this try's
    // window.
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // -name sets the window's name, -geometry places it at 40,40, and the last argument is its
    // text.
    probe.start(ToolPath(QStringLiteral("xmessage")),
                {QStringLiteral("-name"), name, QStringLiteral("-geometry"), QStringLiteral("+40+40"), name});
    if (!probe.waitForStarted(10000)) {
        *seen = QStringLiteral("xmessage did not start: ") + probe.errorString();
        return false;
    }
    bool framed = false;
    // The first nudge comes 500 ms after the window is started.
    QDeadlineTimer nextNudge(500);
    int nudges = 0;
    // The wait also ends when xmessage or the manager ends, since neither can frame the window any
    // more.
    while (!framed && !deadline.hasExpired() && probe.state() != QProcess::NotRunning &&
           wm_.state() != QProcess::NotRunning) {
        // Setting the root property to a fresh value each time (1, 2, …) is a change the manager
        // sees; the count goes into the report.
        if (nextNudge.hasExpired()) {
            // any event the manager selects on the root window wakes it
            RunTool(env, QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_PROPFEE_DESKTOP_NUDGE"),
                     QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_PROPFEE_DESKTOP_NUDGE"),
                     QString::number(++nudges)});
            nextNudge.setRemainingTime(500);
        }
        const QByteArray out = RunTool(env, QStringLiteral("xprop"),
                                       {QStringLiteral("-name"), name, QStringLiteral("_NET_FRAME_EXTENTS"),
                                        QStringLiteral("WM_STATE")})
                                   .value_or(QByteArray());
        // Framed means both: the manager set frame extents on the window and WM_STATE reads
        // Normal.
        framed = out.contains("_NET_FRAME_EXTENTS(CARDINAL) =") && out.contains("window state: Normal");
        if (!framed)
            QThread::msleep(50);
    }
    // On failure the try's report holds xmessage's state and output, the nudge count, and the
    // server's view of the window and of the root's desktop properties, each with a placeholder
    // where its tool failed.
    if (!framed) {
        const QString state = probe.state() == QProcess::NotRunning
                                  ? QStringLiteral("xmessage ended (%1): %2")
                                        .arg(probe.exitCode())
                                        .arg(QString::fromLocal8Bit(probe.readAll()))
                                  : QStringLiteral("xmessage runs");
        *seen = QStringLiteral("%1, %2 nudges; xwininfo -tree:\n%3\nxprop:\n%4\nroot:\n%5")
                    .arg(state)
                    .arg(nudges)
                    .arg(QString::fromLocal8Bit(
                        RunTool(env, QStringLiteral("xwininfo"), {QStringLiteral("-name"), name, QStringLiteral("-tree")})
                            .value_or(QByteArrayLiteral("(no such window)"))))
                    .arg(QString::fromLocal8Bit(RunTool(env, QStringLiteral("xprop"), {QStringLiteral("-name"), name})
                                                    .value_or(QByteArrayLiteral("(no such window)"))))
                    .arg(QString::fromLocal8Bit(
                        RunTool(env, QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST"),
                                 QStringLiteral("_NET_CURRENT_DESKTOP"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")})
                            .value_or(QByteArrayLiteral("(xprop -root failed)"))));
    }
    // The probe window is closed whether or not it was framed, so it is not left on the test's
    // desktop.
    Stop(probe);
    return framed;
}

QString RealDesktop::managerState()
{
    // An empty program() means the manager was never started; readAll drains the output, so a
    // later call shows only what it said since.
    if (wm_.state() == QProcess::NotRunning && !wm_.program().isEmpty()) {
        const QString how = wm_.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("openbox crashed")
                                : QStringLiteral("openbox ended with code %1").arg(wm_.exitCode());
        return how + QStringLiteral("; it said: ") + QString::fromLocal8Bit(wm_.readAll());
    }
    return QStringLiteral("openbox runs; it said: ") + QString::fromLocal8Bit(wm_.readAll());
}

QProcessEnvironment RealDesktop::environment() const
{
    // Based on this process's environment; removing WAYLAND_DISPLAY keeps clients started in it
    // off any Wayland session this process may have.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool RunningOnRealDesktop()
{
    return !qEnvironmentVariableIsEmpty(kDesktopVariable);
}

bool RealDesktopHasWindowManager()
{
    return qEnvironmentVariable(kDesktopVariable) == QStringLiteral("openbox");
}

RealDesktopRun RunCurrentTestOnRealDesktop(RealDesktop::WindowManager wm, QString *report, int timeoutMs)
{
    // In the child the variable is set, so the macro falls through and the rest of the test body
    // runs.
    if (RunningOnRealDesktop())
        return RealDesktopRun::InChild;
    // The constructor checks the tools itself and starts nothing when one is absent; that case
    // skips (Missing) while a start that failed fails the test.
    RealDesktop desktop(wm);
    if (!RealDesktop::Available(report))
        return RealDesktopRun::Missing;
    if (!desktop.running()) {
        *report = desktop.error();
        return RealDesktopRun::Failed;
    }
    // The child is this same executable filtered to this one test, e.g.
    // "--gtest_filter=Login.ListDropsUnderItsBox".
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = desktop.environment();
    // Tells the child which desktop it runs on, read by RealDesktopHasWindowManager and
    // WaitUntilFramed.
    env.insert(QLatin1String(kDesktopVariable),
               wm == RealDesktop::WindowManager::Openbox ? QStringLiteral("openbox") : QStringLiteral("none"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!child.waitForStarted(10000)) {
        *report = child.errorString();
        return RealDesktopRun::Failed;
    }
    // On timeout the child is killed and the report holds its output so far, plus the manager's
    // state under openbox.
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        *report = QStringLiteral("no verdict within %1 s:\n").arg(timeoutMs / 1000) + QString::fromLocal8Bit(child.readAll());
        if (wm == RealDesktop::WindowManager::Openbox)
            *report += QStringLiteral("\nthe window manager after the test: ") + desktop.managerState();
        return RealDesktopRun::Failed;
    }
    *report = QString::fromLocal8Bit(child.readAll());
    // A pass needs a normal exit with code 0 and the summary for exactly one passed test; a filter
    // that matched nothing prints "0 tests" there and counts as failed.
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        report->contains(QStringLiteral("[  PASSED  ] 1 test"));
    if (!passed && wm == RealDesktop::WindowManager::Openbox)
        *report += QStringLiteral("\nthe window manager after the test: ") + desktop.managerState();
    return passed ? RealDesktopRun::Passed : RealDesktopRun::Failed;
}


namespace {

// Runs an X tool on this process's display; its output, or nothing when it
// failed.
std::optional<QByteArray> RunXTool(const QString &tool, const QStringList &args)
{
    // In the child, DISPLAY in the environment is the one the parent set.
    return RunTool(QProcessEnvironment::systemEnvironment(), tool, args);
}

} // namespace

namespace {

// What xwininfo says of a top-level window (empty when it cannot run).
QByteArray WindowInfo(const QWidget *window)
{
    // window() takes the top-level window, and winId gives it a native X window if it had none.
    return RunXTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->window()->winId())})
        .value_or(QByteArray());
}

} // namespace

QRect RealScreenRect(const QWidget *window)
{
    const QByteArray out = WindowInfo(window);
    // Lines like "Absolute upper-left X:  40" fill values[0]; the rectangle is built only when all
    // four keys were found, e.g. 40, 60, 300, 200 → QRect(40, 60, 300, 200). The match is
    // case-sensitive, so "Border width:" does not count as "Width:".
    int values[4] = {0, 0, 0, 0};
    const char *keys[4] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
    int found = 0;
    for (const QByteArray &line : out.split('\n')) {
        for (int i = 0; i < 4; ++i) {
            const int at = line.indexOf(keys[i]);
            if (at >= 0) {
                values[i] = line.mid(at + int(qstrlen(keys[i]))).trimmed().toInt();
                ++found;
            }
        }
    }
    return found == 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
}

bool RealIsViewable(const QWidget *window)
{
    // Other map states (IsUnmapped, IsUnviewable) lack this text, and so does empty output from a
    // failed run.
    return WindowInfo(window).contains("Map State: IsViewable");
}

namespace {

// The frame extents the window manager announces on the window
// (_NET_FRAME_EXTENTS: left, right, top, bottom).
std::optional<QMargins> RealFrameMargins(const QWidget *window)
{
    const QByteArray out = RunXTool(QStringLiteral("xprop"), {QStringLiteral("-id"),
                                                              QString::number(window->window()->winId()),
                                                              QStringLiteral("_NET_FRAME_EXTENTS")})
                               .value_or(QByteArray());
    // With the property unset xprop prints no '=', so the window has no announced frame yet.
    const int eq = out.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    const QList<QByteArray> v = out.mid(eq + 1).split(',');
    if (v.size() != 4)
        return std::nullopt;
    // xprop prints "= 1, 1, 23, 4" as left, right, top, bottom, and QMargins takes left, top,
    // right, bottom, hence indices 0, 2, 1, 3: QMargins(1, 23, 1, 4).
    return QMargins(v[0].trimmed().toInt(), v[2].trimmed().toInt(), v[1].trimmed().toInt(), v[3].trimmed().toInt());
}

} // namespace

QRect RealFrameRect(const QWidget *window)
{
    const QRect client = RealScreenRect(window);
    // Adding margins grows the rectangle: (40, 60, 300, 200) with margins (1, 23, 1, 4) gives (39,
    // 37, 302, 227); an unknown client rectangle stays empty.
    return client.isEmpty() ? client : client + RealFrameMargins(window).value_or(QMargins());
}

namespace {

// What the X server holds of a window and of the desktop, for a failure's
// report: the window's map state and parent, its manager-facing
// properties, and the root window's desktop properties.
QString WhatTheServerSays(const QWidget *window)
{
    // Every part falls back to a placeholder, so a report is always produced.
    const QString id = QString::number(window->window()->winId());
    const QByteArray info = RunXTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id, QStringLiteral("-tree")})
                                .value_or(QByteArrayLiteral("(xwininfo failed)"));
    const QByteArray props = RunXTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id})
                                 .value_or(QByteArrayLiteral("(xprop failed)"));
    const QByteArray root =
        RunXTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                          QStringLiteral("_NET_NUMBER_OF_DESKTOPS"), QStringLiteral("_NET_CURRENT_DESKTOP"),
                                          QStringLiteral("_NET_CLIENT_LIST")})
            .value_or(QByteArrayLiteral("(xprop -root failed)"));
    return QStringLiteral("xwininfo -tree:\n%1\nxprop:\n%2\nroot:\n%3")
        .arg(QString::fromLocal8Bit(info), QString::fromLocal8Bit(props), QString::fromLocal8Bit(root));
}

} // namespace

::testing::AssertionResult WaitUntilFramed(QWidget *window, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Both waits share one deadline, and each gets at least 1 ms.
    const auto left = [&] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    if (!QTest::qWaitForWindowExposed(window, left()))
        return ::testing::AssertionFailure()
               << "the window was not exposed within " << timeoutMs / 1000 << " s (shown by Qt: " << window->isVisible()
               << ", mapped by the X server: " << RealIsViewable(window) << ")\n"
               << WhatTheServerSays(window).toStdString();
    // A frame is awaited only when the parent started openbox and the window asks for a frame.
    const bool framedByManager = qEnvironmentVariable(kDesktopVariable) == QStringLiteral("openbox") &&
                                 !(window->windowFlags() & Qt::FramelessWindowHint);
    // Any frame extents count, whatever their values.
    if (!framedByManager || QTest::qWaitFor([&] { return RealFrameMargins(window).has_value(); }, left()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exposed, but the window manager announced no frame (_NET_FRAME_EXTENTS) within "
                                         << timeoutMs / 1000 << " s; the X server shows the client at "
                                         << RealScreenRect(window).x() << "," << RealScreenRect(window).y()
                                         << ", viewable: " << RealIsViewable(window);
}

bool RealClick(const QPoint &global)
{
    // xdotool runs the commands in order: move the pointer, then click button 1; true means only
    // that xdotool exited with 0.
    return RunXTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool RealDoubleClick(const QPoint &global)
{
    // Two clicks of button 1, 80 ms apart.
    return RunXTool(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                     QStringLiteral("80"), QStringLiteral("1")})
        .has_value();
}

bool RealDrag(const QPoint &from, const QPoint &to)
{
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    // in steps, as a hand moves: the window manager follows the motion
    for (int step = 1; step <= 4; ++step) {
        // From (0, 0) to (100, 40) the steps land at (25, 10), (50, 20), (75, 30) and (100, 40),
        // with 50 ms between moves.
        const QPoint at = from + (to - from) * step / 4;
        args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(at.x()) << QString::number(at.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup") << QStringLiteral("1");
    return RunXTool(QStringLiteral("xdotool"), args).has_value();
}

bool SaveScreen(const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // grabWindow(0) grabs the whole screen; false when there is no screen or the picture cannot be
    // saved.
    return screen && screen->grabWindow(0).save(path);
}
