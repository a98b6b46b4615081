/*
 * Draws the footer strip under a DataGrid and shows its tips. Each cell is placed from the
 * header's section positions plus the indicator width, so the strip follows column widths and
 * sideways scrolling. Each visible column gets a separator and the model's footer text, cut down
 * by shownText: numbers show whole or as the mark alone, other text is elided at the right. The
 * tooltip handler gives the whole text for the cell under the pointer, and only when what is drawn
 * differs from it.
 */
#include "shell/grid/gridfooterbar.h"

#include "shell/grid/datagrid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QtMath>

namespace {
const QColor kLineColor(0xC8, 0xC8, 0xC8);
const QColor kFooterText(0xFF, 0x00, 0x00);
constexpr int kPad = 4;
} // namespace

GridFooterBar::GridFooterBar(DataGrid *grid) : QWidget(grid), grid_(grid) {}

QFont GridFooterBar::footerFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

int GridFooterBar::barHeight() const
{
    // Ten pixels of room around one line of the bold footer font.
    return QFontMetrics(footerFont()).height() + 10;
}

QRect GridFooterBar::cellRect(int column) const
{
    const QHeaderView *header = grid_->header();
    // sectionViewportPosition is already shifted by sideways scrolling, so a cell scrolled left
    // gets an x below the indicator width. The cell starts at y 1, under the top border line.
    return QRect(grid_->indicatorWidth() + header->sectionViewportPosition(column), 1, header->sectionSize(column),
                 height() - 1);
}

int GridFooterBar::neededWidth(int column) const
{
    const QString text = grid_->gridModel()->footerText(column);
    if (text.isEmpty())
        return 0;
    // The result leaves room for the padding on both sides plus the pixel of slack TextFitsWidth
    // needs. Example: an advance of 40.3 gives 41 + 8 + 2 = 51; shownText then has 51 − 8 = 43 of
    // room, and 40.3 + 1 ≤ 43, so the text fits.
    return qCeil(QFontMetricsF(footerFont()).horizontalAdvance(text)) + 2 * kPad + 2;
}

QString GridFooterBar::shownText(int column) const
{
    const GridModel *model = grid_->gridModel();
    const QString text = model->footerText(column);
    const int room = grid_->header()->sectionSize(column) - 2 * kPad;
    // A numeric footer is never elided, because a cut number would read as a different number.
    if (IsNumericValue(model->footerValue(column)))
        return FittedNumberText(text, footerFont(), room);
    return QFontMetrics(footerFont()).elidedText(text, Qt::ElideRight, room);
}

void GridFooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = grid_->palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(kLineColor);
    p.drawLine(0, 0, width(), 0);

    const int left = grid_->indicatorWidth();
    // Cells scrolled under the indicator column have negative offsets from it, and this clip keeps
    // them from painting over it.
    p.setClipRect(QRect(left, 0, width() - left, height()));
    p.setFont(footerFont());
    const GridModel *model = grid_->gridModel();
    const QHeaderView *header = grid_->header();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QRect cell = cellRect(c);
        p.setPen(kLineColor);
        // The separator is drawn before the empty-text check, so columns without a footer still
        // get one.
        p.drawLine(cell.right(), cell.top() + 3, cell.right(), cell.bottom() - 3);
        const QString text = shownText(c);
        if (text.isEmpty())
            continue;
        const bool numeric = IsNumericValue(model->footerValue(c));
        p.setPen(kFooterText);
        p.drawText(cell.adjusted(kPad, 0, -kPad, 0), (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   text);
    }
}

bool GridFooterBar::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const GridModel *model = grid_->gridModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QRect cell = cellRect(c);
        // Skips hidden columns, cells not under the pointer, and points over the indicator column,
        // where a scrolled cell may still report containing the point.
        if (grid_->header()->isSectionHidden(c) || !cell.contains(help->pos()) || help->pos().x() < grid_->indicatorWidth())
            continue;
        const QString whole = model->footerText(c);
        // A tip is shown only when the drawn text differs from the whole text, that is, when it is
        // the mark or an elided text.
        if (!whole.isEmpty() && shownText(c) != whole) {
            QToolTip::showText(help->globalPos(), whole, this, cell);
            return true;
        }
        // The column under the pointer has been found and its text is whole, so no other column is
        // checked.
        break;
    }
    // This hides any tip left from an earlier position. The event is ignored but reported as
    // handled, so no default tooltip follows.
    QToolTip::hideText();
    event->ignore();
    return true;
}
