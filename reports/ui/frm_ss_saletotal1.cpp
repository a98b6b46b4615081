#include "reports/ui/frm_ss_saletotal1.h"

#include "reports/ui/statconditionspanel.h"
#include "shell/grid/datagrid.h"
#include "ui_TFrm_SS_SaleTotal1.h"

namespace {
const QString kMonthField = QStringLiteral("by_date");
} // namespace

TFrm_SS_SaleTotal1::TFrm_SS_SaleTotal1(QWidget *parent)
    : StatPanelWindow(parent), ui(std::make_unique<Ui::TFrm_SS_SaleTotal1>())
{
    ui->setupUi(this);
    Setup s = formSetup();
    s.gridName = QStringLiteral("单据统计汇总0");
    s.exportRight = QStringLiteral("0101406");
    s.rightsPath = QStringLiteral("员工目录->员工资料->单据汇总统计");
    s.statement = [this] { return BuildStatisticQuery(); };
    s.prepareColumns = [this](const QVector<GridLayoutRow> &, GridSetupOptions &options) { prepareColumns(options); };
    s.afterLoad = [this] { newestMonthFirst(); };
    setUpPanelWindow(ui->Panel5, SaleTotalStatItems(), ui->CheckBox23, s);
}

TFrm_SS_SaleTotal1::~TFrm_SS_SaleTotal1() = default;

// Split by month: the month column groups, the first layout row counts;
// not split: the month column is left out and the second row shows "合计".
void TFrm_SS_SaleTotal1::prepareColumns(GridSetupOptions &options) const
{
    const bool byMonth = ui->CheckBox23->isChecked();
    options.grouping = byMonth;
    options.groupField = kMonthField;
    options.hiddenFields = byMonth ? QStringList() : QStringList{kMonthField};
    options.countTextRow = byMonth ? 0 : 1;
}

// The month groups in the statement's order, newest first (the grid
// orders groups by their value, descending while sorted so).
void TFrm_SS_SaleTotal1::newestMonthFirst()
{
    const int month = ui->cxGrid1->columnOfField(kMonthField);
    if (ui->cxGrid1->isGrouped() && ui->cxGrid1->groupColumn() == month)
        ui->cxGrid1->sortByColumn(month, Qt::DescendingOrder);
}

// Dimension and split are read anew at every load (刷新 too).
StatStatement TFrm_SS_SaleTotal1::BuildStatisticQuery()
{
    const int dimension = ui->Panel5->statistic();
    const bool byMonth = ui->CheckBox23->isChecked();
    ui->LB_Msg->setText(SaleTotalTitle(dimension, byMonth));
    return SaleTotalStatement(dimension, byMonth, ConditionText);
}
