/*
 * Paints and handles the row-number column to the left of a DataGrid. Its top cell is drawn with
 * the header's style; when the grid has check-box selection it holds a three-state box for all
 * rows. Below it the bar walks the visible rows from the viewport's top and draws each data row's
 * number and tick box, with the current row in bold. Clicks tick one row or all rows, and make the
 * clicked row current and focus the grid.
 */
#include "shell/grid/gridindicatorbar.h"

#include "shell/grid/datagrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
const QString kIndicatorCaption = QStringLiteral("序号");
const QColor kIndicatorLineColor(0xC8, 0xC8, 0xC8);
const QColor kCurrentText(0x80, 0x00, 0x00);
constexpr int kIndicatorPad = 4;
} // namespace

GridIndicatorBar::GridIndicatorBar(DataGrid *grid) : QWidget(grid), grid_(grid)
{
    setAutoFillBackground(false);
}

int GridIndicatorBar::headerHeight() const
{
    // With the header hidden the rows start at the top of the bar.
    return grid_->header()->isHidden() ? 0 : grid_->header()->height();
}

int GridIndicatorBar::widthFor(int rowCount) const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int box = grid_->hasCheckBoxSelection() ? style()->pixelMetric(QStyle::PM_IndicatorWidth) + kIndicatorPad : 0;
    // The digit string of the row count stands in for the widest number; a count of 1234 measures
    // "1234", and at least "1" is measured.
    const int numbers = fm.horizontalAdvance(QString::number(qMax(1, rowCount)));
    const int caption = fm.horizontalAdvance(kIndicatorCaption);
    // preferred_ acts as a floor, so the bar never gets narrower than it.
    return qMax(preferred_, qMax(numbers, caption) + box + 2 * kIndicatorPad);
}

QRect GridIndicatorBar::checkBoxRect(const QRect &cell) const
{
    const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // A square box at the left padding, centred vertically in the cell.
    return QRect(cell.left() + kIndicatorPad, cell.top() + (cell.height() - s) / 2, s, s);
}

void GridIndicatorBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = grid_->palette();
    const int hh = headerHeight();
    p.fillRect(rect(), pal.color(QPalette::Button));

    // Caption cell, drawn like a header section.
    QStyleOptionHeader header;
    header.initFrom(grid_->header());
    header.rect = QRect(0, 0, width(), hh);
    header.state = QStyle::State_Enabled | QStyle::State_Raised;
    header.position = QStyleOptionHeader::OnlyOneSection;
    header.textAlignment = Qt::AlignCenter;
    const bool checks = grid_->hasCheckBoxSelection();
    // With check boxes the caption is drawn later, to the right of the box, instead of centred by
    // the style.
    if (!checks)
        header.text = kIndicatorCaption;
    if (hh > 0) {
        // The header drawing leaves an empty clip region behind when the
        // painter had none: keep it to itself.
        p.save();
        style()->drawControl(QStyle::CE_Header, &header, &p, grid_->header());
        p.restore();
    }
    if (checks && hh > 0) {
        QStyleOptionButton box;
        box.rect = checkBoxRect(header.rect);
        const int ticked = grid_->gridModel()->tickedCount();
        const int rows = grid_->dataRowCount();
        // No rows ticked is off, all ticked is on, and anything between is partial: 3 of 10 gives
        // NoChange.
        box.state = QStyle::State_Enabled |
                    (ticked == 0 ? QStyle::State_Off : ticked >= rows ? QStyle::State_On : QStyle::State_NoChange);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(header.rect.adjusted(box.rect.right() + 2, 0, -2, 0), Qt::AlignCenter, kIndicatorCaption);
    }

    // Row cells, following the rows the viewport shows.
    p.setClipRect(QRect(0, hh, width(), height() - hh));
    // The clip set just above keeps rows that reach up under the header from painting over the
    // caption cell.
    const GridModel *model = grid_->gridModel();
    const int viewportHeight = grid_->viewport()->height();
    const QModelIndex current = grid_->currentIndex();
    QFont regular = font();
    QFont bold = font();
    bold.setBold(true);
    // indexBelow steps through group rows too, and the loop stops at the last row or at the first
    // row below the viewport.
    for (QModelIndex i = grid_->indexAt(QPoint(0, 0)); i.isValid(); i = grid_->indexBelow(i)) {
        const QRect vr = grid_->visualRect(i);
        if (vr.top() >= viewportHeight)
            break;
        // Viewport coordinates start under the header, so rows are shifted down by its height.
        const QRect cell(0, hh + vr.top(), width(), vr.height());
        p.setPen(kIndicatorLineColor);
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        // Non-data rows get only their bottom line, with no number or box.
        if (model->rowKind(i) != GridModel::DataRow)
            continue;
        const int srcRow = model->sourceRow(i);
        int textLeft = cell.left() + kIndicatorPad;
        if (checks) {
            QStyleOptionButton box;
            box.rect = checkBoxRect(cell);
            box.state = QStyle::State_Enabled | (model->isTicked(srcRow) ? QStyle::State_On : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
            textLeft = box.rect.right() + kIndicatorPad;
        }
        // Rows are compared by row and parent, not column, so any current cell marks its row.
        const bool isCurrent = current.isValid() && current.row() == i.row() && current.parent() == i.parent();
        p.setFont(isCurrent ? bold : regular);
        p.setPen(isCurrent ? kCurrentText : pal.color(QPalette::WindowText));
        p.drawText(QRect(textLeft, cell.top(), cell.right() - kIndicatorPad - textLeft, cell.height()),
                   Qt::AlignRight | Qt::AlignVCenter, model->data(i, GridModel::RowNumberRole).toString());
    }
    // Clipping is turned off so the right border runs through the caption cell too.
    p.setClipping(false);
    p.setPen(kIndicatorLineColor);
    p.drawLine(width() - 1, 0, width() - 1, height());
}

void GridIndicatorBar::mousePressEvent(QMouseEvent *event)
{
    const int hh = headerHeight();
    const QPoint pos = event->position().toPoint();
    if (pos.y() < hh) {
        if (grid_->hasCheckBoxSelection() && event->button() == Qt::LeftButton) {
            // A click ticks every row unless all are already ticked, in which case it clears them;
            // 10 of 10 ticked clears all.
            const bool all = grid_->gridModel()->tickedCount() < grid_->dataRowCount();
            grid_->setAllTicked(all);
        }
        return;
    }
    // The y is turned into viewport coordinates; x 0 is enough because only the row matters.
    const QModelIndex i = grid_->indexAt(QPoint(0, pos.y() - hh));
    if (!i.isValid())
        return;
    GridModel *model = grid_->gridModel();
    // Only a left click on a data row toggles its tick; group rows and other buttons just move the
    // current row.
    if (model->rowKind(i) == GridModel::DataRow && grid_->hasCheckBoxSelection() && event->button() == Qt::LeftButton) {
        const int srcRow = model->sourceRow(i);
        model->setTicked(srcRow, !model->isTicked(srcRow));
    }
    // Any valid row becomes current and the grid takes focus, so keyboard use continues from the
    // clicked row.
    grid_->setCurrentIndex(i);
    grid_->setFocus(Qt::MouseFocusReason);
}
