#include "reliability/fuzz/targets.h"

#include "admin/databasecopy.h"
#include "admin/restore.h"
#include "charging/formula.h"
#include "core/config/backupsettings.h"
#include "core/config/configini.h"
#include "core/db/databasefiles.h"
#include "core/globals.h"
#include "core/net/updatecheck.h"
#include "core/paths.h"
#include "core/save/changeset.h"
#include "core/save/savechangeset.h"
#include "core/util/codepage.h"
#include "core/workbook/workbookreader.h"
#include "receipts/report/robustness.h"
#include "sms/smsgatewayclient.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

void Fail(const QString &what)
{
    std::fprintf(stderr, "fuzz target broke a promise: %s\n", what.toUtf8().constData());
    std::abort();
}

namespace {

// One program folder for the whole process (error logs, config.ini, the
// databases of the change-set target); gExeDir points at it during a run.
class ProgramFolder {
public:
    ProgramFolder()
    {
        if (!dir_.isValid())
            Fail(QStringLiteral("no temporary folder"));
    }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Makes gExeDir this folder while it lives.
    class Use {
    public:
        explicit Use(const ProgramFolder &f) : previous_(gExeDir) { gExeDir = f.path(); }
        ~Use() { gExeDir = previous_; }

    private:
        QString previous_;
    };

private:
    QTemporaryDir dir_;
};

ProgramFolder &Folder()
{
    static ProgramFolder folder;
    return folder;
}

void WriteInput(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write %1").arg(path));
}

// A formula typed into the formula editor or stored with a charge item.
void RunFormula(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    CheckFormulaCharacters(text);
    const QString result = EvaluateFormula(text);
    FormulaValueOrZero(result);
}

// A change set in its JSON form: read, written back and read again to the
// same thing, then carried out against a real database (names checked
// against the schema, values bound; a refusal is an answer, not a crash).
void RunChangeSet(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    ChangeSet first;
    try {
        first = ReadChangeSet(doc.object());
    } catch (const ChangeSetError &) {
        return;
    }
    const QJsonObject written = first.toJson();
    try {
        if (ReadChangeSet(written).toJson() != written)
            Fail(QStringLiteral("a change set's JSON form does not read back as itself"));
    } catch (const ChangeSetError &e) {
        Fail(QStringLiteral("a change set's own JSON form is refused: ") + QString::fromUtf8(e.what()));
    }
    ProgramFolder::Use use(Folder());
    static const bool prepared = [] {
        CreateMissingDatabases(Folder().path());
        RegisterProgramConnections(Folder().path());
        return true;
    }();
    Q_UNUSED(prepared);
    OperatorSnapshot op;
    op.id = 1;
    op.name = QStringLiteral("管理员");
    const QJsonObject reply = SaveChangeSet(doc.object(), op);
    if (!reply.contains(QStringLiteral("msg")))
        Fail(QStringLiteral("a save answered without msg"));
}

// config.ini as another tool or a person may have left it: every setting the
// program reads at start-up, then a value written and read back.
void RunConfigIni(const QByteArray &bytes)
{
    ProgramFolder::Use use(Folder());
    WriteInput(ConfigIniPath(), bytes);
    BackupSettings settings;
    LoadBackupSettings(settings, QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    ReadConfigInt(QStringLiteral("Other"), QStringLiteral("MoreSoft"), 0);
    ReadConfigText(QStringLiteral("Other"), QStringLiteral("SM_GatewayUrl"));
    const QString value = QStringLiteral("值=;[x]#1");
    try {
        WriteConfigText(QStringLiteral("Other"), QStringLiteral("FuzzKey"), value);
    } catch (const ConfigWriteError &) {
        return;
    }
    const QString back = ReadConfigText(QStringLiteral("Other"), QStringLiteral("FuzzKey"));
    if (back != value)
        Fail(QStringLiteral("a value written to config.ini reads back as \"%1\"").arg(back));
    // a section and key code page 936 cannot hold: the file turns UTF-8 whole
    const QString section = QStringLiteral("😀节"), key = QStringLiteral("单位名称");
    WriteConfigText(section, key, QStringLiteral("甲"));
    const ConfigIni written;
    if (!written.refusal().isEmpty())
        Fail(QStringLiteral("config.ini no longer reads whole after a write: ") + written.refusal());
    if (written.readText(section, key) != QStringLiteral("甲") || written.readText(QStringLiteral("Other"), QStringLiteral("FuzzKey")) != value)
        Fail(QStringLiteral("a value written to config.ini does not read back after a new section"));
}

// A workbook chosen for the import (.xlsx or .xls: the reader goes by the
// first bytes, so both targets run the same code on different seeds).
void RunWorkbook(const QByteArray &bytes)
{
    const QString path = Folder().file(QStringLiteral("input.book"));
    WriteInput(path, bytes);
    WorkbookReader::Limits limits;
    limits.maxPartBytes = 8 << 20;
    limits.maxCells = 1'000'000;
    WorkbookReader reader(limits);
    if (!reader.open(path))
        return;
    const int sheets = int(qMin<qsizetype>(reader.sheetNames().size(), 8));
    for (int i = 0; i < sheets; ++i) {
        WorkbookTable table;
        if (reader.readSheet(i, &table)) {
            for (const QStringList &row : table.rows)
                if (row.size() != table.columns.size())
                    Fail(QStringLiteral("a row of a sheet has not one text per column"));
        }
    }
}

// A backup chosen in 恢复数据: the archive's checks and the data file checks.
void RunBackupFile(const QByteArray &bytes)
{
    ProgramFolder::Use use(Folder());
    const bool database = bytes.startsWith("SQLite format 3");
    const QString path = Folder().file(database ? QStringLiteral("chosen.bak") : QStringLiteral("chosen.zip"));
    WriteInput(path, bytes);
    const QString work = Folder().file(QStringLiteral("T_Zip"));
    const BackupCheck check = CheckBackup(path, work);
    for (const FoundBackupFile &f : check.files) {
        if (!QFileInfo(f.path).canonicalFilePath().startsWith(QDir(work).canonicalPath() + u'/'))
            Fail(QStringLiteral("a backup entry was unpacked outside the working folder: ") + f.path);
        if (f.kind == FoundBackupFile::DataFile)
            CheckDataFile(f.path, gDbSchemaVersion);
    }
}

// The reply of the update check, and a downloaded signature and public key.
void RunUpdateReply(const QByteArray &bytes)
{
    ProgramFolder::Use use(Folder());
    UpdateInfo info;
    ReadUpdateReply(QString::fromUtf8(bytes), 32, info);
    static const QString key = QStringLiteral("1tHEH4qK4MxY6ab3dQ0fQ3hC2LmkOUL6kO1QF0GgH6k=");
    if (VerifyDetachedSignature("cltupdate.exe", bytes, key))
        Fail(QStringLiteral("a made-up signature verified"));
    VerifyDetachedSignature(bytes, QByteArray(64, 'x'), QString::fromLatin1(bytes));
}

// The SMS gateway's replies: the first two bytes pick the HTTP status.
void RunSmsReply(const QByteArray &bytes)
{
    static const int statuses[] = {200, 201, 204, 299, 300, 404, 500, 0};
    const int status = bytes.isEmpty() ? 200 : statuses[quint8(bytes[0]) % 8];
    const QByteArray body = bytes.mid(1);
    for (const QString &text : {QString::fromUtf8(body), FromCp936(body)}) {
        const SmsReplyVerdict send = ReadSendReply(status, text);
        const SmsReplyVerdict balance = ReadBalanceReply(status, text);
        if (send.status.isEmpty() || balance.status.isEmpty())
            Fail(QStringLiteral("an SMS reply gave no status text"));
    }
}

// A print style file (load, prepare with empty data, paint).
void RunTemplate(const QByteArray &bytes) { report::exerciseTemplateBytes(bytes); }

} // namespace

const QList<Target> &Targets()
{
    static const QList<Target> targets{
        {"formula", RunFormula},         {"changeset", RunChangeSet}, {"configini", RunConfigIni},
        {"xlsx", RunWorkbook},           {"xls", RunWorkbook},         {"backupfile", RunBackupFile},
        {"updatereply", RunUpdateReply}, {"smsreply", RunSmsReply},    {"template", RunTemplate},
    };
    return targets;
}

const Target *FindTarget(const QString &name)
{
    for (const Target &t : Targets())
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

} // namespace fuzzing
