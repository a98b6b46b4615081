/*
 * Reads and writes zip archives at the byte level for tests. ReadZipDirectory walks the central
 * directory located through the last end-of-central-directory record. WriteCraftedZip writes the
 * given entries through libzip, with raw names and symlink attributes where asked.
 * DeclareEntrySizes patches the uncompressed size in both headers of the named entries.
 * WriteZip64Declaring assembles by hand an archive whose Zip64 fields declare any size. The
 * writers report failures through gtest assertions, which return early from the function.
 */
#include "testsupport/craftedzip.h"

#include <QFile>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are little-endian reads at a byte offset, and callers check the bounds first.
quint32 U32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 U16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

} // namespace

QList<ZipDirectoryEntry> ReadZipDirectory(const QString &path)
{
    const QByteArray b = ReadAll(path);
    QList<ZipDirectoryEntry> out;
    // Searching from the end finds the last end record. That record is at least 22 bytes, with the
    // entry count at offset 10 and the directory's offset at 16.
    const qsizetype end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > b.size())
        return out;
    const int count = U16(b, end + 10);
    qsizetype at = U32(b, end + 16);
    // Parsing stops after count entries, at truncated data, or at a missing central header
    // signature, and returns what was parsed up to then.
    for (int i = 0; i < count && at + 46 <= b.size() && U32(b, at) == 0x02014b50; ++i) {
        ZipDirectoryEntry e;
        e.utf8Flag = (U16(b, at + 8) & 0x0800) != 0;
        e.method = U16(b, at + 10);
        const int nameLength = U16(b, at + 28);
        e.name = QString::fromUtf8(b.mid(at + 46, nameLength));
        out.append(e);
        // The next header follows 46 fixed bytes plus the name, extra field and comment lengths
        // (offsets 28, 30 and 32).
        at += 46 + nameLength + U16(b, at + 30) + U16(b, at + 32);
    }
    return out;
}

QStringList ZipEntryNames(const QString &path)
{
    QStringList names;
    for (const ZipDirectoryEntry &e : ReadZipDirectory(path))
        names << e.name;
    return names;
}

void WriteCraftedZip(const QString &path, const QList<CraftedEntry> &entries)
{
    QFile::remove(path);
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const CraftedEntry &e : entries) {
        QByteArray *kept = new QByteArray(e.bytes); // freed with the process; tests are short
        // With a freep of 0, the source neither copies nor frees the buffer, and libzip reads it
        // at zip_close, so the bytes must outlive the loop.
        zip_source_t *src = zip_source_buffer(za, kept->constData(), zip_uint64_t(kept->size()), 0);
        const zip_int64_t index = e.rawName.isEmpty()
                                      ? zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8)
                                      : zip_file_add(za, e.rawName.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name.toStdString();
        if (e.link)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

void DeclareEntrySize(const QString &archive, const QString &name, quint32 size)
{
    DeclareEntrySizes(archive, {name}, size);
}

void DeclareEntrySizes(const QString &archive, const QStringList &names, quint32 size)
{
    QByteArray b = ReadAll(archive);
    QSet<QByteArray> wanted;
    for (const QString &name : names)
        wanted.insert(name.toUtf8());
    qsizetype patched = 0;
    // Every offset is scanned, so both local headers (size at 22, name at 30) and central headers
    // (size at 24, name at 46) are found, and each matching header counts as one patch.
    for (qsizetype at = 0; at + 46 <= b.size(); ++at) {
        const quint32 signature = U32(b, at);
        if (signature == 0x04034b50 && wanted.contains(b.mid(at + 30, U16(b, at + 26)))) {
            qToLittleEndian<quint32>(size, b.data() + at + 22);
            ++patched;
        } else if (signature == 0x02014b50 && wanted.contains(b.mid(at + 46, U16(b, at + 28)))) {
            qToLittleEndian<quint32>(size, b.data() + at + 24);
            ++patched;
        }
    }
    // Each name must match exactly one local and one central header, so two names need 4 patches.
    // Otherwise the test fails without writing the file.
    ASSERT_EQ(patched, 2 * names.size()) << names.join(u' ').left(200).toStdString();
    QFile out(archive);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(b);
}

namespace {

quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put16(QByteArray &b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void Put32(QByteArray &b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void Put64(QByteArray &b, quint64 v)
{
    char raw[8];
    qToLittleEndian(v, raw);
    b.append(raw, 8);
}

} // namespace

void WriteZip64Declaring(const QString &path, const QList<DeclaredEntry> &entries)
{
    QByteArray file, central;
    for (const DeclaredEntry &e : entries) {
        ASSERT_LE(e.bytes.size(), 65535);
        // A deflate block with the final bit set and the stored type is followed by LEN and its
        // complement, then the raw bytes. LEN is 16 bits, hence the 65,535 limit.
        QByteArray deflated("\x01", 1); // the last block, stored
        Put16(deflated, quint16(e.bytes.size()));
        Put16(deflated, quint16(~quint16(e.bytes.size())));
        deflated += e.bytes;
        const QByteArray name = e.name.toUtf8();
        const quint32 crc = Crc32(e.bytes);
        QByteArray extra;
        // The Zip64 extra field has tag 1 and 16 data bytes: the declared uncompressed size, then
        // the compressed size. The 32-bit size fields hold 0xFFFFFFFF so that readers turn to it.
        Put16(extra, 0x0001);
        Put16(extra, 16);
        Put64(extra, e.declared);
        Put64(extra, quint64(deflated.size()));
        const quint32 offset = quint32(file.size());
        // from "version needed" to the extra field's length, alike in both headers
        const auto shared = [&](QByteArray &b) {
            // These fields are version 45, flag 0x0800 for UTF-8 names, and method 8 for deflate.
            Put16(b, 45);
            Put16(b, 0x0800);
            Put16(b, 8);
            Put16(b, 0);
            Put16(b, 0x21);
            Put32(b, crc);
            Put32(b, 0xFFFFFFFFu);
            Put32(b, 0xFFFFFFFFu);
            Put16(b, quint16(name.size()));
            Put16(b, quint16(extra.size()));
        };
        Put32(file, 0x04034b50);
        shared(file);
        file += name + extra + deflated;
        Put32(central, 0x02014b50);
        // Host 3 (Unix) in the high byte makes readers take the external attributes as a Unix
        // mode, here a regular file 0644.
        Put16(central, 45 | (3 << 8));
        shared(central);
        // The comment length, disk number and internal attributes are all zero.
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0100644u << 16);
        // offset was taken before this entry's local header was appended, so it points at that
        // header.
        Put32(central, offset);
        central += name + extra;
    }
    const quint32 centralAt = quint32(file.size());
    file += central;
    // The end record holds disk numbers 0, the entry count twice, the directory's size and offset,
    // and an empty comment.
    Put32(file, 0x06054b50);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, quint16(entries.size()));
    Put16(file, quint16(entries.size()));
    Put32(file, quint32(central.size()));
    Put32(file, centralAt);
    Put16(file, 0);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
}
