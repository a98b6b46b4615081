#pragma once
// A real X desktop for the tests that check what a window manager does to
// the program's windows (placement, frames, the window stack): a virtual X
// server (Xvfb) of 1366×768 with the openbox window manager on it.
//
// A test runs on it through RUN_ON_REAL_DESKTOP: the test executable starts
// the desktop, runs this one test again in a child process of itself on the
// xcb platform of that display, and takes the child's verdict. In the child
// the macro does nothing and the rest of the body runs on the real desktop.
//
//   TEST(Login, ListDropsUnderItsBox)
//   {
//       RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
//       ... // runs under openbox; QGuiApplication::platformName() == "xcb"
//   }
//
// Xvfb, openbox, xprop, xwininfo, xmessage and xdotool come from scripts/install-deps.sh; only where they
// are really missing is the test skipped. Every wait is bounded.
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

class RealDesktop
{
public:
    enum class WindowManager { Openbox, None };

    explicit RealDesktop(WindowManager wm = WindowManager::Openbox, QSize screen = QSize(1366, 768));
    ~RealDesktop();
    RealDesktop(const RealDesktop &) = delete;
    RealDesktop &operator=(const RealDesktop &) = delete;

    // Xvfb, openbox and xprop are installed (the binaries a desktop needs).
    static bool Available(QString *missing = nullptr);

    bool running() const { return !display_.isEmpty() && error_.isEmpty(); }
    QString error() const { return error_; }
    // ":<n>", the display the server listens on.
    QString display() const { return display_; }
    // This process's environment with DISPLAY set to the desktop and the
    // xcb platform chosen.
    QProcessEnvironment environment() const;
    // Whether the window manager still runs, how it ended, and what it said.
    QString managerState();

private:
    bool startServer(QSize screen);
    bool startWindowManager();
    // Maps a window of its own and waits, to the deadline, until the manager
    // frames it (the manager's start is over).
    bool frameProbe(const QProcessEnvironment &env, const QDeadlineTimer &deadline);
    // One try of it: a window of its own; what the server showed when the
    // manager did not take it goes to `seen`.
    bool frameOneProbe(const QProcessEnvironment &env, int attempt, const QDeadlineTimer &deadline, QString *seen);

    QProcess server_;
    QProcess wm_;
    QString display_;
    QString error_;
    QString probeReport_;
};

// The kind of desktop this process runs its test on: set in the child of
// RUN_ON_REAL_DESKTOP, empty otherwise.
bool RunningOnRealDesktop();
// Whether that desktop has a window manager (openbox).
bool RealDesktopHasWindowManager();

enum class RealDesktopRun { InChild, Passed, Failed, Missing };
// In the parent: starts the desktop, runs the current test in a child of this
// executable on it (bounded by `timeoutMs`) and says how it went; `report`
// gets the child's output (or what was missing). In the child: InChild.
RealDesktopRun RunCurrentTestOnRealDesktop(RealDesktop::WindowManager wm, QString *report,
                                           int timeoutMs = 180000);

#define RUN_ON_REAL_DESKTOP(wm)                                                                          \
    do {                                                                                                 \
        QString realDesktopReport_;                                                                      \
        switch (RunCurrentTestOnRealDesktop((wm), &realDesktopReport_)) {                                \
        case RealDesktopRun::InChild:                                                                    \
            break;                                                                                       \
        case RealDesktopRun::Missing:                                                                    \
            GTEST_SKIP() << realDesktopReport_.toStdString();                                            \
        case RealDesktopRun::Passed:                                                                     \
            return;                                                                                      \
        case RealDesktopRun::Failed:                                                                     \
            ADD_FAILURE() << "on the real desktop:\n" << realDesktopReport_.toStdString();               \
            return;                                                                                      \
        }                                                                                                \
    } while (0)

class QWidget;
// The bound of a test's wait for what the window manager or the program
// does on the desktop (a new size, a window placed, a list loaded): a
// loaded machine stretches each of them to many seconds, and a wait that
// ends early fails a test whose program did nothing wrong.
inline constexpr int kDesktopWaitMs = 60000;

// Waits, bounded, until the window is shown and, under a window manager,
// framed (frameless windows and a desktop without a manager: once shown).
// The bound is for a loaded machine (the desktop, its manager and a
// sanitized test program share two cores); a failure says what was seen.
::testing::AssertionResult WaitUntilFramed(QWidget *window, int timeoutMs = 60000);

// Where the X server really shows a top-level window's client area, read
// with xwininfo (not Qt's idea of it); an empty rectangle when unknown.
QRect RealScreenRect(const QWidget *window);
// The same with the window manager's frame around it (title bar and
// border, as the manager announces them); the client rectangle where
// nothing frames the window.
QRect RealFrameRect(const QWidget *window);

// Whether the X server shows the window now (mapped and viewable): a window
// that Qt has hidden stays viewable until its requests reach the server.
bool RealIsViewable(const QWidget *window);

// A click of the left button at a point of the screen, through the X server
// (xdotool): the window really on top there gets it, as a person's click.
bool RealClick(const QPoint &global);

// A double click of the left button at a point of the screen, through the
// X server (a window's title bar maximises or restores the window, say).
bool RealDoubleClick(const QPoint &global);

// Drags with the left button from one point of the screen to another,
// through the X server (a window moved by its title bar, say).
bool RealDrag(const QPoint &from, const QPoint &to);

// Saves a picture of the whole screen (for the screenshots of a walk).
bool SaveScreen(const QString &path);
