#include "core/settings/runtimestate.h"

#include <QMutex>
#include <QMutexLocker>

std::atomic<int> gSmsSenderState{0};
std::atomic<int> gSmsSenderStop{0};
std::atomic<bool> gUpdateCancelled{true};

namespace {
QMutex gStateMutex;
SmsStatusTexts gSmsStatus;
QString gUpdaterPath;
} // namespace

SmsStatusTexts CurrentSmsStatus()
{
    QMutexLocker lock(&gStateMutex);
    return gSmsStatus;
}

void ReplaceSmsStatus(const SmsStatusTexts &texts)
{
    QMutexLocker lock(&gStateMutex);
    gSmsStatus = texts;
}

QString UpdaterExePath()
{
    QMutexLocker lock(&gStateMutex);
    return gUpdaterPath;
}

void SetUpdaterExePath(const QString &path)
{
    QMutexLocker lock(&gStateMutex);
    gUpdaterPath = path;
}
