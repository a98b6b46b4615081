#pragma once
// What the process asks of the file system about durability, recorded while a
// FileSyncRecording lives: the test binary puts its own rename, renameat,
// renameat2, linkat (Qt names an unnamed temporary file with it), fsync and
// fdatasync in front of the C library's (the program's code and Qt's call
// them through the dynamic linker) and logs each call with full paths before
// passing it on.
#include <QList>
#include <QString>

struct FileSyncEvent {
    enum Kind { Sync, Rename } kind = Sync;
    QString path;   // Sync: the file or folder synced; Rename: the new name
    QString source; // Rename: the old name
};

class FileSyncRecording {
public:
    FileSyncRecording();
    ~FileSyncRecording();
    // The calls so far (renames that failed are left out).
    QList<FileSyncEvent> events() const;
    // Every rename (or link) onto a path below `folder` that was not preceded
    // by a sync of its source file and followed by a sync of the target's
    // folder, one line each ("a -> b: ..."); empty when all were durable. A
    // name that is itself renamed away later is only a step on the way and
    // is not checked.
    QStringList undurableRenames(const QString &folder) const;
    // From now on every sync of a folder fails with `error` (EIO: the disk
    // lost the write), as long as this recording lives.
    void failFolderSyncs(int error);
};
