#pragma once
#include "receipts/report/prepared.h"

#include <QImage>
#include <QStringList>

class FileBesideTarget;

namespace report {

// Indices as the export dialog stores them (gExportImageFormat).
enum class ExportFormat { Jpeg = 0, Pdf = 1, Png = 2, Bmp = 3, Gif = 4, Tiff = 5, Xls = 6, Xlsx = 7 };

QString exportExtension(ExportFormat f); // ".jpg", ".pdf", ...
QString exportFormatName(ExportFormat f); // "JPG", "PDF", ...

struct ExportOptions {
    QString title;                 // PDF title; default: the file's base name
    bool onePerPage = false;       // images: name_1.ext, name_2.ext, ... (the preview's export)
    int maxImageHeight = 30000;    // a stacked image continues in name_2.ext, ...
};

struct ExportResult {
    bool ok = false;
    QString error;
    QStringList files; // everything written
};

// Writes a prepared report in one of the eight formats. Options travel per
// call; nothing is shared between calls, so workers may export.
ExportResult exportReport(const PreparedReport &report, ExportFormat format, const QString &file,
                          const ExportOptions &options = {});

// A page rendered at 96 dpi on white.
QImage renderPage(const PreparedPage &page, double dpi = 96);
QSize pageSizePx(const PreparedPage &page, double dpi = 96);

ExportResult exportPdf(const PreparedReport &report, const QString &file, const ExportOptions &options);
ExportResult exportImages(const PreparedReport &report, ExportFormat format, const QString &file,
                          const ExportOptions &options);

// Spreadsheet exports (one sheet, pages one below the other).
ExportResult exportXlsx(const PreparedReport &report, const QString &file);
ExportResult exportXls(const PreparedReport &report, const QString &file);

// GIF89a through giflib: colours reduced to a fixed 256-colour palette,
// written into `out` (the durable writer's file; the caller commits it).
// False with why when the picture cannot be encoded or a write fails.
bool writeGif(const QImage &image, FileBesideTarget &out, QString *error);

} // namespace report
