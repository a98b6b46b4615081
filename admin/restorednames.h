#pragma once
// The names under which a restore puts the print styles of a backup into
// Print. Every name keeps its entry's ".fr3", is a bare name that printing
// accepts (no folder, no "..", no control, format or unassigned character,
// no leading or trailing blank or dot), holds at most 120 characters and
// 200 bytes (UTF-8), and differs from every other name of the same restore.

#include <QList>
#include <QString>

// The file name of an archive entry: the text after its last "/" (a "\" is
// part of the name, as the zip format has it).
QString EntryFileName(const QString &entry);

// The names for `entries` (archive entry names, in restore order), one per
// entry. An entry whose file name is already such a name keeps it (and so
// replaces the file of that name in Print) unless an earlier entry keeps
// the same one; the others get their cleaned name, made distinct by "_2",
// "_3", … before the ".fr3" from every other name of the restore and from
// every name in `existing` (what Print holds now), so that a changed name
// never replaces a file the backup does not hold.
QStringList RestoredStyleNames(const QStringList &entries, const QStringList &existing = {});

// The restore's swap of the print styles keeps two temporary files in Print
// per style while it works: the new style written beside its target
// (".<name>.restoring") and the old one kept aside until the whole restore
// has succeeded (".<name>.restore-old"). A backup packs neither
// (IsStyleSwapTemporary): they come and go under its listing, and are no
// style of the office's.
QString StyleSwapStagedName(const QString &name);
QString StyleSwapAsideName(const QString &name);
bool IsStyleSwapTemporary(const QString &fileName);
