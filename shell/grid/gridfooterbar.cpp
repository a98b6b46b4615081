#include "shell/grid/gridfooterbar.h"

#include "shell/grid/datagrid.h"

#include <QHeaderView>
#include <QPainter>

namespace {
const QColor kLineColor(0xC8, 0xC8, 0xC8);
const QColor kFooterText(0xFF, 0x00, 0x00);
constexpr int kPad = 4;
} // namespace

GridFooterBar::GridFooterBar(DataGrid *grid) : QWidget(grid), grid_(grid) {}

int GridFooterBar::barHeight() const
{
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).height() + 10;
}

void GridFooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = grid_->palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(kLineColor);
    p.drawLine(0, 0, width(), 0);

    const int left = grid_->indicatorWidth();
    p.setClipRect(QRect(left, 0, width() - left, height()));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const GridModel *model = grid_->gridModel();
    const QHeaderView *header = grid_->header();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QRect cell(left + header->sectionViewportPosition(c), 1, header->sectionSize(c), height() - 1);
        p.setPen(kLineColor);
        p.drawLine(cell.right(), cell.top() + 3, cell.right(), cell.bottom() - 3);
        const QString text = model->footerText(c);
        if (text.isEmpty())
            continue;
        const QVariant value = model->footerValue(c);
        const bool numeric = IsNumericValue(value);
        p.setPen(kFooterText);
        p.drawText(cell.adjusted(kPad, 0, -kPad, 0), (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   text);
    }
}
