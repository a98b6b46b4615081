/*
 * Builds temporary program folders for tests by copying databases made once from the schema, then
 * points this run's connections at the copies. It also reads the day's error log and publishes a
 * test operator or a print-preview setting. The template folder is a function-local static: the
 * first call, from MakeFixtureTemplates or the first FixtureDb, creates it, and later calls reuse
 * it.
 */
#include "testsupport/fixturedb.h"

#include "core/util/errorlog.h"

#include "core/auth/operator.h"

#include "core/db/databasefiles.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The databases are made from the schema once per test program and copied
// into each fixture's folder.
const QTemporaryDir &TemplateFolder()
{
    static QTemporaryDir dir;
    // The comma expression makes database creation part of this static's one-time initialization,
    // so the databases are made only once per program.
    static const bool made = (CreateMissingDatabases(dir.path(), false), true); // no starter entries
    Q_UNUSED(made);
    return dir;
}

} // namespace

void MakeFixtureTemplates() { TemplateFolder(); }

FixtureDb::FixtureDb() : FixtureDb(QString()) {}

FixtureDb::FixtureDb(const QString &mainDatabase)
{
    const QString from = TemplateFolder().path();
    for (DatabaseKind k : kAllDatabaseKinds) {
        // Only the Data kind can come from mainDatabase; an empty string copies the template for
        // every kind.
        const QString source = k == DatabaseKind::Data && !mainDatabase.isEmpty() ? mainDatabase
                                                                                  : DatabaseFilePath(k, from);
        QFile::copy(source, DatabaseFilePath(k, path()));
    }
    // Runs after the copies, so the registered connections name files that are already in place.
    RegisterProgramConnections(path());
}

FixtureDb::~FixtureDb() = default;

SqlConnection FixtureDb::data() const { return SqlConnection::openFile(dataPath()); }

QString FixtureDb::dataPath() const { return DatabaseFilePath(DatabaseKind::Data, path()); }

QStringList FixtureDb::errorLogEntries() const
{
    QFile f(file(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                 + QStringLiteral(".txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The log is taken as UTF-16 code units of two bytes each; halving the size drops an odd
    // trailing byte.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    return SplitErrorLogEntries(text);
}

void PublishTestOperator(int id, const QString &name, bool administrator, const QString &rights)
{
    OperatorInfo op;
    op.id = id;
    op.name = name;
    op.administrator = administrator;
    op.rights = rights;
    PublishOperator(op);
}

void SetTestPrintPreview(bool on)
{
    // Starts from the current operator's personal settings, so only printPreview changes.
    PersonalSettings personal = CurrentOperator().personal;
    personal.printPreview = on;
    PublishPersonalSettings(personal);
}
