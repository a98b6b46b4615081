#pragma once
#include <QDate>
#include <QString>

#include <functional>

// The work the main window hands to the data layer and the tools. Each
// member has a sound default; the program's start-up fills the database
// ones, tests put in their own.
struct MainWindowServices {
    // Start-up load, on the worker: reads the system settings, company
    // information and SMS settings; false when the load stopped early.
    std::function<bool()> loadSystemSettings;
    // Reads the defaults of a new receipt, the cashier falling back to the
    // operator named, taken on the UI thread (worker at the first load, UI
    // thread after the system dictionary).
    std::function<void(const QString &operatorName)> loadReceiptDefaults;
    // Sets the computer clock from the time server: "刷新成功！"/"刷新失败！".
    std::function<QString()> syncComputerTime;
    // Refreshes table keys (mode 0) or name codes (mode 1): empty on success.
    std::function<QString(int mode)> refreshKeysOrNameCodes;
    // Removes the Tmp folder of the program folder.
    std::function<void()> clearTmpFolder;
    // Ends the program at the end of the shut-down.
    std::function<void()> terminate;
    // Today, for the status bar.
    std::function<QDate()> today;
    // Monotonic milliseconds of the SMS stop wait.
    std::function<qint64()> clockMs;
    // Ends the process at once when work of a window still runs past the
    // exit's bound (`works` of them, `waitedSeconds` after the exit began):
    // EndProcessNow.
    std::function<void(int works, int waitedSeconds)> endProcess;
};
