#include "admin/compaction.h"

#include "admin/databasecopy.h"
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"

namespace {

constexpr int kCompactBusyWaitMs = 2000;

} // namespace

QString CompactMainDatabase()
{
    const QString path = ConnectionDefinitionPath(gDbConnDefName);
    CloseIdleConnections();
    QString result = QStringLiteral("压缩失败！");
    try {
        if (!path.isEmpty()) {
            VacuumDatabase(path, kCompactBusyWaitMs);
            result = QStringLiteral("压缩成功！");
        }
    } catch (const std::exception &) {
        // the database is as it was
    }
    if (Clt_DM1)
        Clt_DM1->SetupConnectionPool();
    else
        RegisterProgramConnections();
    return result;
}
