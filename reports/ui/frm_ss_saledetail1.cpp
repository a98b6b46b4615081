#include "reports/ui/frm_ss_saledetail1.h"

#include "reports/ui/salecolumns.h"
#include "reports/ui/statconditionspanel.h"
#include "ui_TFrm_SS_SaleDetail1.h"

TFrm_SS_SaleDetail1::TFrm_SS_SaleDetail1(QWidget *parent)
    : StatPanelWindow(parent), ui(std::make_unique<Ui::TFrm_SS_SaleDetail1>())
{
    ui->setupUi(this);
    Setup s = formSetup();
    s.gridName = QStringLiteral("单据统计明细");
    s.exportRight = QStringLiteral("0101306");
    s.rightsPath = QStringLiteral("员工目录->员工资料->单据明细统计");
    s.statement = [this] { return statement(); };
    s.prepareColumns = [this](const QVector<GridLayoutRow> &, GridSetupOptions &options) { prepareColumns(options); };
    setUpPanelWindow(ui->Panel5, SaleDetailStatItems(), ui->CheckBox23, s);
}

TFrm_SS_SaleDetail1::~TFrm_SS_SaleDetail1() = default;

// Grouping by the chosen statistic's column while 分组小计 is ticked (only
// when the layout shows that column).
void TFrm_SS_SaleDetail1::prepareColumns(GridSetupOptions &options) const
{
    options.grouping = ui->CheckBox23->isChecked();
    options.groupField = SaleDetailStatGroupField(ui->Panel5->statistic());
    options.adjustColumn = AddReceiptStatusMarks;
}

// The title, then the lines with the columns the layout shows.
StatStatement TFrm_SS_SaleDetail1::statement()
{
    ui->LB_Msg->setText(ui->Panel5->statisticText());
    QStringList fields;
    for (const GridLayoutRow &row : layoutRows())
        fields << row.field;
    return SaleDetailStatement(ConditionText, SaleDetailStatColumns(fields));
}
