/*
 * Turns an exception raised during a database upgrade into a pair of reason and remedy in the
 * clerk's words, and joins such a pair into the message shown at the login. DescribeUpgradeFailure
 * sorts the exception into a kind by its SQLite primary result code, puts that kind and the raised
 * message into a sentence for the stage, and picks the remedy from the kind. A failure at the
 * backup stage skips the sorting. MissingStepsFailure and UpdateInUseFailure build fixed pairs for
 * failures that raise nothing, and UpgradeFailureMessage adds whether the data changed and whether
 * the program goes on.
 */
#include "core/upgrade/upgradefailure.h"

#include "core/db/sqlerror.h"

#include <sqlite3.h>

namespace {

// Ours marks a failure that carries no engine code, so its raised text is shown on its own without
// a kind in front of it.
enum class FailureKind { InUse, DiskFull, NotWritable, Damaged, Other, Ours };

// Ours: a failure the program words itself (no code of the engine).
FailureKind KindOf(const std::exception &e)
{
    // A null cast result means the exception is not an SqlError; a code of 0 means the engine gave
    // no code. Either way the wording is the program's own.
    const auto *sql = dynamic_cast<const SqlError *>(&e);
    if (!sql || sql->code() == 0)
        return FailureKind::Ours;
    // Masking with 0xff reduces an extended result code to its primary code. For example,
    // SQLITE_BUSY_SNAPSHOT (517) & 0xff is 5, which is SQLITE_BUSY, so it counts as InUse; codes
    // not listed, such as an I/O error, fall to Other.
    switch (sql->code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::InUse;
    case SQLITE_FULL:
        return FailureKind::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return FailureKind::NotWritable;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    default:
        return FailureKind::Other;
    }
}

// Gives Other and Ours the same general wording. Ours never reaches the caller with this text,
// because DescribeUpgradeFailure uses the raised message alone for it.
QString KindText(FailureKind kind)
{
    switch (kind) {
    case FailureKind::InUse: return QStringLiteral("数据文件正被其他程序使用");
    case FailureKind::DiskFull: return QStringLiteral("磁盘空间不足");
    case FailureKind::NotWritable: return QStringLiteral("数据文件不能写入");
    case FailureKind::Damaged: return QStringLiteral("数据文件已损坏");
    case FailureKind::Other:
    case FailureKind::Ours: break;
    }
    return QStringLiteral("数据库出错");
}

const QString kSendTheLog = QStringLiteral("请把程序文件夹中 ErrorLog 文件夹里今天的错误日志发给服务商，处理好后再启动本程序。");

// Only the three kinds the clerk can clear alone get their own step. Damaged, Other and Ours all
// ask for today's error log to be sent.
QString RemedyOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::InUse:
        return QStringLiteral("请先关闭使用数据文件的其他程序（例如数据库查看工具），再启动本程序。");
    case FailureKind::DiskFull: return QStringLiteral("请先腾出磁盘空间，再启动本程序。");
    case FailureKind::NotWritable: return QStringLiteral("请确认程序文件夹和其中的数据文件可以写入，再启动本程序。");
    case FailureKind::Damaged:
    case FailureKind::Other:
    case FailureKind::Ours: break;
    }
    return kSendTheLog;
}

// The message raised, trimmed of a closing full stop (the sentence adds its own).
QString Raised(const std::exception &e)
{
    // Trims first so that trailing blanks cannot hide the stop. The loop then drops repeated stops
    // of either width, so "x。." becomes "x" and the templates that add "。" after it do not double
    // it.
    QString text = ExceptionText(e).trimmed();
    while (text.endsWith(u'。') || text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

UpgradeFailure DescribeUpgradeFailure(UpgradeStage stage, int version, int recid, const std::exception &e,
                                      bool goesOn)
{
    // The backup's reason is its raised text as it stands. The hint about another local backup
    // path is added only when the program goes on, since only then can the clerk reach that
    // window.
    if (stage == UpgradeStage::Backup) {
        return {QStringLiteral("升级前无法备份数据：%1。").arg(Raised(e)),
                QStringLiteral("请确认备份文件夹可以写入、磁盘空间足够，再启动本程序")
                    + (goesOn ? QStringLiteral("；也可以在 工具 → 备份配置 中另选本地备份路径。") : QStringLiteral("。"))};
    }
    const FailureKind kind = KindOf(e);
    // For example, a full disk gives the kind's text followed by the engine's message in
    // full-width brackets; Ours gives the raised message alone.
    const QString what =
        kind == FailureKind::Ours ? Raised(e) : KindText(kind) + QStringLiteral("（") + Raised(e) + QStringLiteral("）");
    QString reason;
    switch (stage) {
    case UpgradeStage::Open:
        reason = QStringLiteral("无法读取数据库的版本：%1。").arg(what);
        break;
    case UpgradeStage::ReadSteps:
        reason = QStringLiteral("无法读取更新文件中第 %1 版的升级步骤：%2。").arg(version).arg(what);
        break;
    case UpgradeStage::Begin:
        reason = QStringLiteral("无法开始升级：%1。").arg(what);
        break;
    case UpgradeStage::FirstPass:
    case UpgradeStage::SecondPass:
        reason = QStringLiteral("第 %1 版的升级语句（编号 %2）执行失败：%3。").arg(version).arg(recid).arg(what);
        break;
    case UpgradeStage::StepHook:
        reason = QStringLiteral("第 %1 版的数据修复失败：%2。").arg(version).arg(what);
        break;
    case UpgradeStage::StoreVersion:
    // Backup returns before the switch, so this label only completes the switch over every stage.
    case UpgradeStage::Backup:
        reason = QStringLiteral("保存新的数据库版本失败：%1。").arg(what);
        break;
    }
    // The remedy depends on the kind alone, not on the stage.
    return {reason, RemedyOf(kind)};
}

UpgradeFailure MissingStepsFailure(int version)
{
    return {QStringLiteral("更新文件缺少第 %1 版的升级步骤。").arg(version),
            QStringLiteral("请重新安装本程序后再启动。")};
}

UpgradeFailure UpdateInUseFailure(const QString &fileName)
{
    return {QStringLiteral("更新文件 %1 正被其他程序打开，本程序无法读取其中的升级步骤。").arg(fileName),
            QStringLiteral("请先关闭打开该文件的程序（例如数据库查看工具），再启动本程序；无需重新安装。")};
}

QString UpgradeFailureMessage(const UpgradeFailure &failure, int storedVersion, bool goesOn)
{
    QString text = QStringLiteral("数据升级失败！") + failure.reason;
    // A stored version of 0 or less means the version is not known, so only "unchanged" is said
    // without a number.
    text += storedVersion > 0 ? QStringLiteral("数据仍为第 %1 版，未作任何修改。").arg(storedVersion)
                              : QStringLiteral("数据未作任何修改。");
    if (goesOn)
        text += QStringLiteral("本程序可以在该版本的数据上继续工作，登陆后照常使用即可，下次启动时会再次升级。");
    return text + failure.remedy;
}
