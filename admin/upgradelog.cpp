/*
 * Reads, supplements and installs the program's upgrade log. ReadUpgradeLog gives the log file's
 * decoded text, UpgradeLogEntriesOnlyInTheDatabase takes that text and lists the database entries
 * it lacks, and InstallUpgradeLog writes DefaultUpgradeLogText into a folder without a log.
 */
#include "admin/upgradelog.h"

#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/upgrade/upgradereport.h"
#include "core/paths.h"
#include "core/util/codepage.h"
#include "core/util/durablewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStringDecoder>

QString ReadUpgradeLog()
{
    QFile f(UpgradeLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return DecodeLogText(f.readAll());
}

QString UpgradeLogEntriesOnlyInTheDatabase(const QString &fileText)
{
    QStringList missing;
    try {
        SqlConnection data(gDbConnDefName);
        // Waiting entries come before kept ones; an entry contained anywhere in the file's text is
        // skipped, and one found in both lists is added once.
        for (const QString &kept : {WaitingUpgradeLogEntries(data), KeptUpgradeLogEntries(data)})
            for (const QString &entry : SplitUpgradeLogEntries(kept))
                if (!fileText.contains(entry) && !missing.contains(entry))
                    missing << entry;
    } catch (const std::exception &) {
        return {}; // the file alone, as it is
    }
    if (missing.isEmpty())
        return {};
    // Two missing entries with an empty fileText give a heading with 2 and the missing-file
    // reason, a blank line, then both entries one per line.
    return QStringLiteral("以下 %1 条数据升级记录保存在数据库里，%2：\n\n")
               .arg(missing.size())
               .arg(fileText.isEmpty() ? QStringLiteral("升级日志文件不在或读不出")
                                       : QStringLiteral("升级日志文件里没有（文件是另一个，例如把备份恢复到新装的程序上）"))
           + missing.join(u'\n');
}

QString DefaultUpgradeLogText()
{
    return QStringLiteral(
        "物业收费管理系统 升级日志\n"
        "本文件记录程序每个版本的变化，最新的版本在最前面。\n"
        "版本号由主版本和次版本组成，Build 后是发布日期和当天的序号。\n"
        "升级前请先在 工具 → 手动备份 中备份数据；升级后第一次启动时程序会自动升级数据库结构。\n"
        "如有疑问，请访问官方网站 https://www.example.com/ 或联系您的服务商。\n"
        "\n"
        "V22.1(Build2023081801)升级内容：\n"
        "增加：备份日志按日期查看，删除记录时一并删除备份文件。\n"
        "增加：系统日志按日期和关键词查询、删除和导出。\n"
        "增加：系统设置中的编号设置显示示例编号。\n"
        "增加：在线升级只启动通过签名校验的升级程序。\n"
        "优化：备份文件只包含数据库的一致副本和打印样式。\n"
        "修正：恢复数据时损坏或来自更高版本的备份文件不再覆盖现有数据。\n"
        "2023-08-18 V22.1 正式版发布！\n"
        "\n"
        "V22.0(Build2023010101)升级内容：\n"
        "增加：收费提醒、合同提醒和生日提醒的短信发送。\n"
        "增加：收据开单时按收费周期自动续期。\n"
        "优化：业主目录分页加载。\n"
        "2023-01-01 V22.0 正式版发布！\n");
}

bool InstallUpgradeLog(const QString &programDir, QString *error)
{
    const QString path = QDir(programDir).filePath(QFileInfo(UpgradeLogPath()).fileName());
    // An existing log is kept whatever its text; only a missing one is written.
    if (QFile::exists(path))
        return true;
    // WriteFileDurably returns an empty string on success, else the reason; error may be null.
    if (const QString why = WriteFileDurably(path, "\xEF\xBB\xBF" + DefaultUpgradeLogText().toUtf8()); !why.isEmpty()) {
        if (error)
            *error = WriteFileFailureText(path, why);
        return false;
    }
    return true;
}
