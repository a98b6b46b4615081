/*
 * Maps the font families a template names to installed faces, and builds QFonts and colours from
 * template specs. A substitution table is built once, on first use, from the installed families.
 * It holds one map for screen and print, and a copy whose Noto and Source Han entries point to
 * TrueType faces for PDF output. A thread-local counter, raised and lowered by PdfTextFaces,
 * decides per thread which map substituteFamily and reportFont read; reportLayoutFont reads the
 * screen map in every case. Colours convert between the packed $00BBGGRR integer and QColor.
 */
#include "receipts/report/fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace report {

namespace {

// Count of live PdfTextFaces objects on this thread; any value above zero selects the PDF map, so
// nested guards keep it selected until the outermost one is destroyed.
thread_local int pdfTextFaces = 0;

struct SubstitutionTable {
    QHash<QString, QString> map; // upper-cased template family -> installed family
    QHash<QString, QString> pdfMap; // the same for PDF files: TrueType CJK faces only
    // Faces appended after the named one in each font's family list, so glyphs missing from it
    // come from a CJK face; empty when no CJK face is installed.
    QStringList cjkFallback;
    QStringList pdfCjkFallback;
    QStringList installed;
};

// Candidate order decides, not installed order, and the installed spelling is returned: with
// "Liberation Sans" and "DejaVu Sans" both installed, "Liberation Sans" wins. Empty when none
// matches.
QString firstInstalled(const QStringList &installed, const QStringList &candidates)
{
    for (const QString &c : candidates)
        for (const QString &f : installed)
            if (f.compare(c, Qt::CaseInsensitive) == 0)
                return f;
    return {};
}

const SubstitutionTable &table()
{
    // Function-local static, so the table is built once per process on the first call, and fonts
    // installed later are not seen.
    static const SubstitutionTable t = [] {
        SubstitutionTable s;
        const QStringList installed = QFontDatabase::families();
        s.installed = installed;
        // Each Chinese family to an installed face of its kind: Song and
        // FangSong are serif faces, Hei and YaHei sans faces, Kai a brush
        // face where one is installed (else the serif one).
        const QString serifCjk = firstInstalled(installed, {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                                            QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
        const QString sansCjk = firstInstalled(installed, {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                                           QStringLiteral("WenQuanYi Micro Hei")});
        const QString kaiCjk = firstInstalled(installed, {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                                                          QStringLiteral("KaiTi")});
        // TrueType faces for PDF files (their text stays right there)
        const QString pdfSerif = firstInstalled(installed, {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
        const QString pdfSans = firstInstalled(installed, {QStringLiteral("WenQuanYi Micro Hei")});
        // Latin families go to the metric-compatible Liberation fonts, so that
        // texts keep the width and height they had where the template was made.
        const QString sansLatin = firstInstalled(installed, {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        const QString serifLatin = firstInstalled(installed, {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        const QString monoLatin = firstInstalled(installed, {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
        // Sans is preferred as the catch-all face; serif families fall back to it when no serif
        // CJK face exists.
        const QString anyCjk = !sansCjk.isEmpty() ? sansCjk : serifCjk;
        const QString serif = serifCjk.isEmpty() ? anyCjk : serifCjk;
        for (const char *n : {"宋体", "SIMSUN", "新宋体", "NSIMSUN", "仿宋", "FANGSONG", "仿宋_GB2312"})
            s.map.insert(QString::fromUtf8(n).toUpper(), serif);
        for (const char *n : {"楷体", "KAITI", "楷体_GB2312", "KAITI_GB2312"})
            s.map.insert(QString::fromUtf8(n).toUpper(), kaiCjk.isEmpty() ? serif : kaiCjk);
        for (const char *n : {"黑体", "SIMHEI", "微软雅黑", "MICROSOFT YAHEI", "幼圆"})
            s.map.insert(QString::fromUtf8(n).toUpper(), anyCjk);
        // Keys are upper-case literals already; a Latin family with no installed face maps to the
        // CJK face, which may itself be empty.
        auto latin = [&](std::initializer_list<const char *> names, const QString &family) {
            for (const char *n : names)
                s.map.insert(QString::fromUtf8(n), family.isEmpty() ? anyCjk : family);
        };
        latin({"ARIAL", "HELVETICA", "TAHOMA", "VERDANA", "MS SANS SERIF", "MICROSOFT SANS SERIF", "SEGOE UI", "CALIBRI"}, sansLatin);
        latin({"TIMES NEW ROMAN", "TIMES", "MS SERIF", "CAMBRIA", "GEORGIA"}, serifLatin);
        latin({"COURIER NEW", "COURIER", "LUCIDA CONSOLE", "CONSOLAS"}, monoLatin);
        if (!anyCjk.isEmpty())
            s.cjkFallback.append(anyCjk);
        s.pdfCjkFallback = pdfSans.isEmpty() ? s.cjkFallback : QStringList{pdfSans};
        s.pdfMap = s.map;
        // An entry whose face starts with Noto or Source Han is switched: entries equal to the
        // sans CJK face go to pdfSans, others to pdfSerif (pdfSans when no serif one exists); with
        // neither installed the entry is kept.
        for (auto it = s.pdfMap.begin(); it != s.pdfMap.end(); ++it) {
            const bool cff = it.value().startsWith(QLatin1String("Noto"), Qt::CaseInsensitive)
                          || it.value().startsWith(QLatin1String("Source Han"), Qt::CaseInsensitive);
            const QString trueType = it.value() == sansCjk ? pdfSans : (pdfSerif.isEmpty() ? pdfSans : pdfSerif);
            if (cff && !trueType.isEmpty())
                it.value() = trueType;
        }
        return s;
    }();
    return t;
}

} // namespace

PdfTextFaces::PdfTextFaces() { ++pdfTextFaces; }
PdfTextFaces::~PdfTextFaces() { --pdfTextFaces; }

namespace {

QString substitute(const QString &family, bool pdf)
{
    const SubstitutionTable &t = table();
    // Lookup is trimmed and upper-cased, so " Arial " finds ARIAL; a key mapped to an empty face
    // counts as unmapped.
    const QString mapped = (pdf ? t.pdfMap : t.map).value(family.trimmed().toUpper());
    if (!mapped.isEmpty())
        return mapped;
    const QStringList &fallback = pdf ? t.pdfCjkFallback : t.cjkFallback;
    // An unmapped name passes through unchanged ("16" stays "16"); only an empty name takes the
    // first fallback face, and stays empty when there is none.
    return family.isEmpty() && !fallback.isEmpty() ? fallback.first() : family;
}

QFont fontWithFaces(const FontSpec &spec, bool pdf)
{
    QFont f;
    QStringList families{substitute(spec.name, pdf)};
    for (const QString &fb : pdf ? table().pdfCjkFallback : table().cjkFallback)
        if (!families.contains(fb))
            families.append(fb);
    f.setFamilies(families);
    // The magnitude of the height is the pixel size: -12 gives 12 px, 0 gives 13, 1000 is capped
    // at 400.
    int px = spec.height < 0 ? -spec.height : spec.height;
    if (px <= 0)
        px = 13;
    f.setPixelSize(std::min(px, 400));
    f.setBold(spec.style & FontBold);
    f.setItalic(spec.style & FontItalic);
    f.setUnderline(spec.style & FontUnderline);
    f.setStrikeOut(spec.style & FontStrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

} // namespace

QString substituteFamily(const QString &family)
{
    return substitute(family, pdfTextFaces > 0);
}

bool familyAvailable(const QString &family)
{
    if (family.trimmed().isEmpty())
        return false;
    // Checked against the face actually drawn: "宋体" counts when its serif face is installed, an
    // unmapped name only when that family is itself installed.
    const QString face = substituteFamily(family);
    for (const QString &f : table().installed)
        if (f.compare(face, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QFont reportFont(const FontSpec &spec)
{
    return fontWithFaces(spec, pdfTextFaces > 0);
}

QFont reportLayoutFont(const FontSpec &spec)
{
    return fontWithFaces(spec, false);
}

QColor tcolorToQColor(qint64 tcolor, const QColor &fallback)
{
    if (tcolor == kColorNone)
        return QColor();
    // Values outside 0..0xFFFFFF, negatives included, are read as system colours keyed by their
    // low byte; unknown keys give the fallback.
    if (tcolor < 0 || tcolor > 0xFFFFFF) {
        switch (tcolor & 0xFF) { // system colours
        case 5: return Qt::white;                   // clWindow
        case 15: return QColor(0xF0, 0xF0, 0xF0);   // clBtnFace
        case 8: return Qt::black;                   // clWindowText
        default: return fallback;
        }
    }
    // The low byte is red, then green, then blue: 0x0000FF gives pure red.
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

qint64 qcolorToTColor(const QColor &c)
{
    // Alpha is dropped; an invalid or fully transparent colour becomes kColorNone, which
    // tcolorToQColor turns back into an invalid colour.
    if (!c.isValid() || c.alpha() == 0)
        return kColorNone;
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

} // namespace report
