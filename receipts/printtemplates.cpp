/*
 * Validates, loads and installs the print-style template files. Names from the database must pass
 * IsBarePrintFileName before LoadPrintTemplate joins them to the Print folder. LoadTemplateFile
 * turns the report engine's load status into the clerk's message, and TemplateFileProblem flattens
 * that into one string. InstallFactoryPrintTemplates writes the compiled-in samples into Print_bak
 * and adds missing default styles to Print. It then replaces each Print file whose SHA-256 matches
 * an earlier build's sample, so the samples resource must be registered before any read.
 */
#include "receipts/printtemplates.h"

#include "core/paths.h"
#include "core/util/durablewriter.h"
#include "core/util/textutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Registers the samples resource once per process: the static's initializer runs on the first call
// only (thread-safe by C++ rules), and later calls merely touch done.
static void initSampleResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(samples);
        return true;
    }();
    Q_UNUSED(done);
}

bool IsBarePrintFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    // Any separator, drive colon or ".." refuses the name, so "../x.fr3" and "C:x.fr3" both fail
    // here.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QLatin1String("..")))
        return false;
    // Control characters below 0x20 are refused anywhere in the name.
    for (QChar c : name)
        if (c.unicode() < 0x20)
            return false;
    // The suffix test ignores case, so "A.FR3" passes; the length test refuses ".fr3" alone, which
    // has nothing before its suffix.
    if (!name.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive) || name.size() <= 4)
        return false;
    // A last check that Qt finds no directory part: the name must be its own file name.
    return QFileInfo(name).fileName() == name;
}

QString PrintBakFolder()
{
    return ExePath(QStringLiteral("Print_bak"));
}

QString TemplateTooLargeText(const QString &path)
{
    // The megabyte figure comes from the default LoadLimits by integer division, e.g. 16777216
    // bytes gives 16; the file name goes through QuotedOutsideName.
    return QStringLiteral("样式文件“%1”超过 %2 MB，不能使用！")
        .arg(QuotedOutsideName(QFileInfo(path).fileName()))
        .arg(report::LoadLimits{}.maxFileBytes / (1024 * 1024));
}

PrintTemplateLoad LoadTemplateFile(const QString &path)
{
    PrintTemplateLoad out;
    report::LoadResult r = report::loadTemplate(path);
    // Each failing status returns at once with ok false and an empty template; a file that is not
    // regular passes on the engine's own error text.
    if (r.status == report::LoadResult::NotRegular) {
        out.message = r.error;
        return out;
    }
    if (r.status == report::LoadResult::Missing) {
        out.message = kTemplateMissingText;
        return out;
    }
    if (r.status == report::LoadResult::TooLarge) {
        out.message = TemplateTooLargeText(path);
        return out;
    }
    // Only a malformed file gets a detail, the parser's error text.
    if (r.status == report::LoadResult::Malformed) {
        out.message = kTemplateMalformedText;
        out.detail = r.error;
        return out;
    }
    // Any status other than the four refusals counts as loaded.
    out.ok = true;
    out.tmpl = std::move(r.tmpl);
    return out;
}

QString TemplateFileProblem(const QString &path)
{
    const PrintTemplateLoad load = LoadTemplateFile(path);
    if (load.ok)
        return {};
    // The detail is appended in full-width brackets only when present, so a missing file gives the
    // bare message.
    return load.message + (load.detail.isEmpty() ? QString() : QStringLiteral("（%1）").arg(load.detail));
}

PrintTemplateLoad LoadPrintTemplate(const QString &printFile)
{
    // A refused name never reaches the disk and reports the same text as a missing file.
    if (!IsBarePrintFileName(printFile)) {
        PrintTemplateLoad out;
        out.message = kTemplateMissingText;
        return out;
    }
    return LoadTemplateFile(QDir(PrintFolder()).filePath(printFile));
}

const QList<FactorySample> &FactorySamples()
{
    // Built on the first call; flags 0 to 2 are what FactorySampleOfKind searches and what
    // EarlierFactorySamples refers to.
    static const QList<FactorySample> samples{
        {0, QStringLiteral("收据"), QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("ss_receipt")},
        {1, QStringLiteral("收押金"), QStringLiteral("Sample_Deposit_S.fr3"), QStringLiteral("ss_deposit_s")},
        {2, QStringLiteral("退押金"), QStringLiteral("Sample_Deposit_T.fr3"), QStringLiteral("ss_deposit_t")},
    };
    return samples;
}

const FactorySample *FactorySampleOfKind(int flag)
{
    // The pointer returned points into the static list and stays valid for the life of the
    // program.
    for (const FactorySample &s : FactorySamples())
        if (s.flag == flag)
            return &s;
    return nullptr;
}

QByteArray FactorySampleBytes(const QString &sampleFile)
{
    initSampleResources();
    QFile f(QStringLiteral(":/receipts/samples/") + sampleFile);
    // An unknown or unreadable sample gives an empty array, which InstallFactoryPrintTemplates
    // treats as a missing sample.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

static bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // WriteFileDurably returns an empty string on success, otherwise a reason, which becomes clerk
    // text only when the caller passed `error`.
    if (const QString why = WriteFileDurably(path, bytes); !why.isEmpty()) {
        if (error)
            *error = WriteFileFailureText(path, why);
        return false;
    }
    return true;
}

const QList<EarlierFactorySample> &EarlierFactorySamples()
{
    // the samples of the builds before the digit boxes reached 亿 (SHA-256)
    static const QList<EarlierFactorySample> samples{
        {0, QByteArrayLiteral("1d3f65e0683ecdad22d1b3428265e9d51e7db9f0302f8aff80e606f27f4e38ba")},
        {1, QByteArrayLiteral("b3b9825c0ea513eb8c5c91da25812cfc949c01aa5e792de576aa5e9832bfef08")},
        {2, QByteArrayLiteral("d883c5f7dbe1668a676ee66c03dfc68483bde57c19780a64756365bfd7e1472f")},
    };
    return samples;
}

const FactorySample *EarlierFactorySampleOf(const QByteArray &bytes)
{
    // toHex writes lower case, the form the stored hashes are compared in.
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    for (const EarlierFactorySample &e : EarlierFactorySamples())
        if (e.sha256 == hash)
            return FactorySampleOfKind(e.flag);
    return nullptr;
}

// Every template in Print that is byte for byte an earlier build's sample
// (a style the office never edited) becomes the sample of its kind of now.
static bool refreshUntouchedStyles(const QDir &print, QStringList *refreshed, QString *error)
{
    // Both spellings of the suffix are listed; symbolic links are left out of the list, so the
    // refresh never writes through one.
    const QStringList names =
        print.entryList({QStringLiteral("*.fr3"), QStringLiteral("*.FR3")}, QDir::Files | QDir::NoSymLinks);
    for (const QString &name : names) {
        QFile f(print.filePath(name));
        // The size is read from the path before opening; a file over 1 MB is skipped without being
        // read.
        if (f.size() > 1024 * 1024 || !f.open(QIODevice::ReadOnly))
            continue; // no sample is that large; an unreadable file is not ours to judge
        const FactorySample *kind = EarlierFactorySampleOf(f.readAll());
        f.close();
        if (!kind)
            continue;
        // The first failed write stops the loop with `error` set; files refreshed before it stay
        // refreshed and stay listed.
        if (!writeFile(print.filePath(name), FactorySampleBytes(kind->sampleFile), error))
            return false;
        if (refreshed)
            refreshed->append(name);
    }
    return true;
}

bool InstallFactoryPrintTemplates(const QString &programDir, QString *error, QStringList *refreshed)
{
    QDir dir(programDir);
    // mkpath also succeeds when the folder already exists.
    if (!dir.mkpath(QStringLiteral("Print")) || !dir.mkpath(QStringLiteral("Print_bak"))) {
        if (error)
            *error = QStringLiteral("无法创建 Print 文件夹");
        return false;
    }
    for (const FactorySample &s : FactorySamples()) {
        const QByteArray bytes = FactorySampleBytes(s.sampleFile);
        // A sample absent from the resources stops the install before its kind is written.
        if (bytes.isEmpty()) {
            if (error)
                *error = QStringLiteral("缺少样式样本 ") + s.sampleFile;
            return false;
        }
        // The Print_bak copy is written every time, replacing what is there.
        if (!writeFile(dir.filePath(QStringLiteral("Print_bak/") + s.sampleFile), bytes, error))
            return false;
        // The default style name is prefix plus "1.fr3", e.g. ss_receipt1.fr3; it is written only
        // when absent, though the refresh after the loop may still replace it.
        const QString style = dir.filePath(QStringLiteral("Print/") + s.prefix + QStringLiteral("1.fr3"));
        if (!QFileInfo::exists(style) && !writeFile(style, bytes, error))
            return false;
    }
    return refreshUntouchedStyles(QDir(dir.filePath(QStringLiteral("Print"))), refreshed, error);
}
