/*
 * Turns a prepared report into files. exportReport sends PDF to exportPdf, XLS and XLSX to their
 * own writers, and every other format to exportImages. Pages are painted with paintPage or
 * paintPageScaled in 96-dpi units, scaled to the target resolution. PDF and image writes both pass
 * canWrite first (pages present, folder created, target accepted) and go through FileBesideTarget,
 * so an existing file is replaced only on commit. exportImages stacks pages vertically into images
 * no taller than maxImageHeight and names later images with _2, _3 and so on.
 */
#include "receipts/report/export.h"

#include "core/util/durablewriter.h"
#include "receipts/report/fonts.h"
#include "receipts/report/painter.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace report {

QString exportExtension(ExportFormat f)
{
    // Indexed by the enum's integer value, so this order and the order of the names below have to
    // follow ExportFormat's order.
    static const char *const ext[] = {".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx"};
    return QLatin1String(ext[int(f)]);
}

QString exportFormatName(ExportFormat f)
{
    static const char *const names[] = {"JPG", "PDF", "PNG", "BMP", "GIF", "TIF", "XLS", "XLSX"};
    return QLatin1String(names[int(f)]);
}

QSize pageSizePx(const PreparedPage &page, double dpi)
{
    // Millimetres to pixels: 210 mm at 96 dpi is 210 × 96 / 25.4 = 793.7, rounded to 794.
    return QSize(int(std::lround(page.widthMm() * dpi / 25.4)), int(std::lround(page.heightMm() * dpi / 25.4)));
}

QImage renderPage(const PreparedPage &page, double dpi)
{
    const QSize s = pageSizePx(page, dpi);
    QImage img(s, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The image records its resolution in dots per metre: 300 dpi gives 300 / 0.0254 = 11811.
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter p(&img);
    // Page drawing is in 96-dpi units, so the painter is scaled by dpi / 96, which is 3.125 at 300
    // dpi.
    paintPageScaled(p, page, dpi / 96.0);
    return img;
}

namespace {

QString xmlEscape(const QString &s)
{
    // Escapes &, <, > and double quotes, so the title cannot break the XML it is placed in.
    return s.toHtmlEscaped();
}

QByteArray xmpPacket(const QString &title)
{
    const QString t = xmlEscape(title);
    const QString x = QStringLiteral(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "      xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
        "   <dc:creator><rdf:Seq><rdf:li>QEL</rdf:li></rdf:Seq></dc:creator>\n"
        "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">QEL PDF export</rdf:li></rdf:Alt></dc:description>\n"
        "   <pdf:Producer>QEL</pdf:Producer>\n"
        "   <xmp:CreatorTool>QEL</xmp:CreatorTool>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>").arg(t);
    return x.toUtf8();
}

bool ensureFolder(const QString &file, QString *error)
{
    const QDir dir = QFileInfo(file).absoluteDir();
    // mkpath is tried only when the folder is missing; its failure names the folder.
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        *error = QStringLiteral("无法创建文件夹：") + dir.absolutePath();
        return false;
    }
    *error = NonRegularTargetRefusal(file);
    return error->isEmpty();
}

bool canWrite(const PreparedReport &report, const QString &file, QString *error)
{
    // An empty report writes no file at all.
    if (report.pages.isEmpty()) {
        *error = QStringLiteral("没有可导出的页面");
        return false;
    }
    return ensureFolder(file, error);
}

QString numberedName(const QString &file, int n)
{
    const QFileInfo fi(file);
    // Only the last suffix is kept apart: "out/rep.v1.png" with n 2 gives "out/rep.v1_2.png", and
    // a name without a suffix gives "rep_2".
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral("_%1").arg(n) + suffix);
}

// Written through the durable writer (each numbered page's file too): an
// existing file is replaced only by the whole new picture, on the disk.
bool writeImage(const QImage &img, ExportFormat format, const QString &file, QString *error)
{
    FileBesideTarget out(file);
    if (!out.isReady()) {
        *error = out.error();
        return false;
    }
    // GIF goes through writeGif; the other formats use QImageWriter, with TIFF for any format not
    // named.
    if (format == ExportFormat::Gif) {
        if (!writeGif(img, out, error))
            return false;
    } else {
        QImageWriter w(out.device(), format == ExportFormat::Jpeg ? "jpeg" : format == ExportFormat::Png ? "png"
                                                                : format == ExportFormat::Bmp ? "bmp" : "tiff");
        if (format == ExportFormat::Jpeg)
            w.setQuality(100);
        if (format == ExportFormat::Tiff)
            w.setCompression(1); // LZW
        if (!w.write(img)) {
            // a failed write of the file says why; the writer's own text otherwise
            *error = !out.error().isEmpty() ? out.error() : QStringLiteral("图片编码失败（%1）").arg(w.errorString());
            return false;
        }
    }
    // Only the commit puts the file in place, so a failure here returns false even though the
    // picture was encoded.
    if (!out.commit()) {
        *error = out.error();
        return false;
    }
    return true;
}

} // namespace

ExportResult exportPdf(const PreparedReport &report, const QString &file, const ExportOptions &options)
{
    ExportResult res;
    if (!canWrite(report, file, &res.error))
        return res;
    // written through the durable writer: every byte the PDF writer gives is
    // checked, and an existing file is replaced only by the whole new one
    FileBesideTarget out(file);
    if (!out.isReady()) {
        res.error = WriteFileFailureText(file, out.error());
        return res;
    }
    {
        const PdfTextFaces searchable; // the file's text must read back right
        QPdfWriter w(out.device());
        w.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        // Device units are 1200 dpi; the scale below, 1200 / 96 = 12.5, maps the report's 96-dpi
        // drawing onto them.
        w.setResolution(1200);
        w.setCreator(QStringLiteral("QEL"));
        const QString title = options.title.isEmpty() ? QFileInfo(file).completeBaseName() : options.title;
        w.setTitle(title);
        w.setDocumentXmpMetadata(xmpPacket(title));
        auto layoutFor = [](const PreparedPage &pg) {
            return QPageLayout(QPageSize(QSizeF(pg.widthMm(), pg.heightMm()), QPageSize::Millimeter),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        // Set before begin() so the first page already has its size; later pages set theirs before
        // newPage().
        w.setPageLayout(layoutFor(report.pages.first()));
        QPainter p;
        if (!p.begin(&w)) {
            res.error = WriteFileFailureText(file, out.error().isEmpty() ? QStringLiteral("无法开始写入 PDF") : out.error());
            return res;
        }
        const double scale = 1200.0 / 96.0;
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                w.setPageLayout(layoutFor(report.pages[i]));
                w.newPage();
            }
            paintPageScaled(p, report.pages[i], scale);
        }
        // A failed end() is reported here only when the durable writer saw no error; otherwise the
        // commit below reports that error.
        if (!p.end() && out.error().isEmpty()) {
            res.error = WriteFileFailureText(file, QStringLiteral("PDF 写入失败"));
            return res;
        }
    }
    if (!out.commit()) { // a write that failed on the way included
        res.error = WriteFileFailureText(file, out.error());
        return res;
    }
    res.ok = true;
    res.files.append(file);
    return res;
}

ExportResult exportImages(const PreparedReport &report, ExportFormat format, const QString &file,
                          const ExportOptions &options)
{
    ExportResult res;
    if (!canWrite(report, file, &res.error))
        return res;
    // Group pages into images of at most maxImageHeight px (a taller single
    // page makes an image of its own).
    QList<QList<int>> groups;
    // With onePerPage each page gets its own image and its own numbered file.
    if (options.onePerPage) {
        for (int i = 0; i < report.pages.size(); ++i)
            groups.append(QList<int>{i});
    } else {
        int height = 0;
        for (int i = 0; i < report.pages.size(); ++i) {
            const int h = pageSizePx(report.pages[i]).height();
            // A new group starts when the next page would pass maxImageHeight: with 1123 px pages
            // and a limit of 3000, two pages make 2246 and a third would make 3369, so it starts
            // the next group.
            if (groups.isEmpty() || height + h > options.maxImageHeight) {
                groups.append(QList<int>());
                height = 0;
            }
            groups.last().append(i);
            height += h;
        }
    }
    for (int g = 0; g < groups.size(); ++g) {
        int width = 0, height = 0;
        for (int i : groups[g]) {
            const QSize s = pageSizePx(report.pages[i]);
            width = std::max(width, s.width());
            height += s.height();
        }
        // Caps the height, but never below the first page's own height, so a single page taller
        // than the limit is kept whole.
        height = std::min(height, std::max(options.maxImageHeight, pageSizePx(report.pages[groups[g].first()]).height()));
        QImage img(width, height, QImage::Format_RGB32);
        if (img.isNull()) {
            res.error = QStringLiteral("内存不足，无法生成图片");
            return res;
        }
        img.fill(Qt::white);
        // 3780 dots per metre is 96 dpi (96 / 0.0254 = 3779.5), the unit the pages are painted in.
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        {
            QPainter p(&img);
            int y = 0;
            for (int i : groups[g]) {
                p.save();
                p.translate(0, y);
                // Each page is clipped to its own rectangle so its drawing cannot spill into the
                // page below.
                p.setClipRect(QRect(QPoint(0, 0), pageSizePx(report.pages[i])));
                paintPage(p, report.pages[i]);
                p.restore();
                y += pageSizePx(report.pages[i]).height();
            }
        }
        // The first image keeps the given name unless onePerPage is set; later images and every
        // onePerPage image get _n, so onePerPage names start at _1.
        const QString name = options.onePerPage || g > 0 ? numberedName(file, g + 1) : file;
        QString err;
        // A failed image stops the export; images written before stay on disk and in res.files,
        // but ok stays false.
        if (!writeImage(img, format, name, &err)) {
            res.error = WriteFileFailureText(name, err);
            return res;
        }
        res.files.append(name);
    }
    res.ok = true;
    return res;
}

ExportResult exportReport(const PreparedReport &report, ExportFormat format, const QString &file,
                          const ExportOptions &options)
{
    switch (format) {
    case ExportFormat::Pdf: return exportPdf(report, file, options);
    case ExportFormat::Xls: return exportXls(report, file);
    case ExportFormat::Xlsx: return exportXlsx(report, file);
    default: return exportImages(report, format, file, options);
    }
}

} // namespace report
