/*
 * Builds the bytes of an OLE2 compound file that holds one stream, laid out as the header, then
 * the stream's sectors, one directory sector, the FAT sectors and any DIFAT sectors. The stream is
 * first padded so it lives in regular sectors. A fixed-point loop then finds FAT and DIFAT counts
 * large enough to cover every sector, themselves included. From those counts it derives each
 * region's start sector, fills the FAT chains and appends the regions in that order. Sector
 * numbers count from the first sector after the 512-byte header.
 */
#include "core/export/compoundfile.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

constexpr int kSector = 512;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kMiniCutoff = 4096;
constexpr int kHeaderDifat = 109;
constexpr int kIdsPerSector = kSector / 4;

void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Rounds up, e.g. ceilDiv(4097, 512) = 9.
int ceilDiv(qint64 a, qint64 b) { return int((a + b - 1) / b); }

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    // A directory entry is 128 bytes: the UTF-16 name sits at 0, and it is cut to 31 units so that
    // the name plus its terminator fits the 64-byte name field.
    QByteArray e(128, '\0');
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i)
        put16(e, i * 2, n.at(i).unicode());
    // The stored length counts the terminator in bytes, e.g. "Workbook" (8 units) gives 18.
    put16(e, 64, quint16((n.size() + 1) * 2));
    e[66] = char(type);
    e[67] = 1; // black
    put32(e, 68, kNoStream); // left sibling
    put32(e, 72, kNoStream); // right sibling
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

} // namespace

QByteArray BuildCompoundFile(const QString &streamName, QByteArray stream)
{
    // Padding to 4096 bytes keeps the stream at or above the mini-stream cutoff, so it always goes
    // into regular sectors and no mini FAT is written; the directory entry then records the padded
    // size.
    if (stream.size() < kMiniCutoff)
        stream.append(QByteArray(kMiniCutoff - stream.size(), '\0'));
    const int streamSectors = ceilDiv(stream.size(), kSector);
    const int dirSectors = 1;

    // The FAT must also describe its own sectors and the DIFAT sectors.
    int fatSectors = 1;
    int difatSectors = 0;
    // Adding FAT or DIFAT sectors can push the total past a multiple of 128, so the loop repeats
    // until the counts stop changing. For a 10000-byte stream: 20 + 1 + 1 = 22 sectors needs 1 FAT
    // sector and no DIFAT, so it stops on the first pass.
    for (;;) {
        const int total = streamSectors + dirSectors + fatSectors + difatSectors;
        const int needFat = ceilDiv(total, kIdsPerSector);
        // The header lists the first 109 FAT sectors. Each DIFAT sector holds 127 more, because
        // its last slot links to the next DIFAT sector.
        const int needDifat = needFat > kHeaderDifat ? ceilDiv(needFat - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }

    const quint32 dirStart = quint32(streamSectors);
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + quint32(fatSectors);
    const int totalSectors = streamSectors + dirSectors + fatSectors + difatSectors;

    // The FAT is sized to whole sectors, so unused entries stay free. The stream's chain links
    // each sector to the next and ends the last one.
    std::vector<quint32> fat(size_t(fatSectors) * kIdsPerSector, kFreeSect);
    for (int i = 0; i < streamSectors; ++i)
        fat[size_t(i)] = (i + 1 < streamSectors) ? quint32(i + 1) : kEndOfChain;
    // The directory fits in one sector, so its chain is just end-of-chain.
    fat[dirStart] = kEndOfChain;
    for (int i = 0; i < fatSectors; ++i)
        fat[fatStart + quint32(i)] = kFatSect;
    for (int i = 0; i < difatSectors; ++i)
        fat[difatStart + quint32(i)] = kDifSect;

    QByteArray out;
    // The +1 reserves room for the header sector.
    out.reserve(qsizetype(kSector) * (totalSectors + 1));

    QByteArray header(kSector, '\0');
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), sig, 8);
    put16(header, 24, 0x003E);         // minor version
    put16(header, 26, 0x0003);         // major version 3
    put16(header, 28, 0xFFFE);         // little endian
    put16(header, 30, 9);              // 512-byte sectors
    put16(header, 32, 6);              // 64-byte mini sectors
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, dirStart);
    put32(header, 56, kMiniCutoff);
    put32(header, 60, kEndOfChain);    // no mini FAT
    put32(header, 64, 0);
    put32(header, 68, difatSectors ? difatStart : kEndOfChain);
    put32(header, 72, quint32(difatSectors));
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(header, 76 + i * 4, i < fatSectors ? fatStart + quint32(i) : kFreeSect);
    out.append(header);

    out.append(stream);
    // Pads the stream to a whole number of sectors.
    out.append(QByteArray(streamSectors * kSector - stream.size(), '\0'));

    QByteArray dir;
    // The root entry (type 5) has entry 1 as its child. It has no start sector and size 0, since
    // there is no mini stream.
    dir.append(directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    // The stream entry (type 2) starts at sector 0, and its size is the padded stream size.
    dir.append(directoryEntry(streamName, 2, kNoStream, 0, quint32(stream.size())));
    // Two blank entries fill the directory sector (4 × 128 = 512 bytes), with siblings and child
    // set to none.
    for (int i = 2; i < 4; ++i) {
        QByteArray empty(128, '\0');
        put32(empty, 68, kNoStream);
        put32(empty, 72, kNoStream);
        put32(empty, 76, kNoStream);
        dir.append(empty);
    }
    out.append(dir);

    QByteArray fatBytes(int(fat.size()) * 4, '\0');
    for (size_t i = 0; i < fat.size(); ++i)
        put32(fatBytes, int(i) * 4, fat[i]);
    out.append(fatBytes);

    // DIFAT sector d lists FAT sectors from 109 + d × 127 onward. Its final 4 bytes point to the
    // next DIFAT sector, or end the chain on the last one.
    for (int d = 0; d < difatSectors; ++d) {
        QByteArray sec(kSector, '\0');
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            const int fatIndex = kHeaderDifat + d * (kIdsPerSector - 1) + i;
            put32(sec, i * 4, fatIndex < fatSectors ? fatStart + quint32(fatIndex) : kFreeSect);
        }
        put32(sec, kSector - 4, d + 1 < difatSectors ? difatStart + quint32(d + 1) : kEndOfChain);
        out.append(sec);
    }
    return out;
}
