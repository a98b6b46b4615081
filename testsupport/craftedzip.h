#pragma once
// Hand-made zip archives for the tests of the readers of outside archives
// (restore, workbooks): exactly the entries given, and archives that lie
// about their entries' sizes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One entry of a zip file as its central directory records it.
struct ZipDirectoryEntry {
    QString name;
    int method = -1;      // 8: deflate
    bool utf8Flag = false; // general purpose bit 11
};
// Parses the central directory of a zip file (empty when it is none).
QList<ZipDirectoryEntry> ReadZipDirectory(const QString &path);
QStringList ZipEntryNames(const QString &path);

// An entry to put into a hand-made archive.
struct CraftedEntry {
    QString name;
    QByteArray bytes;
    bool link = false; // a Unix symbolic link entry
    // When set, the name's bytes as stored instead of `name`: without the
    // UTF-8 flag unless they are valid UTF-8 (a code page 936 name of an
    // archiver that sets no flag).
    QByteArray rawName = {};
};
// Writes an archive with exactly these entries (names as given).
void WriteCraftedZip(const QString &path, const QList<CraftedEntry> &entries);

// Makes the archive declare `size` as the uncompressed size of the entry
// `name`, in its local and its central header alike (so that the archive's
// own consistency check passes).
void DeclareEntrySize(const QString &archive, const QString &name, quint32 size);
// The same for every entry of these names, in one pass.
void DeclareEntrySizes(const QString &archive, const QStringList &names, quint32 size);


// An entry of an archive that declares, in Zip64 fields of its local and its
// central header, an uncompressed size of its own (up to 2^64 - 1) while it
// holds `bytes` (at most 65,535, deflated as one stored block).
struct DeclaredEntry {
    QString name;
    QByteArray bytes;
    quint64 declared = 0;
};
void WriteZip64Declaring(const QString &path, const QList<DeclaredEntry> &entries);
