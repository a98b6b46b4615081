#pragma once
// The receipts category of the Excel import: groups of consecutive worksheet
// rows become receipts. The first row of a group carries the receipt's
// header and its 明细行数 (how many rows the group has); every row of the
// group carries one charge line. Each receipt is checked, its line amounts
// are computed by the receipt line rule of the receipt entry, and it is saved
// as a new receipt through the change-set save engine, one transaction per
// receipt (numbering, operation log, house state recompute and receipt SMS
// inside it, as for a receipt of the entry).
//
// Qt Core only; runs on the import's worker thread.

#include "charging/amountformat.h"
#include "core/db/memtable.h"
#include "receipts/linerows.h"
#include "receipts/linerule.h"
#include "registry/importrows.h"

#include <QHash>
#include <optional>

// The 26 rows of the receipts category, in the wizard's order; "*明细行数"
// is the first. `column` names the ss_sale or ss_saledetail column a row
// fills, empty for the rows that fill none.
const QList<ImportMappingRow> &ReceiptImportMapping();

// "导入成功！第(n)笔收据！" or "导入失败！第(n)笔收据！" followed by the message.
QString ReceiptImportResultLine(bool failed, int receipt, const QString &message);

// The receipts category of the wizard.
ImportCategory ReceiptImportCategory();

// The house of a receipt: the values its formulas name (面积, 单元, 楼层).
struct ImportHouse {
    qint64 id = 0; // 0: no house has the number
    double area = 0;
    double units = 1;
    double floors = 1;
};

// One line row of the sheet.
struct ImportLineValues {
    QString itemCode, itemName, startDate, endDate, note;
    double startQty = 0, endQty = 0, qty = 0, price = 0;
};

// A cell that cannot be read ("9999-99-99" as a date, "1e400" or "nan" as a
// number) or a text longer than its column takes (单据编号, 门牌号, the
// names and codes 50 characters, 联系电话 100, 收费名称 200, 备注 and 说明
// 500) refuses its receipt with "第(row)行<column>“<value>”…" (the value
// cut to 32 characters), before the other checks; nothing of it is saved.
// So does a line whose period, as the sheet gives it, ends before it starts,
// naming its row and both dates ("第(3)行截止日期“2024-02-01”早于起始日期“2024-03-01”！").
// A periodic line keeps the period of the sheet: the line rule gives it the
// end its quantity of periods reaches from its start (the end of the entry's
// line), and where the sheet gives an end too the two must be one, else the
// receipt is refused naming the row ("第(9)行数量“1”与起始日期“2024-01-01”、
// 截止日期“2024-06-30”不符（按此数量截止于“2024-01-31”）！"; a quantity
// left empty or 0 reaches no end: "…（请填写这段期间的周期数）！"). Without
// an end in the sheet the line ends where its quantity reaches; of an item
// whose cycle has no calendar length (吨, 度, …) the typed end stands.
// Each line names the house row it pays (housechargeitemid): of an item the
// house holds once, that row; of one it holds in several rows, the row whose
// state the line continues (RowTheLineContinues: where the entry's house pick
// starts the row's next line, its next period or for a meter its reading,
// ContinuedReadingColumn, so a new meter set up at 起码 1000 from 1000; the
// state moving on with each line of the receipt); a line that continues none
// of them refuses its receipt naming its row ("第(5)行收费编号“S03”在本户有 2
// 行，此行的起始日期“2024-05-01”接不上其中任何一行，无法确定所缴的是哪一行！").
// A line of an item the house does not hold, or of a kind that keeps no
// state, names none.
// Imports receipt rows. `sources` holds the file column mapped to each
// mapping row of ReceiptImportMapping() (-1: not mapped); `op` is the
// operator who imports (empty 开单人 and 收款人, the operation log, the
// department that numbers). The settings (negative amounts, amount format,
// period offsets) are read when the importer is made.
class ReceiptRowImporter : public ImportRowHandler {
public:
    ReceiptRowImporter(QList<int> sources, OperatorSnapshot op);

    // Feeds one row; reports the receipt it completes.
    void importRow(int row, const QStringList &cells, const ImportResultSink &result) override;
    // The receipt open while a row raised.
    int failureNumber(int row) const override;
    // A receipt still open when the sheet ends fails with "明细行数错误！".
    void finish(const ImportResultSink &result) override;

    // The house with this number (the lowest houseid when several have
    // it); no house: id 0, area 0, unit and floor 1. Throws SqlError.
    ImportHouse FindImportHouse(const QString &houseNumber);
    // Appends the line of the charge item whose code is `line.itemCode` to
    // FDM_Detail1 and posts it (the line rule computes it). False when no
    // charge item has that code (nothing is added). Throws SqlError.
    bool AddImportedReceiptLine(const ImportLineValues &line);

    // The lines of the open receipt, shaped like the receipt line view,
    // with the line amount rule as their before-post hook.
    MemTable FDM_Detail1;

private:
    struct ChargeItem {
        qint64 id = 0;
        int chargeFlag = 0, cycleFlag = 0, gtFlag = 0;
        qint64 stepId = 0;
        double gtRate = 0, dfRate = 0;
        QString formula;
        QString name;
    };
    const ChargeItem &chargeItem(const QString &code);
    QString cell(const QStringList &cells, int mappingRow) const;
    bool mapped(int mappingRow) const;
    void prepareLines();
    void startReceipt(int row, const QStringList &cells);
    void readHeader(int row, const QStringList &cells);
    // The cell of a mapping row as a text (held to the row's size), a
    // number (ReadNumberText; empty is 0) or a date ("yyyy-mm-dd"; empty is
    // none, or today for 开单日期); what cannot be read, or is too long,
    // refuses the receipt, naming the worksheet row, the column and the value.
    QString text(int row, const QStringList &cells, int mappingRow);
    double number(int row, const QStringList &cells, int mappingRow);
    QString date(int row, const QStringList &cells, int mappingRow);
    void refuseValue(int row, int mappingRow, const QString &value, const QString &why);
    // The line's period as the sheet gives it ending before it starts
    // refuses the receipt: "第(row)行截止日期“…”早于起始日期“…”！".
    void refuseReversedPeriod(int row, const ImportLineValues &line);
    // A periodic line just posted whose end from its quantity (the line
    // rule's) is not the end the sheet gives refuses the receipt, naming the
    // row, its quantity as typed (`qtyText`) and both dates.
    void refuseQuantityOutsidePeriod(int row, const ImportLineValues &line, const QString &qtyText);
    // Names the house row the line just posted pays (see above).
    void nameHouseRow(int row, const ImportLineValues &line);
    QString finishReceipt();
    QString checkReceipt(double total) const;
    QString refusedRows() const;
    // A line of a row (or of a house) an upgrade listed and the office has
    // not checked yet, naming its sheet row and the mark; "" when none.
    QString uncheckedMarks() const;

    QList<int> sources_;
    OperatorSnapshot op_;
    bool allowNegative_ = false;
    AmountFormat format_;
    PeriodOffsets offsets_;
    QHash<QString, ChargeItem> items_;

    // The open receipt.
    int linesLeft_ = 0;
    int receipt_ = 0;
    QString error_;
    QString valueError_; // the first value of the receipt that was refused
    QString code_;
    QString houseNumber_;
    ImportHouse house_;
    QHash<qint64, QList<HouseRowState>> houseRows_; // the house's rows, moving on with the receipt's lines
    QHash<qint64, QList<HouseRowState>> rowsBefore_; // the same, as the receipt found them
    LineHeaderTexts houseTexts_; // the house's area, units and floors as the line rule reads them
    bool unknownItem_ = false;
    QList<int> lineSheetRows_; // the sheet's row of each line of the open receipt
    QList<QPair<QString, QString>> header_; // mapped header columns and their values
};
