/*
 * Ends the process at once with the code held in an atomic, after logging why and removing what
 * unfinished work leaves behind.
 */
#include "core/startup/processend.h"

#include "core/startup/startupchecks.h"
#include "core/util/errorlog.h"
#include "core/util/durablewriter.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<int> gEndCode{0};

} // namespace

QString ProcessEndLogText(int works, int waitedSeconds)
{
    return QStringLiteral("退出时仍有 %1 项操作未结束，已等待 %2 秒，程序就此结束；其未完成的修改不会保存。")
        .arg(works)
        .arg(waitedSeconds);
}

void EndProcessNow(const QString &logText)
{
    WriteErrorLog(0, -1, -1, kProcessEndLogCode, logText);
    SingleInstanceLock::LetGoBeforeTheEnd();
    ClearTmpFolder();
    RemoveUnfinishedFiles(); // last, right before the end
    // _exit skips the C library's flushing, so every open output stream is flushed here by hand.
    std::fflush(nullptr);
    ::_exit(gEndCode.load());
}

void SetProcessEndCode(int code)
{
    gEndCode.store(code);
}
