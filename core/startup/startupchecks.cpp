#include "core/startup/startupchecks.h"

#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/infobox.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

SingleInstanceLock::SingleInstanceLock() = default;
SingleInstanceLock::~SingleInstanceLock() = default;

QString SingleInstanceLock::LockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(AppTitle() + QStringLiteral(".lock"));
}

bool SingleInstanceLock::CheckSingleInstance()
{
    const QString section = QStringLiteral("Other"), key = QStringLiteral("MoreSoft");
    if (ReadConfigInt(section, key, 0) != 0) {
        try {
            WriteConfigInt(section, key, 0);
        } catch (const ConfigWriteError &) {
            // the switch stays set; this start still runs
        }
        return true;
    }
    lock_ = std::make_unique<QLockFile>(LockPath());
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (lock_->tryLock(0))
        return true;
    return lock_->error() != QLockFile::LockFailedError;
}

bool CheckRequiredDataFiles()
{
    static const struct {
        DatabaseKind kind;
        const char16_t *message;
    } files[] = {
        {DatabaseKind::Data, u"数据文件丢失！"},
        {DatabaseKind::GridCfg, u"表格文件丢失！"},
        {DatabaseKind::UpdateCfg, u"更新文件丢失！"},
    };
    for (const auto &f : files) {
        if (!QFile::exists(DatabaseFilePath(f.kind))) {
            ShowInfoBox(QString::fromUtf16(f.message));
            return false;
        }
    }
    return true;
}

bool TestDatabaseEngine()
{
    try {
        SqlConnection conn(gDbConnDefName);
        conn.scalar(QStringLiteral("select count(*) from sqlite_master"));
        return true;
    } catch (const std::exception &) {
        ShowInfoBox(QStringLiteral("当前操作系统未安装数据库引擎！"));
        return false;
    }
}
