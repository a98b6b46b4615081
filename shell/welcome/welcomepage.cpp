/*
 * Produces the welcome page's set of files. The HTML template compiled into the resources is
 * filled with the reminder figures, converted to code page 936 and written to
 * Navigator/index.html. The style sheet, script and pictures under the resource root are copied
 * beside it wherever the folder lacks a whole copy. Every file is attempted before the failures
 * are reported together in one runtime_error, whose text lists at most five of them.
 * InstallNavigatorAssets and WriteWelcomePage share the same copying pass; the first returns the
 * names it wrote, the second only throws.
 */
#include "shell/welcome/welcomepage.h"

#include "core/paths.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "core/util/durablewriter.h"
#include "core/util/fileutil.h"
#include "shell/grid/gridformat.h"
#include "charging/remindercounts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <stdexcept>

static void InitWelcomeResources()
{
    // A function-local static runs Q_INIT_RESOURCE once per process, before any read of the
    // :/welcome paths, however many callers reach it.
    static const bool done = [] {
        Q_INIT_RESOURCE(welcome);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kAssetRoot = QStringLiteral(":/welcome/navigator");

// The pictures among the page's files: one that cannot be read whole is
// written again.
const QStringList kPictureSuffixes{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                                   QStringLiteral("jpeg"), QStringLiteral("bmp")};

[[noreturn]] void Fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// The files that could not be written, a line each, at most five and how
// many more.
[[noreturn]] void FailWith(const QStringList &failed)
{
    constexpr qsizetype kShown = 5;
    // With eight failures, five lines are shown and the note counts the other three.
    QString lines = failed.mid(0, kShown).join(u'\n');
    if (failed.size() > kShown)
        lines += QStringLiteral("\n……另有 %1 个文件未能写入").arg(failed.size() - kShown);
    Fail(kWelcomeFilesUnwrittenText + lines);
}

QString Padded(const QString &text)
{
    return u' ' + text + u' ';
}

} // namespace

QString WelcomePageTemplate()
{
    InitWelcomeResources();
    QFile f(QStringLiteral(":/welcome/welcome_template.html"));
    // A missing template gives an empty page, which fills to an empty string instead of throwing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString FillWelcomePage(QString page, const ReminderCounts &counts, const QString &depositWholePart,
                        const QString &depositDecimalPart)
{
    // "$xt_warn2$" is not contained in "$xt_warn2_01$", because the character after "2" differs,
    // so replacing it first leaves the decimal placeholder intact.
    page.replace(QStringLiteral("$xt_warn2$"), Padded(depositWholePart), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn2_01$"), Padded(depositDecimalPart), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn3$"), Padded(QString::number(counts.chargeDue)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn4$"), Padded(QString::number(counts.contracts)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn5$"), Padded(QString::number(counts.birthdays)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn6$"), Padded(QString::number(counts.owners)), Qt::CaseSensitive);
    return page;
}

QString BuildWelcomePage(const ReminderCounts &counts, const SystemSettings &settings)
{
    constexpr int amountKind = 2;
    const double total = counts.depositTotal;
    // Part 0 is passed as the whole-number text and part 1 as the decimal text of the same total.
    return FillWelcomePage(WelcomePageTemplate(), counts, FormattedNumberPart(0, amountKind, total, settings),
                           FormattedNumberPart(1, amountKind, total, settings));
}

QString NavigatorFolder()
{
    return ExePath(QStringLiteral("Navigator"));
}

QString WelcomePagePath()
{
    return QDir(NavigatorFolder()).filePath(QStringLiteral("index.html"));
}

bool NavigatorAssetIsWhole(const QString &path)
{
    const QFileInfo info(path);
    // A missing or empty file is never whole, so it is written again.
    if (!info.isFile() || info.size() == 0)
        return false;
    // A file that is not a picture counts as whole once it is non-empty; it is not parsed.
    if (!kPictureSuffixes.contains(info.suffix().toLower()))
        return true; // the office's own style sheet or script
    QImageReader reader(path);
    // The content, not the suffix, picks the decoder, so a picture with a mismatched suffix still
    // counts as whole when it decodes.
    reader.setDecideFormatFromContent(true);
    // A picture cut short during writing fails to decode and is therefore replaced.
    return !reader.read().isNull();
}

namespace {

// Writes the files of the page's set that `folder` lacks (or holds not
// whole); the relative names written go to `written`. Returns a line for
// each file that could not be written.
QStringList InstallAssets(const QString &folder, QStringList *written)
{
    InitWelcomeResources();
    const QDir target(folder);
    QStringList failed;
    QStringList sources;
    for (QDirIterator it(kAssetRoot, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        sources << it.next();
    sources.sort(); // the files in one order, whatever the resources' own
    for (const QString &source : std::as_const(sources)) {
        // Drops the resource root and its slash: ":/welcome/navigator/img/a.png" becomes
        // "img/a.png".
        const QString relative = source.mid(kAssetRoot.size() + 1);
        const QString path = target.filePath(relative);
        // Files that are already whole are kept, so the office's own versions survive.
        if (NavigatorAssetIsWhole(path))
            continue;
        if (const int error = MakeFolderPath(QFileInfo(path).absolutePath()); error != 0) {
            const QString line = FolderFailureText(QFileInfo(path).absolutePath(), error);
            if (!failed.contains(line)) // a folder once for all its files
                failed << line;
            continue;
        }
        QFile in(source);
        // A resource that cannot be opened reports its own error; otherwise the durable writer's
        // text decides, and an empty text means success.
        const QString why = in.open(QIODevice::ReadOnly) ? WriteFileDurably(path, in.readAll()) : in.errorString();
        if (why.isEmpty())
            *written << relative;
        else
            failed << WriteFileFailureText(path, why);
    }
    return failed;
}

} // namespace

QStringList InstallNavigatorAssets(const QString &folder)
{
    QStringList written;
    // Throws before sorting when anything failed, so the caller gets the names only when every
    // file was written.
    if (const QStringList failed = InstallAssets(folder, &written); !failed.isEmpty())
        FailWith(failed);
    written.sort();
    return written;
}

void WriteWelcomePage(const QString &page)
{
    const QString folder = NavigatorFolder();
    // Without the folder nothing else can be written, so this failure is reported on its own at
    // once.
    if (const int error = MakeFolderPath(folder); error != 0)
        FailWith({FolderFailureText(folder, error)});
    QStringList failed, written;
    // The page is written first; its failure is collected, and the assets are still tried before
    // everything is reported together.
    if (const QString why = WriteFileDurably(WelcomePagePath(), ToCp936(page)); !why.isEmpty())
        failed << WriteFileFailureText(WelcomePagePath(), why);
    failed += InstallAssets(folder, &written);
    if (!failed.isEmpty())
        FailWith(failed);
}
