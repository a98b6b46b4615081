#pragma once
// What a killed backup leaves beside its archive, and its removal at the next
// start.
//
// Every backup (退出备份, 手动备份, the upgrade's backup) writes its archive
// beside the archive's name and renames it into place (WriteBackupArchive):
// the writer's hidden file ".<stem>-XXXXXX.part" and, while libzip closes the
// archive, libzip's own "….part.XXXXXX" beside that one. A kill in between
// leaves them. So while an archive is written, a note in the work folder
// (T_Zip) names the archive by its whole name and the writer's file by its
// exact name, written and synced before that file is made: the next start
// reads every note whose writer is gone and removes the files each names,
// and only those (LeftTemporaryFiles, core/util/fileutil.h), wherever the
// archive was to go (B_path, 自动备份数据, the target the operator chose).
//
// A note is held locked (flock) while its backup runs. The note of the work
// folder (kArchiveNoteName) is locked before it is changed; a backup that
// finds it held by another instance on the same program folder takes a note
// of its own ("-XXXXXX" after the name). The work folder's emptying leaves
// the notes (EmptyWorkFolder, core/programfiles.h), so no instance removes or
// overwrites another's.
#include "core/util/durablewriter.h"

#include <QString>
#include <QStringList>

// The note of one archive being written; it goes when this goes.
class ArchiveBeingWritten {
public:
    // Takes a note (the work folder's, or one of its own when another
    // instance holds that one; a note whose writer is gone is first cleared
    // of the files it names) and writes the archive's whole name into it,
    // synced, before anything of the archive exists. Raises ArchiveError
    // (admin/backuparchive.h) when it cannot: the backup then fails before
    // writing anything.
    explicit ArchiveBeingWritten(const QString &archive);
    ~ArchiveBeingWritten();
    ArchiveBeingWritten(const ArchiveBeingWritten &) = delete;
    ArchiveBeingWritten &operator=(const ArchiveBeingWritten &) = delete;

    // The note's path (the work folder's note, or one of its own).
    QString path() const { return path_; }
    // Names, in the note, the file the archive is about to be written into
    // (its whole path), synced before the file is made: the announcement
    // FileBesideTarget asks for. Empty, or why it cannot be noted.
    QString nameTemporary(const QString &temporaryPath);
    FileBesideTarget::Announce announcement();

private:
    QString write(const QString &temporaryPath);

    QString archive_;
    QString path_;
    int fd_ = -1;
};

// gExeDir/T_Zip/.archive-being-written: the work folder's note.
QString ArchiveNotePath();

// The notes in the work folder now (the work folder's and those of their
// own), by name.
QStringList ArchiveNotePaths();

// At start, under the single-instance lock and before the data module
// empties T_Zip: for every note whose writer is gone (its lock not held),
// removes the files it names (the writer's file and libzip's beside it, in
// the archive's folder) and the note. A note another instance's backup
// holds is left alone. A note of an earlier build names the archive alone:
// its files are found by their form (TemporariesBesideTarget), and left,
// with a word in the error log, where that form cannot tell them from
// another archive's. What cannot be removed is written to the error log
// (kBackupErrorCode). Returns the files removed.
QStringList RemoveKilledBackupTemporaries();
