/*
 * Keeps the installed information-box and question handlers in globals under one mutex. Each
 * setter swaps in the new handler and hands back the old one. ShowInfoBox copies the handler under
 * the lock and runs it through Synchronize only after releasing the lock, so a handler that
 * installs another does not block on it.
 */
#include "core/util/infobox.h"

#include "core/thread/syncprocedure.h"

#include <QDebug>
#include <mutex>

namespace {
std::mutex gHandlerMutex;
InfoBoxHandler gHandler;
QuestionHandler gQuestionHandler;
} // namespace

QuestionHandler SetQuestionHandler(QuestionHandler handler)
{
    std::lock_guard lock(gHandlerMutex);
    std::swap(gQuestionHandler, handler);
    return handler;
}

QuestionHandler CurrentQuestionHandler()
{
    std::lock_guard lock(gHandlerMutex);
    return gQuestionHandler;
}

InfoBoxHandler SetInfoBoxHandler(InfoBoxHandler handler)
{
    std::lock_guard lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

void ShowInfoBox(const QString &text)
{
    InfoBoxHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    if (!handler) {
        qInfo().noquote() << kInfoBoxTitle << text;
        return;
    }
    Synchronize([&] { handler(text); });
}
