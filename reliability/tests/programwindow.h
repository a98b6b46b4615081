#pragma once
// The main window of the program with every subsystem's windows registered as
// the program registers them, on a fixture database, an administrator logged
// in; for the tests that go through every command or every window.
#include "shell/main/commandtable.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"

#include <QMap>
#include <gtest/gtest.h>

#include <memory>

class TFrm_Main;
class QWidget;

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

    FixtureDb fx;
    std::unique_ptr<MessageBoxAnswerer> answerer_;

private:
    std::unique_ptr<TFrm_Main> main_;
    int errorLogEntriesAtStart_ = 0;
};
