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
// Xvfb, openbox and xprop come from scripts/install-deps.sh; only where they
// are really missing is the test skipped. Every wait is bounded.
#include <QProcess>
#include <QProcessEnvironment>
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

private:
    bool startServer(QSize screen);
    bool startWindowManager();

    QProcess server_;
    QProcess wm_;
    QString display_;
    QString error_;
};

// The kind of desktop this process runs its test on: set in the child of
// RUN_ON_REAL_DESKTOP, empty otherwise.
bool RunningOnRealDesktop();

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

// The frame the window manager put around a top-level window: its outer
// rectangle on the screen (QWidget::frameGeometry once the manager has
// framed it). Waits, bounded, until the window is mapped and framed (on a
// desktop without a manager it returns at once).
class QWidget;
bool WaitUntilFramed(QWidget *window, int timeoutMs = 10000);

// Saves a picture of the whole screen (for the screenshots of a walk).
bool SaveScreen(const QString &path);
