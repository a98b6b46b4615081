/*
 * Turns runs of consecutive worksheet rows into saved receipts. The first row of a run opens a
 * receipt: startReceipt reads 明细行数, the header cells and the house. Every row of the run, the
 * first included, adds one line to FDM_Detail1 through AddImportedReceiptLine, where the line rule
 * computes it. The checks on each value keep only the first refusal of the receipt in valueError_.
 * When linesLeft_ reaches 0, finishReceipt runs checkReceipt and either saves one change set or
 * reports why not. items_ caches charge items for the whole import; the other members are reset
 * for each receipt.
 */
#include "registry/receiptimport.h"

#include "charging/period.h"
#include "charging/rounding.h"
#include "core/db/joinviews.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/meterreplacement.h"
#include "receipts/lineamount.h"
#include "receipts/linerule.h"
#include "receipts/listedrows.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptsave.h"

namespace {

// Turns a UTF-8 literal into a QString; the Chinese labels and messages here are written as UTF-8
// text.
QString L(const char *utf8) { return QString::fromUtf8(utf8); }

// The mapping rows by their place in ReceiptImportMapping().
enum MappingRow : int {
    // The values must follow the order of ReceiptImportMapping(), because cell() and mapped()
    // index sources_ with them. For example, HouseNumber is 4, which is the fifth entry, "*门牌号".
    LineCount,
    BillCode,
    BillDate,
    Maker,
    HouseNumber,
    OwnerName,
    Linkman,
    Phone,
    Supervisor,
    Accountant,
    Cashier,
    Salesman,
    Department,
    PayKind,
    Section,
    Remark,
    ItemCode,
    ItemName,
    StartDate,
    EndDate,
    StartQty,
    EndQty,
    Qty,
    Price,
    Amount,
    Note,
};

// The rows of the header written as ss_sale columns as they stand (the
// other rows of the first row only set the code and the house number).
bool IsHeaderColumnRow(int row) { return row >= BillDate && row <= Remark && row != HouseNumber && row != OwnerName; }

// The most characters a text of each mapping row may have (0: no text
// read, or no limit): the sizes the receipt entry's fields take.
int TextLimit(int row)
{
    // Rows not listed here return 0, so text() never refuses them for length: the date and number
    // rows, LineCount, OwnerName and Amount.
    switch (row) {
    case Phone: return 100;
    case Remark:
    case Note: return 500;
    case ItemName: return 200;
    case BillCode:
    case Maker:
    case HouseNumber:
    case Linkman:
    case Supervisor:
    case Accountant:
    case Cashier:
    case Salesman:
    case Department:
    case PayKind:
    case Section:
    case ItemCode: return 50;
    default: return 0;
    }
}

// A whole number as the 明细行数 cell gives it: digits with an optional sign.
std::optional<int> WholeNumber(const QString &text)
{
    // toInt in base 10 fails on blank text, on "2.5" or on a value out of int range, so all of
    // these make the 明细行数 unreadable. "3" gives 3.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

const QList<ImportMappingRow> &ReceiptImportMapping()
{
    // Built once and shared by reference. Line amounts do not come from a cell; they come from the
    // amt field that the line rule fills.
    static const QList<ImportMappingRow> rows = {
        {L("*明细行数"), {}},
        {L("单据编号"), QStringLiteral("billcode")},
        {L("开单日期"), QStringLiteral("billdate")},
        {L("开单人"), QStringLiteral("op_name")},
        {L("*门牌号"), QStringLiteral("houseid")},
        {L("业主姓名"), {}},
        {L("联系人"), QStringLiteral("linkman")},
        {L("联系电话"), QStringLiteral("phone")},
        {L("主管"), QStringLiteral("zg_name")},
        {L("会计"), QStringLiteral("kj_name")},
        {L("收款人"), QStringLiteral("skr_name")},
        {L("业务员"), QStringLiteral("ywy_name")},
        {L("业务部门"), QStringLiteral("department_name")},
        {L("收款方式"), QStringLiteral("skfs_name")},
        {L("收费区间"), QStringLiteral("section_name")},
        {L("备注"), QStringLiteral("m_remark")},
        {L("*收费编号"), QStringLiteral("chargeitemid")},
        {L("*收费名称"), {}},
        {L("起始日期"), QStringLiteral("startdate")},
        {L("截止日期"), QStringLiteral("enddate")},
        {L("起码"), QStringLiteral("startqty")},
        {L("止码"), QStringLiteral("endqty")},
        {L("数量"), QStringLiteral("qty")},
        {L("单价"), QStringLiteral("price")},
        {L("金额"), {}},
        {L("说明"), QStringLiteral("d_remark")},
    };
    return rows;
}

QString ReceiptImportResultLine(bool failed, int receipt, const QString &message)
{
    // Results name the receipt's sequence number, not a worksheet row.
    return ImportResultLine(failed, L("第(%1)笔收据！").arg(receipt), message);
}

ImportCategory ReceiptImportCategory()
{
    // The factory makes a new importer on each call. Its receipt numbering and its charge-item
    // cache therefore start empty for each importer.
    return {2, L("收据资料"), L("导入收据资料"), L("Template/收据资料导入模板.xls"), ReceiptImportMapping(),
            ReceiptImportResultLine, [](const QList<int> &sources, const OperatorSnapshot &op) {
                return std::unique_ptr<ImportRowHandler>(std::make_unique<ReceiptRowImporter>(sources, op));
            }};
}

// ---------------------------------------------------------------------------

ReceiptRowImporter::ReceiptRowImporter(QList<int> sources, OperatorSnapshot op)
    : sources_(std::move(sources)), op_(std::move(op))
{
    // The settings are read once. A setting changed while the import runs does not affect this
    // importer.
    const SystemSettings s = CurrentSettings();
    allowNegative_ = s.allowNegativeAmt;
    format_ = AmountFormatOf(s);
    // The braces fill PeriodOffsets in its member order, with the end days first and then the
    // start days.
    offsets_ = PeriodOffsets{s.autoAddEndDays, s.autoAddStartDays};
}

// The line table is read on the worker, at the first row.
void ReceiptRowImporter::prepareLines()
{
    // Called from startReceipt while the table is inactive. The line view is read once, at the
    // first receipt, and kept for the later ones. If it cannot be read, the SqlError leaves
    // importRow.
    LoadReceiptLines(FDM_Detail1, 0);
    if (!FDM_Detail1.isActive())
        throw SqlError(QStringLiteral("the receipt line view cannot be read"));
    // The lambdas capture this, so each post reads the current houseTexts_, offsets_ and format_.
    // startReceipt sets houseTexts_ before the receipt's first line is added.
    InstallLineAmountRule(FDM_Detail1,
                          LineRuleContext{[this] {
                                              return houseTexts_;
                                          },
                                          [this] { return offsets_; }, [this] { return format_; }});
}

QString ReceiptRowImporter::cell(const QStringList &cells, int mappingRow) const
{
    // A mapping row beyond the end of sources_ counts as unmapped. An unmapped row and an empty
    // cell both read as "".
    const int source = mappingRow < sources_.size() ? sources_[mappingRow] : -1;
    return source < 0 ? QString() : ImportCellText(cells, source);
}

bool ReceiptRowImporter::mapped(int mappingRow) const
{
    return mappingRow < sources_.size() && sources_[mappingRow] >= 0;
}

void ReceiptRowImporter::startReceipt(int row, const QStringList &cells)
{
    // Resets every per-receipt member. receipt_ is 1 for the first receipt.
    ++receipt_;
    error_.clear();
    valueError_.clear();
    code_.clear();
    houseNumber_.clear();
    house_ = ImportHouse();
    houseRows_.clear();
    unknownItem_ = false;
    header_.clear();
    if (!FDM_Detail1.isActive())
        prepareLines();
    // Drops any lines left from an earlier receipt, so the line indices restart at 0 in step with
    // lineSheetRows_.
    FDM_Detail1.clearRows();
    lineSheetRows_.clear();
    // With a blank, 0, negative or non-whole count, the receipt has only this row. It still fails
    // with error_, unless an earlier check in checkReceipt fails first. For example, count "x"
    // with an empty 门牌号 reports "门牌号为空！".
    const std::optional<int> count = WholeNumber(cell(cells, LineCount));
    if (count && *count >= 1) {
        linesLeft_ = *count;
    } else {
        error_ = L("明细行数错误！");
        linesLeft_ = 1; // the receipt ends with this row
    }
    // Must run before the house look-up, because it sets houseNumber_.
    readHeader(row, cells);
    // With no number, house_ keeps id 0 and the defaults area 0, units 1, floors 1.
    if (!houseNumber_.isEmpty())
        house_ = FindImportHouse(houseNumber_);
    if (house_.id > 0)
        houseRows_ = LoadHouseRowsByItem(house_.id);
    // A copy taken before any line of this receipt is added. It is used for the meter-below check
    // and KeepMeterPlaces.
    rowsBefore_ = houseRows_;
    houseTexts_ = LineHeaderTexts{GeneralNumberText(house_.area), GeneralNumberText(house_.units),
                                  GeneralNumberText(house_.floors)};
}

void ReceiptRowImporter::readHeader(int row, const QStringList &cells)
{
    // The loop covers only BillCode to Remark. Unmapped rows are skipped, so an unmapped 开单人 or
    // 收款人 gets no default; a mapped but empty one gets the operator's name. 单据编号 and 门牌号 go to
    // members, not header_. Every text cell still passes through text(), so its length is checked.
    const QList<ImportMappingRow> &mapping = ReceiptImportMapping();
    for (int m = BillCode; m <= Remark; ++m) {
        if (!mapped(m) || m == OwnerName)
            continue;
        if (m == BillDate) {
            header_.append({mapping[m].column, date(row, cells, m)});
            continue;
        }
        const QString value = text(row, cells, m);
        if (m == BillCode)
            code_ = value;
        else if (m == HouseNumber)
            houseNumber_ = value;
        else if ((m == Maker || m == Cashier) && value.isEmpty())
            header_.append({mapping[m].column, op_.name});
        else if (IsHeaderColumnRow(m))
            header_.append({mapping[m].column, value});
    }
}

void ReceiptRowImporter::refuseValue(int row, int mappingRow, const QString &value, const QString &why)
{
    // Only the first refusal of a receipt is kept. startReceipt clears it for the next receipt.
    if (!valueError_.isEmpty())
        return; // the first refused value of the receipt is its reason
    // The refusal names the column by its mapping label, leading "*" included.
    valueError_ = ImportValueRefusal(row, ReceiptImportMapping()[mappingRow].label, value, why);
}

QString ReceiptRowImporter::text(int row, const QStringList &cells, int mappingRow)
{
    // size() counts UTF-16 units. The value is returned even when refused, so the later cells of
    // the row are still read.
    const QString value = cell(cells, mappingRow);
    const int limit = TextLimit(mappingRow);
    if (limit > 0 && value.size() > limit)
        refuseValue(row, mappingRow, value, L("超过%1个字符！").arg(limit));
    return value;
}

double ReceiptRowImporter::number(int row, const QStringList &cells, int mappingRow)
{
    const QString value = cell(cells, mappingRow);
    // An empty cell is 0 and is never refused.
    if (value.isEmpty())
        return 0;
    double read = 0;
    // An unreadable number is refused, and the line gets 0 in its place.
    if (!ReadNumberText(value, &read)) {
        refuseValue(row, mappingRow, value, L("不是有效的数字！"));
        return 0;
    }
    return GeneralNumberValue(read);
}

QString ReceiptRowImporter::date(int row, const QStringList &cells, int mappingRow)
{
    const QString value = cell(cells, mappingRow);
    // Only 开单日期 has a value when empty. The other empty dates stay "", which leaves the line's
    // date field unset.
    const bool billDate = mappingRow == BillDate;
    if (value.isEmpty())
        return billDate ? NormalizeDateText(2, value) : QString(); // 开单日期: today
    // An empty result means the text was not a date. The refusal is kept, and "" is returned.
    const QString read = NormalizeDateText(3, value);
    if (read.isEmpty())
        refuseValue(row, mappingRow, value, L("不是有效的日期！"));
    return read;
}

void ReceiptRowImporter::importRow(int row, const QStringList &cells, const ImportResultSink &result)
{
    // linesLeft_ is 0 when no receipt is open, so this row opens one and also gives its first
    // line.
    if (linesLeft_ == 0)
        startReceipt(row, cells);
    ImportLineValues line;
    line.itemCode = text(row, cells, ItemCode);
    line.itemName = text(row, cells, ItemName);
    line.startDate = date(row, cells, StartDate);
    line.endDate = date(row, cells, EndDate);
    line.startQty = number(row, cells, StartQty);
    line.endQty = number(row, cells, EndQty);
    line.qty = number(row, cells, Qty);
    line.price = number(row, cells, Price);
    line.note = text(row, cells, Note);
    // Counts this row whether or not it adds a line. With 明细行数 3, the three rows take linesLeft_
    // to 2, 1 and 0, and the third row closes the receipt.
    --linesLeft_;
    // A blank 收费编号 adds no line and raises nothing. A receipt whose codes are all blank fails with
    // "收费明细为空！".
    if (!line.itemCode.isEmpty()) {
        if (AddImportedReceiptLine(line)) {
            // Recorded only for posted lines, so index i of lineSheetRows_ is the sheet row of
            // line i of FDM_Detail1. The three checks below read the line rule's fields of this
            // just-posted current row.
            lineSheetRows_ << row;
            refuseReversedPeriod(row, line);
            refuseQuantityOutsidePeriod(row, line, cell(cells, Qty));
            nameHouseRow(row, line);
        } else
            unknownItem_ = true;
    }
    if (linesLeft_ == 0) {
        const QString message = finishReceipt();
        // The outcome is failed exactly when the message is not empty.
        result(!message.isEmpty(), receipt_, message);
    }
}

void ReceiptRowImporter::refuseReversedPeriod(int row, const ImportLineValues &line)
{
    // Compares the dates as the sheet gives them. The refusal names the 截止日期 column and quotes its
    // value.
    if (PeriodEndsBeforeStart(line.startDate, line.endDate))
        refuseValue(row, EndDate, line.endDate, L("早于起始日期“%1”！").arg(line.startDate));
}

void ReceiptRowImporter::refuseQuantityOutsidePeriod(int row, const ImportLineValues &line, const QString &qtyText)
{
    const MemTable &d = FDM_Detail1;
    // Only a periodic line with both dates in the sheet is checked. The end is compared as the
    // first 10 characters of the rule's enddate.
    if (d.fieldInt(u"by_chargeflag") != ChargeKind::Periodic || line.startDate.isEmpty() || line.endDate.isEmpty())
        return;
    // the end the line rule gave the posted line from its quantity (the
    // typed end where the item's cycle has no calendar length)
    const QString end = d.fieldText(u"enddate").left(10);
    if (end == line.endDate)
        return;
    const QString period = L("与起始日期“%1”、截止日期“%2”不符").arg(line.startDate, line.endDate);
    // Quotes the 数量 cell as typed, not the number read from it. An empty end from the rule gets
    // the message asking for the number of periods.
    refuseValue(row, Qty, qtyText,
                end.isEmpty() ? period + L("（请填写这段期间的周期数）！")
                              : period + L("（按此数量截止于“%1”）！").arg(end));
}

void ReceiptRowImporter::nameHouseRow(int row, const ImportLineValues &line)
{
    // operator[] adds an empty list for an item the house does not hold. That list size 0 leaves
    // the line unnamed.
    MemTable &d = FDM_Detail1;
    QList<HouseRowState> &rows = houseRows_[d.fieldInt(u"chargeitemid")];
    const int kind = int(d.fieldInt(u"by_chargeflag"));
    QVariant named; // none: an item the house does not hold, or of a kind without a state
    // A single row is named directly, without testing whether the line continues it.
    if (rows.size() == 1) {
        named = rows.first().id;
    } else if (rows.size() > 1 && KindKeepsRowState(kind)) {
        // the line as posted: its end as the line rule computed it
        const ImportedLineStart posted{kind,
                                       int(d.fieldInt(u"by_cycleflag")),
                                       d.fieldText(u"startdate").left(10),
                                       d.fieldText(u"enddate").left(10),
                                       d.fieldDouble(u"startqty"),
                                       d.fieldDouble(u"endqty"),
                                       d.fieldDouble(u"qty"),
                                       d.fieldDouble(u"price")};
        const std::optional<qint64> continued = RowTheLineContinues(rows, posted, offsets_);
        // None of the rows continues the line, so the receipt is refused. A metered line quotes
        // its 起码; the other kinds quote their start date.
        if (!continued) {
            const bool metered = kind == ChargeKind::Metered;
            refuseValue(row, ItemCode, line.itemCode,
                        L("在本户有 %1 行，此行的%2“%3”接不上其中任何一行，无法确定所缴的是哪一行！")
                            .arg(rows.size())
                            .arg(metered ? L("起码") : L("起始日期"),
                                 metered ? GeneralNumberText(posted.startQty) : posted.startDate));
            return;
        }
        named = *continued;
    }
    if (named.isNull())
        return;
    // Posting again runs the line rule hook once more on this row.
    d.edit();
    d.setFieldValue(u"housechargeitemid", named);
    d.post();
}

// The row is ignored; a failure is reported against the open receipt.
int ReceiptRowImporter::failureNumber(int) const { return receipt_; }

void ReceiptRowImporter::finish(const ImportResultSink &result)
{
    // The sheet ended before the open receipt got all its rows. Its lines are dropped, nothing is
    // saved and it is reported failed.
    if (linesLeft_ > 0) {
        linesLeft_ = 0;
        FDM_Detail1.clearRows();
        result(true, receipt_, L("明细行数错误！"));
    }
}

ImportHouse ReceiptRowImporter::FindImportHouse(const QString &houseNumber)
{
    // The lowest houseid wins when several houses share the number. No match leaves the
    // ImportHouse defaults.
    SqlConnection conn(gDbConnDefName);
    SqlQuery q = conn.query(QStringLiteral("select houseid,marea,units,floors from aa_house where tablecode=? "
                                           "order by houseid asc limit 1"),
                            {houseNumber});
    ImportHouse house;
    if (q.next()) {
        house.id = q.intValue(0);
        house.area = q.doubleValue(1);
        house.units = q.doubleValue(2);
        house.floors = q.doubleValue(3);
    }
    return house;
}

const ReceiptRowImporter::ChargeItem &ReceiptRowImporter::chargeItem(const QString &code)
{
    // Misses are cached too, with id 0, so each unknown code is queried once per importer.
    const auto found = items_.constFind(code);
    if (found != items_.constEnd())
        return *found;
    SqlConnection conn(gDbConnDefName);
    // The column order fixes the indices read below. Index 7, the c.name of the view, is kept as
    // the formula.
    SqlQuery q = conn.query(QStringLiteral("select a.chargeitemid,a.chargeflag,a.cycleflag,a.stepid,a.gtflag,a.gtrate,"
                                           "a.dfrate,c.name,a.name from ")
                                + gChargeItemViewFrom
                                + QStringLiteral("where a.tablecode=? order by a.chargeitemid asc limit 1"),
                            {code});
    ChargeItem item;
    if (q.next()) {
        item.id = q.intValue(0);
        item.chargeFlag = int(q.intValue(1));
        item.cycleFlag = int(q.intValue(2));
        item.stepId = q.intValue(3);
        item.gtFlag = int(q.intValue(4));
        item.gtRate = q.doubleValue(5);
        item.dfRate = q.doubleValue(6);
        item.formula = q.textValue(7);
        item.name = q.textValue(8);
    }
    return *items_.insert(code, item);
}

bool ReceiptRowImporter::AddImportedReceiptLine(const ImportLineValues &line)
{
    const ChargeItem &item = chargeItem(line.itemCode);
    // Unknown code: nothing is appended and the caller sets unknownItem_.
    if (item.id <= 0)
        return false;
    MemTable &d = FDM_Detail1;
    // The fields are set on the appended row, and post runs the line rule, which computes the
    // amount. Dates that are empty or cannot be normalised stay unset. The name comes from the
    // charge item, not from the 收费名称 cell.
    d.append();
    d.setFieldValue(u"chargeitemid", item.id);
    d.setFieldValue(u"by_chargeflag", item.chargeFlag);
    d.setFieldValue(u"by_cycleflag", item.cycleFlag);
    const QString start = line.startDate.isEmpty() ? QString() : NormalizeDateText(3, line.startDate);
    if (!start.isEmpty())
        d.setFieldValue(u"startdate", start);
    const QString end = line.endDate.isEmpty() ? QString() : NormalizeDateText(3, line.endDate);
    if (!end.isEmpty())
        d.setFieldValue(u"enddate", end);
    d.setFieldValue(u"startqty", line.startQty);
    d.setFieldValue(u"endqty", line.endQty);
    d.setFieldValue(u"qty", line.qty);
    d.setFieldValue(u"price", line.price);
    d.setFieldValue(u"by_stepid", item.stepId);
    d.setFieldValue(u"by_gtflag", item.gtFlag);
    d.setFieldValue(u"by_gtrate", item.gtRate);
    d.setFieldValue(u"by_dfrate", item.dfRate);
    d.setFieldValue(u"by_calcformula", item.formula);
    if (d.fieldIndex(u"by_chargeitemname") >= 0)
        d.setFieldValue(u"by_chargeitemname", item.name);
    d.setFieldValue(u"d_remark", line.note);
    d.post();
    return true;
}

QString ReceiptRowImporter::checkReceipt(double total) const
{
    // The order decides the single message reported. A refused value beats everything; an unknown
    // code beats a bad 明细行数.
    if (!valueError_.isEmpty())
        return valueError_;
    if (houseNumber_.isEmpty())
        return L("门牌号为空！");
    // A number was given, but no house has it.
    if (house_.id == 0)
        return L("门牌号不存在！");
    if (unknownItem_)
        return L("收费编号不存在！");
    if (FDM_Detail1.isEmpty())
        return L("收费明细为空！");
    if (!allowNegative_ && total < 0)
        return L("总金额不能为负数！");
    if (!error_.isEmpty())
        return error_;
    if (QString refused = refusedRows(); !refused.isEmpty())
        return refused;
    return uncheckedMarks();
}

QString ReceiptRowImporter::uncheckedMarks() const
{
    // the import charges the row as the entry does: a row listed for checking
    // is not charged until the office has checked it
    const MemTable &d = FDM_Detail1;
    // Without a housechargeitemid field, no row ids are passed and only the house is looked up. An
    // unnamed line gives 0 at its index.
    const bool named = d.fieldIndex(u"housechargeitemid") >= 0;
    QList<qint64> rows;
    for (int line = 0; named && line < d.rowCount(); ++line)
        rows << d.value(line, u"housechargeitemid").toLongLong();
    SqlConnection conn(gDbConnDefName);
    const QList<ListedHouseRow> marks = ListedMarksWhereCharged(conn, house_.id, rows);
    if (marks.isEmpty())
        return {};
    const ListedHouseRow &mark = marks.first();
    const int line = mark.rowId > 0 ? int(rows.indexOf(mark.rowId)) : 0;
    // Falls back to line + 1 when the index is outside lineSheetRows_.
    const int sheetRow = line >= 0 && line < lineSheetRows_.size() ? lineSheetRows_[line] : line + 1;
    return L("第(%1)行%2：数据升级（%3）列出请核对，尚未核对：%4；请先在 收据开单 中选到该户核对后按“已核对”，"
             "或在 业主资料 中改正此行，再导入此收据！")
        .arg(sheetRow)
        .arg(mark.rowId > 0 && d.fieldIndex(u"by_chargeitemname") >= 0 ? d.value(line, u"by_chargeitemname").toString()
                                                                       : L("（本户）"),
             DateText(mark.upgradedOn), mark.listing);
}

QString ReceiptRowImporter::refusedRows() const
{
    // what the entry's save refuses of the rows the lines pay, naming the
    // sheet's rows; a meter line below its row's reading is a replacement
    // only the clerk can confirm, which the import cannot ask
    const auto sheetRow = [this](int line) { return line >= 0 && line < lineSheetRows_.size() ? lineSheetRows_[line] : line + 1; };
    // Meter readings are compared with the rows as the receipt found them, and the first one found
    // is reported.
    if (const QList<MeterBelow> below = FindMetersBelow(FDM_Detail1, rowsBefore_, true, false); !below.isEmpty())
        return MeterBelowImportRefusal(below.first(), sheetRow(below.first().line));
    const LineRowRefusal r = FindLineRowRefusal(FDM_Detail1, houseRows_, offsets_.autoAddStartDays, true);
    // A negative line means nothing was refused. A refusal that involves two lines also sets
    // otherLine, and both sheet rows are named.
    if (r.line < 0)
        return {};
    if (r.otherLine < 0)
        return L("第(%1)行%2：%3！").arg(sheetRow(r.line)).arg(r.itemName, r.reason);
    return L("第(%1)行和第(%2)行%3%4！").arg(sheetRow(r.line)).arg(sheetRow(r.otherLine)).arg(r.itemName, r.reason);
}

QString ReceiptRowImporter::finishReceipt()
{
    QList<double> amounts;
    // The amounts are the amt values the line rule computed. They are summed under the amount
    // format read at construction.
    const int amt = FDM_Detail1.fieldIndex(u"amt");
    for (int r = 0; r < FDM_Detail1.rowCount(); ++r)
        amounts << FDM_Detail1.numberAt(r, amt);
    const double total = SumAmounts(amounts, format_);
    QString message = checkReceipt(total);
    if (message.isEmpty()) {
        // Header columns go in mapping order, then the fixed billsource and billtype, the house
        // and the total. KeepMeterPlaces runs before the lines are added to the change set. An
        // empty msg from SaveChangeSet is reported as success.
        ChangeSet cs = NewReceiptMaster(code_);
        for (const auto &[column, value] : std::as_const(header_))
            AddJsonPair(cs, column, value);
        AddJsonPair(cs, QStringLiteral("billsource"), 0);
        AddJsonPair(cs, QStringLiteral("billtype"), 0);
        AddJsonPair(cs, QStringLiteral("houseid"), house_.id);
        AddReceiptTotal(cs, total, format_);
        KeepMeterPlaces(FDM_Detail1, rowsBefore_, {}, true, false); // each starts where its row stands
        AddDetailTableToChangeSet(FDM_Detail1, cs, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
        message = SaveChangeSet(cs, op_).msg;
    }
    // Cleared on success and on failure alike, so the next receipt starts with no lines.
    FDM_Detail1.clearRows();
    return message;
}
