/*
 * Compacts the main database through VacuumDatabase and turns the outcome into the text the
 * operator sees. Idle connections are closed before the rebuild, and the connection setup is done
 * again on every path afterwards. A failure is written to the error log. An interruption is logged
 * with its own text, and its message carries no reason.
 */
#include "admin/compaction.h"

#include "admin/databasecopy.h"
#include "core/db/databasefiles.h"
#include "core/db/datamodule.h"
#include "core/db/sqlerror.h"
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
    QString result;
    QString reason;
    try {
        if (path.isEmpty()) {
            reason = QStringLiteral("找不到主数据库");
        } else {
            VacuumDatabase(path, kCompactBusyWaitMs, stop);
            result = QStringLiteral("压缩成功！");
        }
    } catch (const DatabaseCopyError &e) {
        // DatabaseCopyError is caught first so its reason is shown as given; any other exception
        // is turned into text by ExceptionText.
        reason = e.reason(); // in the operator's words already
    } catch (const std::exception &e) {
        reason = ExceptionText(e);
    }
    // An empty result means the rebuild did not finish, including an empty path.
    if (result.isEmpty()) {
        // the database is as it was
        if (stop && stop->interrupted()) {
            // The interruption leaves the reason out of the message, because the log text already
            // says why.
            WriteErrorLog(0, -1, 0, kCompactionLogCode, kCompactionInterruptedText);
            result = kCompactionFailedText;
        } else {
            WriteErrorLog(0, -1, 0, kCompactionLogCode, kCompactionFailedLogText + reason);
            result = kCompactionFailedText + QStringLiteral("\r\n原因：") + reason;
        }
    }
    // This runs after success and failure alike, because the idle connections were closed before
    // the attempt.
    if (Clt_DM1)
        Clt_DM1->SetupConnectionPool();
    else
        RegisterProgramConnections();
    return result;
}
