#pragma once
// What a killed backup leaves beside its archive, and its removal at the next
// start.
//
// Every backup (退出备份, 手动备份, the upgrade's backup) writes its archive
// beside the archive's name and renames it into place (WriteBackupArchive):
// the writer's hidden file ".<stem>-XXXXXX.part" and, while libzip closes the
// archive, libzip's own "….part.XXXXXX" beside that one. A kill in between
// leaves them. So while an archive is written, a note in the work folder
// (T_Zip) names it: the next start reads the note and removes the temporary
// files of that archive, and only those (TemporariesBesideTarget,
// core/util/fileutil.h: names of that form for that archive, in its folder),
// wherever the archive was to go (B_path, 自动备份数据, the target the
// operator chose).
#include <QString>
#include <QStringList>

// The note of one archive being written; it goes when this goes (or with
// the work folder's emptying). A backup of another instance on the same
// folder holds its note locked, so that this one's start leaves it alone.
class ArchiveBeingWritten {
public:
    // Writes the note (synced) before anything of the archive exists.
    // Raises ArchiveError (admin/backuparchive.h) when it cannot: the backup
    // then fails before writing anything.
    explicit ArchiveBeingWritten(const QString &archive);
    ~ArchiveBeingWritten();
    ArchiveBeingWritten(const ArchiveBeingWritten &) = delete;
    ArchiveBeingWritten &operator=(const ArchiveBeingWritten &) = delete;

private:
    int fd_ = -1;
};

// gExeDir/T_Zip/.archive-being-written.
QString ArchiveNotePath();

// At start, under the single-instance lock and before the data module
// empties T_Zip: removes the temporary files of the archive a killed backup
// was writing (named by the note) and the note. Nothing while another
// instance's backup holds the note. What cannot be removed is written to the
// error log (kBackupErrorCode). Returns the files removed.
QStringList RemoveKilledBackupTemporaries();
