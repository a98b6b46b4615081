#include "registry/ownerimport.h"

#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"

#include <cmath>

namespace {

QString L(const char *utf8) { return QString::fromUtf8(utf8); }

const QStringList &DateColumns()
{
    static const QStringList columns = {QStringLiteral("birthday"),  QStringLiteral("zxstartdate"),
                                        QStringLiteral("zxenddate"), QStringLiteral("rcvdate"),
                                        QStringLiteral("enterdate"), QStringLiteral("htstartdate"),
                                        QStringLiteral("htenddate")};
    return columns;
}

// Trims what a user cannot see at either end: blanks and control characters.
QString TrimCell(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// The number of a cell; `fallback` when the text is not a finite number.
double CellNumber(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

} // namespace

const QList<ImportMappingRow> &OwnerImportMapping()
{
    static const QList<ImportMappingRow> rows = {
        {L("*门牌号"), QStringLiteral("tablecode")},      {L("*业主姓名"), QStringLiteral("name")},
        {L("联系电话"), QStringLiteral("phone")},         {L("类别"), QStringLiteral("housetypeid")},
        {L("性别"), QStringLiteral("sex")},               {L("联系人"), QStringLiteral("linkman")},
        {L("微信"), QStringLiteral("wxcode")},            {L("身份证号"), QStringLiteral("idcard")},
        {L("出生日期"), QStringLiteral("birthday")},      {L("邮箱"), QStringLiteral("e_mail")},
        {L("QQ"), QStringLiteral("qq")},                  {L("物业状态"), QStringLiteral("housestatus_name")},
        {L("交房日期"), QStringLiteral("rcvdate")},       {L("装修起始"), QStringLiteral("zxstartdate")},
        {L("装修结束"), QStringLiteral("zxenddate")},     {L("入住日期"), QStringLiteral("enterdate")},
        {L("合同起始"), QStringLiteral("htstartdate")},   {L("合同截止"), QStringLiteral("htenddate")},
        {L("面积"), QStringLiteral("marea")},             {L("单元"), QStringLiteral("units")},
        {L("楼层"), QStringLiteral("floors")},            {L("备注"), QStringLiteral("remark")},
    };
    return rows;
}

QStringList OwnerImportFieldNames()
{
    QStringList names;
    for (const ImportMappingRow &row : OwnerImportMapping())
        names << row.column;
    return names;
}

QString OwnerImportResultLine(bool failed, int row, const QString &message)
{
    return ImportResultLine(failed, L("行(%1)").arg(row), message);
}

ImportCategory OwnerImportCategory()
{
    ImportCategory c;
    c.value = 0;
    c.itemText = L("业主资料");
    c.caption = L("导入业主资料");
    c.templatePath = L("Template/业主资料导入模板.xls");
    c.mapping = OwnerImportMapping();
    c.resultLine = OwnerImportResultLine;
    c.makeHandler = [](const QList<int> &sources, const OperatorSnapshot &op) -> std::unique_ptr<ImportRowHandler> {
        return std::make_unique<OwnerRowImporter>(OwnerImportFieldNames(), sources, op);
    };
    return c;
}

// ---------------------------------------------------------------------------

OwnerRowImporter::OwnerRowImporter(QStringList fieldNames, QList<int> sources, OperatorSnapshot op)
    : fieldNames_(std::move(fieldNames)), sources_(std::move(sources)), op_(std::move(op))
{
}

int OwnerRowImporter::categoryId(const QString &name)
{
    const auto found = categories_.constFind(name);
    if (found != categories_.constEnd())
        return *found;
    SqlConnection conn(gDbConnDefName);
    const QVariant id = conn.scalar(
        QStringLiteral("select housetypeid from aa_housetype where name=? order by name asc limit 1"), {name});
    const int value = id.isNull() ? 0 : id.toInt();
    categories_.insert(name, value);
    return value;
}

QString OwnerRowImporter::insertRow(const QStringList &cells)
{
    InsertRecordRequest request;
    request.table = QStringLiteral("aa_house");
    request.keyColumn = QStringLiteral("houseid");
    request.caption = L("门牌号");
    request.op = op_;
    QString houseNumber;
    bool generate = false;
    auto add = [&request](const QString &column, QVariant value) {
        request.columns << column;
        request.values << std::move(value);
    };
    for (qsizetype i = 0; i < fieldNames_.size() && i < sources_.size(); ++i) {
        const int source = sources_[i];
        if (source < 0)
            continue;
        const QString &column = fieldNames_[i];
        const QString text = TrimCell(source < cells.size() ? cells[source] : QString());
        if (column == u"tablecode") {
            if (text.isEmpty())
                generate = true;
            else
                add(column, text);
            houseNumber = text;
        } else if (column == u"name") {
            add(column, text);
            add(QStringLiteral("namecode"), MakeNameCode(text));
        } else if (column == u"housetypeid") {
            add(column, categoryId(text));
        } else if (column == u"marea") {
            add(column, CellNumber(text, 0));
        } else if (column == u"units" || column == u"floors") {
            add(column, CellNumber(text, 1));
        } else if (DateColumns().contains(column)) {
            const QString date = text.isEmpty() ? QString() : NormalizeDateText(0, text);
            if (!date.isEmpty())
                add(column, date);
        } else {
            add(column, text);
        }
    }
    add(QStringLiteral("startdate"), TodayText());
    add(QStringLiteral("updatetime"), NowText());
    add(QStringLiteral("updateop"), op_.name);
    if (generate) {
        request.columns << QStringLiteral("tablecode");
        request.codeScheme = 1;
    }
    request.duplicate = SqlCondition(QStringLiteral("tablecode=?"), {houseNumber});
    return InsertRecord(request);
}

void OwnerRowImporter::importRow(int row, const QStringList &cells, const ImportResultSink &result)
{
    const QString answer = insertRow(cells);
    result(!answer.isEmpty(), row, answer);
}
