#pragma once
// The owners category of the Excel import: its mapping rows, the automatic
// match of file columns, and the import of worksheet rows as new houses, one
// aa_house insert (with its duplicate test on 门牌号) per row.
//
// Qt Core only; runs on the import's worker thread.

#include "registry/importrows.h"

#include <QHash>

#include <optional>

#include <vector>

// The 22 rows of the owners category, in the wizard's order.
const QList<ImportMappingRow> &OwnerImportMapping();
// The aa_house columns of the owners rows, in the same order.
QStringList OwnerImportFieldNames();

// "导入成功！行(2)" or "导入失败！行(3)" followed by the message.
QString OwnerImportResultLine(bool failed, int row, const QString &message);

// The owners category of the wizard.
ImportCategory OwnerImportCategory();

// Imports owner rows. `fieldNames` holds the aa_house column of each mapping
// row, `sources` the file column mapped to that row (-1: not mapped).
class OwnerRowImporter : public ImportRowHandler {
public:
    OwnerRowImporter(QStringList fieldNames, QList<int> sources, OperatorSnapshot op);

    // Worksheet row `row` (its cells in file column order) as a new house:
    // "" when it was written, else why not ("门牌号重复！", "保存失败！"). A
    // cell that is not empty and cannot be read refuses the row before
    // anything is written, naming the row, the column and the value
    // (ImportValueRefusal): a 面积, 单元 or 楼层 that is no number ("不是有效
    // 的数字！"), a date that is none ("不是有效的日期！"), a 类别 that no
    // category has ("不存在！"). Empty cells keep their rule: 面积 0, 单元
    // and 楼层 1, no date, category 0.
    // Throws SqlError when the category look-up fails.
    QString insertRow(int row, const QStringList &cells);

    // insertRow, its outcome reported with the row number.
    void importRow(int row, const QStringList &cells, const ImportResultSink &result) override;

private:
    // The housetypeid of the first category of that name; none when no
    // category has it.
    std::optional<int> categoryId(const QString &name);

    // A mapped row: its column, its label, its file column and how its
    // text is stored.
    struct Field {
        QString column;
        QString label;
        int source;
        enum Kind { Text, HouseNumber, Name, Category, Area, Count, Date } kind;
    };
    std::vector<Field> fields_; // in mapping order
    OperatorSnapshot op_;
    QHash<QString, std::optional<int>> categories_;
};
