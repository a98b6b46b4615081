/*
 * Fits receipt lists with their status icons and cell colours. The two icons are drawn by hand on
 * 16-pixel transparent pixmaps. AddSaleStatusItems empties an image-combo column's value names and
 * icons and then lets AddReceiptStatusMarks put back one entry for billstate or printqty.
 * SaleCellLook first picks colours from the field and its value alone, then restyles the whole row
 * when that row's billstate in the given table is 2.
 */
#include "reports/ui/salecolumns.h"

#include "core/db/memtable.h"
#include "core/globals.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

// Starts transparent, so anything outside the drawn shapes shows the cell behind it.
QPixmap Canvas()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QIcon VoidMarkIcon()
{
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 1.6));
    p.setBrush(QColor(0xFF, 0xE8, 0xE8));
    // The circle runs from 1.5 to 14.5, and the 1.6 pen adds 0.8 on each side, giving 0.7 to 15.3.
    // That stays inside the 16-pixel canvas, so no edge is clipped.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5)); // the stamp's bar
    return QIcon(pixmap);
}

QIcon NotPrintedIcon()
{
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5)); // the paper going in
    p.setBrush(QColor(0x5A, 0x8F, 0xD8));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5)); // the paper coming out
    p.setPen(QPen(QColor(0xF0, 0x90, 0x20), 1.4));
    p.drawPoint(QPointF(12.5, 7.5)); // the lamp
    return QIcon(pixmap);
}

void AddReceiptStatusMarks(GridColumn &column)
{
    // Only image-combo columns use value names and icons; any other editor keeps its column
    // unchanged.
    if (column.kind != EditorKind::ImageCombo)
        return;
    // The field name is matched without regard to case. Each branch replaces the maps with a
    // single entry, so every other value of the field shows no name and no icon.
    if (column.field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0) {
        column.valueNames = {{2, QStringLiteral("已作废")}};
        column.valueIcons = {{2, VoidMarkIcon()}};
    } else if (column.field.compare(QLatin1String("printqty"), Qt::CaseInsensitive) == 0) {
        column.valueNames = {{0, QStringLiteral("待打印")}};
        column.valueIcons = {{0, NotPrintedIcon()}};
    }
}

void AddSaleStatusItems(GridColumn &column)
{
    if (column.kind != EditorKind::ImageCombo)
        return;
    // Because the maps are cleared first, an image-combo column bound to any other field ends up
    // showing nothing.
    column.valueNames.clear();
    column.valueIcons.clear();
    AddReceiptStatusMarks(column);
}

CellLook SaleCellLook(const MemTable &rows, VoidAmountLook voidAmount, const QString &field, const QVariant &value,
                      int sourceRow)
{
    CellLook look;
    const QString text = PlainValueText(value);
    const bool quantity = field.compare(QLatin1String("totalqty"), Qt::CaseInsensitive) == 0;
    const bool amount = field.compare(QLatin1String("totalamt"), Qt::CaseInsensitive) == 0;
    // The zero test compares the plain text with "0", so only a value whose text is exactly "0"
    // turns grey; it then gets neither the bold nor the quantity or amount colours.
    if ((quantity || amount) && text == QLatin1String("0")) {
        look.color = QColor(Qt::gray);
    } else if (quantity) {
        look.color = QColor::fromRgba(gQtyColor);
        look.bold = true;
    } else if (amount) {
        look.color = QColor(Qt::white);
        look.bold = true;
        look.background = QColor::fromRgba(gAmtColor);
    } else if (field.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0 && text == QLatin1String("0")) {
        look.color = QColor(255, 53, 154);
        look.bold = true;
    }
    // The row is read from `rows` only when the table is open and sourceRow is in range; otherwise
    // the look from above stands. For example, a totalqty cell on a void row keeps its colour and
    // bold and gets the button-face background. A totalamt cell keeps its look under Kept and
    // turns red on grey under Red.
    if (rows.isActive() && sourceRow >= 0 && sourceRow < rows.rowCount() &&
        rows.value(sourceRow, u"billstate").toInt() == 2) {
        if (!amount)
            look.background = QApplication::palette().color(QPalette::Button);
        else if (voidAmount == VoidAmountLook::Red) {
            look.color = QColor(Qt::red);
            look.background = QApplication::palette().color(QPalette::Button);
        }
    }
    return look;
}
