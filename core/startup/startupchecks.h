#pragma once
#include <QString>

#include <memory>

class QLockFile;

// The checks the program runs before its first window, in this order. Each
// failing check ends the program: the single-instance check silently, the
// others with their own message (ShowInfoBox). Only the database engine
// test writes the error log (kStartupLogCode), saying what it found.

// Error-log code of failures at start-up and of an exception that escapes
// the entry function.
inline const QString kStartupLogCode = QStringLiteral("P_10000");

// The start of the message of a start-up step that raised, followed by the
// failure's text.
inline const QString kStartupFailedText = QStringLiteral("系统启动失败！详细信息：");

// The single-instance lock: a QLockFile named by the application title in the
// user's runtime folder. Held for the life of the process. An instance that
// is ending says so beside it (MarkEnding): a start meanwhile waits for it
// (at most kEndingInstanceWaitSeconds) and then runs, or says
// kInstanceEndingText; a start while an instance runs on ends silently, once
// it has looked for the mark for kEndingMarkGraceMs (so a start made just
// as the other instance is told to end, before it could mark it, is not
// refused in silence).
class SingleInstanceLock {
public:
    SingleInstanceLock();
    ~SingleInstanceLock();
    // config.ini [Other] MoreSoft not 0: writes 0 back and lets this start run
    // once without looking at the lock; raises ConfigWriteError when 0
    // cannot be written (the start must then end). Otherwise takes the lock;
    // false when another instance holds it. A lock that cannot be made at
    // all (no runtime folder) does not stop the program.
    bool CheckSingleInstance();
    // Where the lock lives: <runtime folder>/<title>.lock.
    static QString LockPath();
    // Where an ending instance writes its process id: <lock>.ending.
    static QString EndingMarkPath();
    // The instance of this process is ending (its exit has begun): marks
    // the lock it holds; nothing when this process holds none.
    static void MarkEnding();
    // The process ends without unwinding (EndProcessNow): its mark goes and
    // its lock is let go now, so that a start waiting for it runs at once.
    static void LetGoBeforeTheEnd();
    // The last check refused the start because the instance holding the
    // lock was still ending after the wait.
    bool refusedWhileEnding() const { return refusedWhileEnding_; }

private:
    bool takeLock();
    std::unique_ptr<QLockFile> lock_;
    bool refusedWhileEnding_ = false;
};

inline constexpr int kEndingInstanceWaitSeconds = 10;
inline constexpr int kEndingMarkGraceMs = 2000;
inline const QString kInstanceEndingText = QStringLiteral("程序正在退出，请稍候再启动");

// Whether the three database files exist; the first missing one shows
// "数据文件丢失！", "表格文件丢失！" or "更新文件丢失！" (data, grid, update).
bool CheckRequiredDataFiles();

// Whether the main database is one of the program's and opens: a file that
// is empty, is no database or lacks the program's tables is refused without
// anything being written into it. A refusal shows
// "当前操作系统未安装数据库引擎！" and logs what was found; one whose cause the
// engine's code gives as a full disk (SQLITE_FULL, or its log or shared-memory
// file refused with ENOSPC/EDQUOT: EngineFailureCode) says so instead:
// "磁盘空间不足，数据文件无法打开（程序文件夹 … 所在的磁盘已满）。请先腾出磁盘空间，
// 再启动本程序。", shown whether or not the error log can take it. A database whose
// stored version is above the program's (gDbSchemaVersion) is refused the
// same way, before anything is written, with NewerDatabaseRefusalText.
bool TestDatabaseEngine();

// "该数据来自更高版本的程序（数据库版本 N，本程序为 M），本程序不能打开。…"
QString NewerDatabaseRefusalText(int databaseVersion);
