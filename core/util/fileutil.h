#pragma once
#include <QString>

// Folder helpers. None of them raises; what cannot be copied or deleted is
// left as it is.

// Copies the folder `source` with everything below it into `target`
// (created with its parents), overwriting files of the same name. Nothing
// happens when the source does not exist. Symbolic links to folders are not
// followed, and a target inside the source is not copied into itself.
void CopyFolder(const QString &source, const QString &target);

// Deletes everything below `folder` (hidden entries included); the folder
// itself stays. Nothing happens for an empty path or a missing folder.
// Symbolic links are removed, never followed.
void DeleteFolderContents(const QString &folder);

// Removes gExeDir/Tmp with everything in it (at shut-down).
void ClearTmpFolder();
