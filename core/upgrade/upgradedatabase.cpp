#include "core/upgrade/upgradedatabase.h"

#include "core/db/sqlconnection.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"
#include "core/util/errorlog.h"

#include <QList>

namespace {

struct Statement {
    int recid = 0;
    QString content;
};

// The statements of one pass of one version, by recid.
QList<Statement> PassStatements(SqlConnection &update, bool firstPass, int version)
{
    QList<Statement> list;
    SqlQuery q = update.query(
        QStringLiteral("select recid,content from detaildb where flag=? and versionno=? order by recid asc"),
        {firstPass ? 1 : 0, version});
    while (q.next())
        list.append({int(q.intValue(0)), q.textValue(1)});
    return list;
}

// Where a failure happened, for its error-log entry.
struct Progress {
    QString code = QStringLiteral("U_10002");
    int recid = 0;
};

} // namespace

bool UpgradeDatabase(const QString &dataDefinition, const QString &updateDefinition, int targetVersion)
{
    Progress at;
    try {
        SqlConnection data(dataDefinition);
        qlonglong rowId = 0;
        int current = 0;
        {
            SqlQuery q = data.query(
                QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"));
            if (!q.next())
                return false;
            rowId = q.intValue(0);
            bool ok = false;
            current = q.textValue(1).trimmed().toInt(&ok);
            if (!ok)
                throw SqlError(QStringLiteral("the stored database version '%1' is not a number").arg(q.textValue(1)));
        }
        if (current >= targetVersion)
            return true;

        SqlConnection update(updateDefinition);
        SqlTransaction tx(data);
        for (const bool firstPass : {true, false}) {
            for (int v = current + 1; v <= targetVersion; ++v) {
                at = {QStringLiteral("U_10002"), 0};
                const QList<Statement> statements = PassStatements(update, firstPass, v);
                at.code = firstPass ? QStringLiteral("U_10000") : QStringLiteral("U_10001");
                for (const Statement &s : statements) {
                    at.recid = s.recid;
                    for (const QString &statement : SplitSqlStatements(s.content))
                        data.exec(statement);
                }
            }
        }
        at.code = QStringLiteral("U_10001");
        data.exec(QStringLiteral("update xt_accountset set cfgvalues=? where accountsetid=?"),
                  {QString::number(targetVersion), rowId});
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        WriteErrorLog(0, at.recid, -1, at.code, ExceptionText(e));
        return false;
    }
}

void UpgradeDatabase()
{
    UpgradeDatabase(gDbConnDefName, gUpdateCfgConnDefName, gDbSchemaVersion);
}
