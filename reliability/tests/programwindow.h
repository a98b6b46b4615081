#pragma once
// The main window of the program with every subsystem's windows registered as
// the program registers them, on a fixture database, an administrator logged
// in; for the tests that go through every command or every window.
#include "shell/main/commandtable.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TFrm_Main;
class QWidget;

// Commands whose action leaves the test process (the main window closes, a
// program or a browser starts, the clock is set over the network, a folder
// opens on the desktop): the tests check their wiring without running them.
inline const QStringList kCommandsNotRunHere{
    QStringLiteral("B_B_Close1"), QStringLiteral("B_S_Close2"), QStringLiteral("B_T_Jsq"),  QStringLiteral("B_M_URL"),
    QStringLiteral("B_T_Sxdnsj"), QStringLiteral("B_T_Azml"),   QStringLiteral("B_T_Cwrz")};

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TFrm_Main *main() const { return main_.get(); }
    // Runs the child-window command and returns the window it opened
    // (nullptr when none), with the messages it showed in *messages.
    QWidget *openChild(const QString &command, QStringList *messages);
    void closeChildren();
    // Every row of every table of the main database, as text.
    QMap<QString, QStringList> allRows() const;
    // The entries written to today's error log since the test began.
    QStringList newErrorLogEntries() const;
    // Saves a picture of the widget as build-tree screenshots/<name>.png.
    static void screenshot(QWidget *widget, const QString &name);
    // One row of each kind the windows list: a house, a charge item, a
    // receipt with its line, a queued message and a log entry (today's).
    void addOneRowOfEach();

    // A walk through the program's windows, as a clerk reaches them: every
    // window of the main window's commands (child windows, dialogs, and what
    // an action opens; kCommandsNotRunHere left out) and,
    // in each, every window its opening buttons (新增…, 修改…, 编辑…) open,
    // once as it opened and once for each entry of its trees chosen in
    // turn, down to the windows those open. `visit` sees each window while
    // it is open and idle (again after each tree entry is chosen); every
    // window is closed without saving (questions are answered No). No hand
    // list of windows: what the buttons open is what is walked. The main
    // window itself is seen first.
    void walkWindows(const std::function<void(QWidget *window)> &visit);

    FixtureDb fx;
    std::unique_ptr<MessageBoxAnswerer> answerer_;

private:
    // Runs `step` (a click, a command) and walks the modal window it opens,
    // if any, at `depth`.
    void walkWhatOpens(const std::function<void()> &step, const std::function<void(QWidget *)> &visit, int depth);
    void walkWindow(QWidget *window, const std::function<void(QWidget *)> &visit, int depth);
    void waitIdle(QWidget *window) const;

    QList<QWidget *> walking_; // the windows of the walk open now, outermost first
    std::unique_ptr<TFrm_Main> main_;
    int errorLogEntriesAtStart_ = 0;
};
