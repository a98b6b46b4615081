#include "receipts/printstylefiles.h"

#include "core/db/memtable.h"
#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/durablewriter.h"
#include "core/util/systemerror.h"
#include "receipts/printstyles.h"
#include "receipts/printtemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

const QString kStyleTable = QStringLiteral("pr_printcfg");

// Copies the file through the durable writer (written beside the target,
// synced, then renamed over it). The target is untouched when anything
// fails. Empty, or why not ("无法写入“x.fr3”：磁盘空间不足").
QString CopyReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return ReadFailureText(source, SystemErrorText(errno));
    FileBesideTarget out(target);
    if (!out.isReady())
        return WriteFileFailureText(target, out.error());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return ReadFailureText(source, SystemErrorText(errno));
        if (n == 0)
            break;
        if (!out.write(buffer, n))
            return WriteFileFailureText(target, out.error());
    }
    return out.commit() ? QString() : WriteFileFailureText(target, out.error());
}

// "<failed>" + a line with why.
QString FailedBecause(const QString &failed, const QString &why)
{
    return failed + u'\n' + why;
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

QString CopyIntoPrintFolder(const QString &source, const QString &printFile)
{
    const QString target = PrintStylePath(printFile);
    if (target.isEmpty())
        return kTemplateMissingText;
    if (!QDir().mkpath(PrintFolder()))
        return QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(PrintFolder()));
    return CopyReplacing(source, target);
}

QString RestoreFactoryTemplate(int flag, const QString &printFile)
{
    if (printFile.isEmpty())
        return {};
    const QString sample = FactorySamplePath(flag);
    if (sample.isEmpty() || !QFileInfo(sample).isFile() || !IsBarePrintFileName(printFile))
        return kTemplateMissingText;
    const QString why = CopyIntoPrintFolder(sample, printFile);
    return why.isEmpty() ? kStyleRestoreDoneText : FailedBecause(kStyleRestoreFailedText, why);
}

QString ExportStyleTemplate(const QString &printFile, const QString &target)
{
    if (!PrintStyleFileExists(printFile))
        return kTemplateMissingText;
    const QString why = CopyReplacing(PrintStylePath(printFile), target);
    return why.isEmpty() ? kStyleExportDoneText : FailedBecause(kStyleExportFailedText, why);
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
    if (const QString why = CopyIntoPrintFolder(style.source, printFile); !why.isEmpty())
        return FailedBecause(kStyleSaveFailedText, why);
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
