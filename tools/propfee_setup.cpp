// propfee-setup [--] <folder>
// Prepares a program folder: creates the databases that are missing from the
// schema built into the program (a new main database with its starter
// entries: payment methods, house states, charge formulas), and installs the
// factory print templates (Print_bak samples, the default styles' files in
// Print), the upgrade log, the import templates (Template) and the clerk's
// guide (使用说明.html). An existing update database is brought up to the
// program's update steps, and a guide that is not this program's is
// replaced by it; existing main and grid databases, style files, the log and
// the templates are left as they are.
//
// --help (or -h) prints the usage and exits 0; no folder, more than one, or
// an option it does not know (an argument beginning with "-" before "--")
// prints the usage to standard error and exits 2, creating nothing. A
// failure while preparing exits 1.
#include "admin/upgradelog.h"
#include "admin/userguide.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlerror.h"
#include "core/util/systemerror.h"

#include <sqlite3.h>
#include "core/paths.h"
#include "receipts/printtemplates.h"
#include "registry/importtemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

const char kUsage[] =
    "usage: propfee-setup [--] <program folder>\n"
    "Creates the databases missing in the folder (a new main database with its\n"
    "starter entries), brings an existing update database up to the program's\n"
    "update steps and installs the factory print templates, the upgrade log,\n"
    "the import templates and the guide (使用说明.html, replaced when it is not\n"
    "this program's); what else is there already is left as it is.\n"
    "  -h, --help  show this text\n"
    "  --          the next argument is the folder, even when it begins with \"-\"\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    QStringList folders;
    bool optionsEnd = false;
    for (const QString &arg : args) {
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            out << kUsage;
            return 0;
        } else if (!optionsEnd && arg.startsWith(u'-')) {
            err << "propfee-setup: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            folders << arg;
        }
    }
    if (folders.size() != 1 || folders.first().isEmpty()) {
        err << kUsage;
        return 2;
    }
    const QString folder = QDir(folders.first()).absolutePath();
    try {
        QStringList refreshed;
        const QStringList created = CreateMissingDatabases(folder, true, &refreshed);
        for (const QString &name : created)
            out << "created " << QDir(folder).filePath(name) << "\n";
        for (const QString &name : refreshed)
            out << "updated " << QDir(folder).filePath(name) << " to the program's update steps\n";
        if (created.isEmpty() && refreshed.isEmpty())
            out << "databases present in " << folder << "\n";
        QString error;
        QStringList styles;
        bool guideWritten = false;
        if (!InstallFactoryPrintTemplates(folder, &error, &styles) || !InstallUpgradeLog(folder, &error)
            || !InstallImportTemplates(folder, &error) || !InstallUserGuide(folder, &error, &guideWritten)) {
            err << "propfee-setup: " << error << "\n";
            return 1;
        }
        if (guideWritten)
            out << "wrote the guide " << QDir(folder).filePath(kUserGuideFileName) << "\n";
        for (const QString &name : styles)
            out << "updated " << QDir(folder).filePath(QStringLiteral("Print/") + name)
                << " (an unedited factory style) to the factory style of now\n";
    } catch (const std::exception &e) {
        // a full disk in the words every writer uses, the engine's own after it
        const auto *sql = dynamic_cast<const SqlError *>(&e);
        if (sql && (sql->code() & 0xff) == SQLITE_FULL)
            err << "propfee-setup: " << DatabaseErrorText(sql->code()) << "（" << ExceptionText(e) << "）\n";
        else
            err << "propfee-setup: " << ExceptionText(e) << "\n";
        return 1;
    }
    return 0;
}
