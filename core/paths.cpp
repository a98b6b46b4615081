/*
 * Holds the program folder in gExeDir and builds the paths of files below it.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString gExeDir;

void InitExeDir()
{
    const QByteArray home = qgetenv("PROPFEE_HOME");
    QString dir = home.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(home);
    // cleanPath drops "." and ".." parts and a trailing slash, so "/opt/app/" and
    // "/opt/app/bin/.." give the same text.
    gExeDir = QDir::cleanPath(QDir(dir).absolutePath());
}

QString ProgramFolder() { return gExeDir; }

QString ExePath(const QString &relative)
{
    return QDir(gExeDir).filePath(relative);
}

QString PrintFolder() { return ExePath(QStringLiteral("Print")); }

QString HelpFilePath()
{
    // Checked in this order, so a .CHM beats a .doc, and either beats the shipped .html.
    for (const QString &name : {QStringLiteral("使用说明.CHM"), QStringLiteral("使用说明.doc"), kUserGuideFileName}) {
        const QString path = ExePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}
