/*
 * Defines the owner (业主资料) import category and its row work. OwnerImportCategory supplies the
 * wizard with the mapping, the result caption and a factory that builds an OwnerRowImporter from
 * the wizard's column choices and the operator. The importer decides each mapped field's kind
 * once, in its constructor. Then, for each worksheet row, it checks and converts the cells in
 * mapping order and inserts one aa_house record through InsertRecord, reporting the answer per
 * row. Category names are looked up once per run and cached.
 */
#include "registry/ownerimport.h"

#include "core/db/records.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"

#include <cmath>

namespace {

QString L(const char *utf8) { return QString::fromUtf8(utf8); }

// The aa_house columns read as dates: an empty cell leaves them out, and anything else must
// normalize.
const QStringList &DateColumns()
{
    static const QStringList columns = {QStringLiteral("birthday"),  QStringLiteral("zxstartdate"),
                                        QStringLiteral("zxenddate"), QStringLiteral("rcvdate"),
                                        QStringLiteral("enterdate"), QStringLiteral("htstartdate"),
                                        QStringLiteral("htenddate")};
    return columns;
}

} // namespace

// The order is shared: OwnerImportFieldNames and the importer's labels both index this list, and
// the wizard's sources follow it, so moving a row here moves it in all three.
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

// Example: a failure on row 3 gives "导入失败！行(3)" followed by the message.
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
    : op_(std::move(op))
{
    // what each mapped row does, decided once for the run
    for (qsizetype i = 0; i < fieldNames.size() && i < sources.size(); ++i) {
        // Unmapped rows (-1) get no Field, so their columns are not written at all; only as many
        // rows as both lists hold are looked at.
        if (sources[i] < 0)
            continue;
        const QString &column = fieldNames[i];
        // fieldNames and the mapping must be in the same order, as makeHandler passes them.
        // Columns matched by none of the branches below are plain text.
        Field f{column, OwnerImportMapping().value(i).label, sources[i], Field::Text};
        if (column == u"tablecode")
            f.kind = Field::HouseNumber;
        else if (column == u"name")
            f.kind = Field::Name;
        else if (column == u"housetypeid")
            f.kind = Field::Category;
        else if (column == u"marea")
            f.kind = Field::Area;
        else if (column == u"units" || column == u"floors")
            f.kind = Field::Count;
        else if (DateColumns().contains(column))
            f.kind = Field::Date;
        fields_.push_back(std::move(f));
    }
}

// Misses are cached too, as nullopt, so each distinct name costs at most one query per run; the
// first match in name order wins.
std::optional<int> OwnerRowImporter::categoryId(const QString &name)
{
    const auto found = categories_.constFind(name);
    if (found != categories_.constEnd())
        return *found;
    SqlConnection conn(gDbConnDefName);
    const QVariant id = conn.scalar(
        QStringLiteral("select housetypeid from aa_housetype where name=? order by name asc limit 1"), {name});
    const std::optional<int> value = id.isNull() ? std::nullopt : std::optional<int>(id.toInt());
    categories_.insert(name, value);
    return value;
}

QString OwnerRowImporter::insertRow(int row, const QStringList &cells)
{
    InsertRecordRequest request;
    request.table = QStringLiteral("aa_house");
    request.keyColumn = QStringLiteral("houseid");
    request.caption = L("门牌号");
    request.op = op_;
    // Columns may get one more entry than values: a generated number appends tablecode with no
    // value.
    request.columns.reserve(fields_.size() + 5);
    request.values.reserve(fields_.size() + 4);
    QString houseNumber;
    bool generate = false;
    auto add = [&request](const QString &column, QVariant value) {
        request.columns << column;
        request.values << std::move(value);
    };
    // a cell that is not empty and cannot be read refuses the row, before
    // anything of it is written
    const auto refuse = [row](const Field &f, const QString &text, const QString &why) {
        return ImportValueRefusal(row, f.label, text, why);
    };
    for (const Field &f : fields_) {
        const QString text = ImportCellText(cells, f.source);
        switch (f.kind) {
        case Field::HouseNumber:
            // An empty number leaves tablecode to the scheme-1 numbering at the end; houseNumber
            // still feeds the duplicate condition.
            if (text.isEmpty())
                generate = true;
            else
                add(f.column, text);
            houseNumber = text;
            break;
        case Field::Name:
            add(f.column, text);
            add(QStringLiteral("namecode"), MakeNameCode(text));
            break;
        case Field::Category:
            // A found category wins even for an empty name. An empty name with no such category
            // writes 0, and an unknown non-empty name refuses the row.
            if (const std::optional<int> id = categoryId(text))
                add(f.column, *id);
            else if (text.isEmpty())
                add(f.column, 0); // no category of an empty name
            else
                return refuse(f, text, L("不存在！"));
            break;
        case Field::Area:
        case Field::Count: {
            // Empty cells default to area 0 and count 1. A text that is no finite number makes
            // ImportCellNumber return the NaN fallback, which refuses the row.
            const double fallback = f.kind == Field::Area ? 0 : 1;
            const double value = text.isEmpty() ? fallback : ImportCellNumber(text, qQNaN());
            if (std::isnan(value))
                return refuse(f, text, L("不是有效的数字！"));
            add(f.column, value);
            break;
        }
        case Field::Date:
            if (text.isEmpty())
                break;
            // NormalizeDateText answers with an empty text when it cannot read the cell as a date.
            if (const QString date = NormalizeDateText(0, text); !date.isEmpty())
                add(f.column, date);
            else
                return refuse(f, text, L("不是有效的日期！"));
            break;
        case Field::Text:
            add(f.column, text);
            break;
        }
    }
    // Every imported house starts today and is stamped with the current time and operator.
    add(QStringLiteral("startdate"), TodayText());
    add(QStringLiteral("updatetime"), NowText());
    add(QStringLiteral("updateop"), op_.name);
    if (generate) {
        request.columns << QStringLiteral("tablecode");
        request.codeScheme = 1;
    }
    request.duplicate = SqlCondition(QStringLiteral("tablecode=?"), {houseNumber});
    // An empty answer means the row was inserted; any other text is the reason shown on the row's
    // result line.
    return InsertRecord(request);
}

void OwnerRowImporter::importRow(int row, const QStringList &cells, const ImportResultSink &result)
{
    const QString answer = insertRow(row, cells);
    result(!answer.isEmpty(), row, answer);
}
