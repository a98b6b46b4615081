#include "core/util/fileutil.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QDir::Filters kAllEntries =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void CopyFolderInto(const QString &source, const QString &target, const QString &skip)
{
    if (!QDir().mkpath(target))
        return;
    const QFileInfoList entries = QDir(source).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        const QString to = QDir(target).filePath(entry.fileName());
        if (entry.isDir()) {
            if (entry.isSymLink() || entry.absoluteFilePath() == skip)
                continue;
            CopyFolderInto(entry.absoluteFilePath(), to, skip);
        } else if (entry.isFile()) {
            if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
                QFile::remove(to);
            QFile::copy(entry.absoluteFilePath(), to);
        }
    }
}

} // namespace

void CopyFolder(const QString &source, const QString &target)
{
    const QFileInfo src(source);
    if (source.isEmpty() || !src.isDir())
        return;
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    CopyFolderInto(src.absoluteFilePath(), targetPath, QDir::cleanPath(targetPath));
}

void DeleteFolderContents(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteFolderContents(entry.absoluteFilePath());
            QDir().rmdir(entry.absoluteFilePath());
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

void ClearTmpFolder()
{
    const QString tmp = ExePath(QStringLiteral("Tmp"));
    if (!QFileInfo(tmp).isDir())
        return;
    DeleteFolderContents(tmp);
    QDir().rmdir(tmp);
}
