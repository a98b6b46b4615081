#pragma once
#include "core/paths.h" // kMaxPrintStyleBytes
#include "receipts/report/template.h"

#include <QByteArray>
#include <QString>

// Reading and writing templates. The file is parsed, never executed: scripts
// and events are kept as text. Hostile files end in a defined error within
// the limits below.
namespace report {

struct LoadLimits {
    qint64 maxFileBytes = kMaxPrintStyleBytes;
    int maxDepth = 32;
    int maxObjects = 5000;
    qsizetype maxAttributeLength = 4 * 1024 * 1024;
    int maxPictureSide = 8000;
    int pictureAllocationMB = 64;
};

struct LoadResult {
    // NotRegular: a FIFO, a device or a folder, never opened for waiting;
    // TooLarge: more than LoadLimits::maxFileBytes, never read
    enum Status { Ok, Missing, Malformed, NotRegular, TooLarge } status = Ok;
    Template tmpl;
    QString error;     // for Malformed: what and where ("第 3 行第 5 列：…"); for NotRegular the refusal
    bool ok() const { return status == Ok; }
};

LoadResult loadTemplate(const QString &path, const LoadLimits &limits = {});
LoadResult parseTemplate(const QByteArray &bytes, const LoadLimits &limits = {});

// The canonical form: stable attribute order, "." decimals with at most five
// places, defaults left out, unknown parts written back as read.
QByteArray serializeTemplate(const Template &t);
// Atomic write (temporary file, flush, rename). False and *error on failure.
bool saveTemplate(const Template &t, const QString &path, QString *error = nullptr);

// Number text as the writer writes it.
QString formatNumber(double v);
// Reads "12.5" and "12,5" alike.
bool parseNumber(const QString &text, double *out);

} // namespace report
