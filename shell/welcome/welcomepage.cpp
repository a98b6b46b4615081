#include "shell/welcome/welcomepage.h"

#include "core/paths.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "core/util/fileutil.h"
#include "shell/grid/gridformat.h"
#include "charging/remindercounts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

static void InitWelcomeResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(welcome);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kAssetRoot = QStringLiteral(":/welcome/navigator");

[[noreturn]] void Fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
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
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString FillWelcomePage(QString page, const ReminderCounts &counts, const QString &depositWholePart,
                        const QString &depositDecimalPart)
{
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

QStringList InstallNavigatorAssets(const QString &folder)
{
    InitWelcomeResources();
    const QDir target(folder);
    QStringList written;
    QDirIterator it(kAssetRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(kAssetRoot.size() + 1);
        const QString path = target.filePath(relative);
        if (QFileInfo::exists(path))
            continue;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            Fail(QStringLiteral("cannot create the folder of %1").arg(path));
        QFile in(source);
        QSaveFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0
            || !CommitDurably(out))
            Fail(QStringLiteral("cannot write %1").arg(path));
        written << relative;
    }
    written.sort();
    return written;
}

void WriteWelcomePage(const QString &page)
{
    const QString folder = NavigatorFolder();
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("cannot create %1").arg(folder));
    QSaveFile out(WelcomePagePath());
    if (!out.open(QIODevice::WriteOnly) || out.write(ToCp936(page)) < 0 || !CommitDurably(out))
        Fail(QStringLiteral("cannot write %1").arg(WelcomePagePath()));
    InstallNavigatorAssets(folder);
}
