#include "registry/importrows.h"

#include "core/util/codepage.h"
#include "core/util/fileutil.h"
#include "core/util/numbertext.h"

#include <QSaveFile>

#include <cmath>
#include <exception>

bool IsRequiredImportRow(const ImportMappingRow &row) { return row.label.contains(u'*'); }

int MatchImportColumn(const QString &label, const QStringList &fileColumns)
{
    const QString bare = label.startsWith(u'*') ? label.mid(1) : label;
    for (qsizetype i = 0; i < fileColumns.size(); ++i)
        if (fileColumns[i] == label || fileColumns[i] == bare)
            return int(i);
    return -1;
}

QString ImportCellText(const QStringList &cells, int column)
{
    if (column < 0 || column >= cells.size())
        return {};
    const QString &text = cells[column];
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

double ImportCellNumber(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? GeneralNumberValue(value) : fallback;
}

QString ImportResultLine(bool failed, const QString &place, const QString &message)
{
    return failed ? QString::fromUtf8("导入失败！") + place + message : QString::fromUtf8("导入成功！") + place;
}

bool WriteImportResultFile(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += ToCp936(line) + "\r\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitDurably(file)) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

int ImportRows(const WorkbookTable &sheet, ImportRowHandler &handler, const ImportResultSink &result,
               const std::function<bool()> &step)
{
    int row = 2;
    for (const QStringList &cells : sheet.rows) {
        try {
            handler.importRow(row, cells, result);
        } catch (const std::exception &e) {
            result(true, handler.failureNumber(row), QString::fromUtf8(e.what()));
            return row - 1;
        }
        ++row;
        if (step && !step())
            return row - 2;
    }
    handler.finish(result);
    return row - 2;
}
