// propfee-setup <folder>
// Prepares a program folder: creates the databases that are missing from the
// schema built into the program, and installs the factory print templates
// (Print_bak samples, the default styles' files in Print), the upgrade log and
// the import templates (Template). Existing databases, style files, the log
// and the templates are left as they are.
#include "admin/upgradelog.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlerror.h"
#include "receipts/printtemplates.h"
#include "registry/importtemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: propfee-setup <program folder>\n";
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    try {
        const QStringList created = CreateMissingDatabases(folder);
        for (const QString &name : created)
            out << "created " << QDir(folder).filePath(name) << "\n";
        if (created.isEmpty())
            out << "databases present in " << folder << "\n";
        QString error;
        if (!InstallFactoryPrintTemplates(folder, &error) || !InstallUpgradeLog(folder, &error)
            || !InstallImportTemplates(folder, &error)) {
            err << "propfee-setup: " << error << "\n";
            return 1;
        }
    } catch (const std::exception &e) {
        err << "propfee-setup: " << ExceptionText(e) << "\n";
        return 1;
    }
    return 0;
}
