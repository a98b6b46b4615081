#pragma once
// Steps of the receipt entry frame as a clerk takes them, for the GUI tests
// of the receipts and of the whole program.
#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "testsupport/guisupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

// Picks the house typed in the 门牌号 drop-down (Down opens it).
inline void PickReceiptHouse(TFrm_SS_SaleInfo1 *f, const QString &typed, MessageBoxAnswerer &boxes)
{
    auto *box = f->findChild<PopupEditBox *>(QStringLiteral("Box_House"));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    TFrm_AA_TwoQuery *two = f->twoColumnLookup();
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    QLineEdit *search = two->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    TypeText(search, typed);
    ASSERT_TRUE(boxes.waitUntil([two] { return !two->isLoading(); }));
    QTest::keyClick(search, Qt::Key_Return);
}

// The lines the entry frame holds, one text each:
// "item/row:start..end|start reading|quantity".
inline QStringList ReceiptProposal(const MemTable &lines)
{
    QStringList out;
    for (int r = 0; r < lines.rowCount(); ++r)
        out << QStringLiteral("%1/%2:%3..%4|%5|%6")
                   .arg(lines.value(r, u"chargeitemid").toLongLong())
                   .arg(lines.value(r, u"housechargeitemid").toLongLong())
                   .arg(lines.value(r, u"startdate").toString(), lines.value(r, u"enddate").toString())
                   .arg(lines.value(r, u"startqty").toDouble())
                   .arg(lines.value(r, u"qty").toDouble());
    return out;
}

// Types a text into the grid cell of a line's field (Return ends the edit).
inline void TypeReceiptCell(TFrm_SS_SaleInfo1 *f, int row, const QString &field, const QString &text)
{
    auto *grid = f->findChild<DataGrid *>(QStringLiteral("cxGrid2"));
    ASSERT_NE(grid, nullptr);
    const QModelIndex cell = grid->model()->index(row, grid->columnOfField(field));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QString seen;
    auto *editor = qobject_cast<QLineEdit *>(CellEditor(grid, cell, &seen));
    ASSERT_NE(editor, nullptr) << field.toStdString() << ": " << seen.toStdString();
    editor->selectAll();
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    grid->commitOpenEditor();
}

// A copy of line `from` appended (as the clerk types a second line of the
// same row); its place.
inline int CopyReceiptLine(MemTable &lines, int from)
{
    const QList<QVariant> values = lines.rowValues(from);
    lines.append();
    for (int c = 0; c < values.size(); ++c)
        lines.setFieldValue(c, values[c]);
    lines.post();
    return lines.rowCount() - 1;
}

// Types the end reading of a line into its grid cell.
inline void TypeReceiptEndReading(TFrm_SS_SaleInfo1 *f, int row, const QString &reading)
{
    TypeReceiptCell(f, row, QStringLiteral("endqty"), reading);
}
