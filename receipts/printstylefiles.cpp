#include "receipts/printstylefiles.h"

#include "core/db/memtable.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/fileutil.h"
#include "receipts/printstyles.h"
#include "receipts/printtemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kStyleTable = QStringLiteral("pr_printcfg");

// Copies the file through a temporary file beside the target (QSaveFile:
// written, synced, then renamed over the target). The target is untouched
// when anything fails.
bool CopyReplacing(const QString &source, const QString &target)
{
    if (!NonRegularTargetRefusal(target).isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace

QString PrintStylePath(const QString &printFile)
{
    return IsBarePrintFileName(printFile) ? QDir(PrintFolder()).filePath(printFile) : QString();
}

bool PrintStyleFileExists(const QString &printFile)
{
    const QString path = PrintStylePath(printFile);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString FactorySamplePath(int flag)
{
    const FactorySample *kind = FactorySampleOfKind(flag);
    return kind ? QDir(PrintBakFolder()).filePath(kind->sampleFile) : QString();
}

bool CopyIntoPrintFolder(const QString &source, const QString &printFile)
{
    const QString target = PrintStylePath(printFile);
    if (target.isEmpty() || !QDir().mkpath(PrintFolder()))
        return false;
    return CopyReplacing(source, target);
}

QString RestoreFactoryTemplate(int flag, const QString &printFile)
{
    if (printFile.isEmpty())
        return {};
    const QString sample = FactorySamplePath(flag);
    if (sample.isEmpty() || !QFileInfo(sample).isFile() || !IsBarePrintFileName(printFile))
        return kTemplateMissingText;
    return CopyIntoPrintFolder(sample, printFile) ? kStyleRestoreDoneText : kStyleRestoreFailedText;
}

QString ExportStyleTemplate(const QString &printFile, const QString &target)
{
    if (!PrintStyleFileExists(printFile))
        return kTemplateMissingText;
    return CopyReplacing(PrintStylePath(printFile), target) ? kStyleExportDoneText : kStyleExportFailedText;
}

bool RemoveStyleTemplate(const QString &printFile)
{
    const QString path = PrintStylePath(printFile);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

QString DeletePrintStyle(const QVariant &printCfgId, const QString &printFile)
{
    const QString result = DeleteRecords(QStringLiteral("pr_printcfg"), SqlCondition(QStringLiteral("printcfgid=?"), {printCfgId}));
    if (result.isEmpty()) {
        RemoveStyleTemplate(printFile);
        NotifyPrintStylesChanged();
    }
    return result;
}

QString SaveNewPrintStyle(const NewPrintStyle &style, MemTable *saved)
{
    const FactorySample *kind = FactorySampleOfKind(style.flag);
    const QString printFile = PrintStyleFileName(style.flag, style.curno);
    if (!kind || style.curno <= 0)
        return kStyleSaveFailedText;
    if (!QFileInfo(style.source).isFile())
        return kStyleSampleMissingText;
    const SqlCondition duplicate(QStringLiteral("stylename=? and flag=?"), {style.name, style.flag});
    {
        SqlConnection conn(gDbConnDefName);
        if (conn.scalar(QStringLiteral("select count(*) from pr_printcfg where ") + duplicate.sql, duplicate.params)
                .toLongLong() > 0)
            return kStyleNameCaption + QStringLiteral("重复！");
    }
    if (!CopyIntoPrintFolder(style.source, printFile))
        return kStyleSaveFailedText;
    InsertRecordRequest r;
    r.table = kStyleTable;
    r.keyColumn = QStringLiteral("printcfgid");
    r.columns = {QStringLiteral("stylename"), QStringLiteral("DefaultName"), QStringLiteral("MydefineName"),
                 QStringLiteral("remark"),    QStringLiteral("PrintFile"),   QStringLiteral("curno"),
                 QStringLiteral("flag"),      QStringLiteral("defaultstyle")};
    r.values = {style.name, kind->kindName, style.title, style.remark, printFile, style.curno, style.flag,
                style.isDefault ? 1 : 0};
    r.duplicate = duplicate;
    r.caption = kStyleNameCaption;
    r.reload = RecordReload{saved, kStyleTable, QStringLiteral("*")};
    const QString result = InsertRecord(r);
    if (!result.isEmpty())
        QFile::remove(PrintStylePath(printFile)); // no row names the copy
    else
        NotifyPrintStylesChanged();
    return result;
}
