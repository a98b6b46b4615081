/*
 * Points gExeDir at the object's temporary folder in the constructor and restores it in the
 * destructor. file() resolves relative paths inside that folder.
 */
#include "testsupport/tempprogramdir.h"

#include "core/paths.h"

#include <QDir>

TempProgramDir::TempProgramDir() : previous_(gExeDir)
{
    gExeDir = dir_.path();
}

TempProgramDir::~TempProgramDir()
{
    gExeDir = previous_;
}

QString TempProgramDir::file(const QString &relative) const
{
    return QDir(dir_.path()).filePath(relative);
}
