#include "admin/compaction.h"

#include "admin/databasecopy.h"
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/errorlog.h"
#include "core/util/interruption.h"

namespace {

constexpr int kCompactBusyWaitMs = 2000;

} // namespace

QString CompactMainDatabase(Interruption *stop)
{
    const QString path = ConnectionDefinitionPath(gDbConnDefName);
    CloseIdleConnections();
    QString result = kCompactionFailedText;
    try {
        if (!path.isEmpty()) {
            VacuumDatabase(path, kCompactBusyWaitMs, stop);
            result = QStringLiteral("压缩成功！");
        }
    } catch (const std::exception &) {
        // the database is as it was
        if (stop && stop->interrupted())
            WriteErrorLog(0, -1, 0, kCompactionLogCode, kCompactionInterruptedText);
    }
    if (Clt_DM1)
        Clt_DM1->SetupConnectionPool();
    else
        RegisterProgramConnections();
    return result;
}
