/*
 * Builds the message query page: the constructor fills the period tree, styles the grid and hands
 * one ListSetup of columns, select, keyword search, period filter and delete table to the
 * ListController, which then does the paging, searching and deleting. A click on a period reloads
 * from the first page, and the delete button passes through SpBtDelClick, which lets only
 * administrators reach the controller's deletion.
 */
#include "sms/ui/frm_clt_sm_query1.h"

#include "core/auth/operator.h"
#include "core/util/infobox.h"
#include "shell/grid/gridhelpers.h"
#include "shell/tree/periodtree.h"
#include "sms/smsquery.h"
#include "ui_TFrm_Clt_SM_Query1.h"

#include <QTreeWidget>

namespace {

QVector<GridColumn> QueryColumns()
{
    return {MakeGridColumn(QStringLiteral("by_billstate"), QStringLiteral("短信状态"), 100),
            MakeGridColumn(QStringLiteral("opname"), QStringLiteral("操作员"), 100),
            MakeGridColumn(QStringLiteral("createdate"), QStringLiteral("生成时间"), 160),
            MakeGridColumn(QStringLiteral("senddate"), QStringLiteral("发送时间"), 160),
            MakeGridColumn(QStringLiteral("linkman"), QStringLiteral("接收人"), 100),
            MakeGridColumn(QStringLiteral("mobile"), QStringLiteral("接收号码"), 120),
            MakeGridColumn(QStringLiteral("billcode"), QStringLiteral("单据编号"), 120),
            MakeGridColumn(QStringLiteral("content"), QStringLiteral("短信内容"), 400)};
}

} // namespace

TFrm_Clt_SM_Query1::TFrm_Clt_SM_Query1(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_SM_Query1>())
{
    ui->setupUi(this);
    ui->Splitter1->setStretchFactor(1, 1);
    FillPeriodTree(ui->TreeView1, QStringLiteral("今日"));
    ApplyGridStyles(ui->cxGrid1);
    // Rows are chosen by check boxes; the wider indicator column makes room for them.
    ui->cxGrid1->setCheckBoxSelection(true);
    ui->cxGrid1->setIndicatorWidth(35);

    ListControls controls;
    controls.grid = ui->cxGrid1;
    controls.pager = ui->StatusBar1;
    controls.searchEdit = ui->Edit1;
    controls.searchButton = ui->SpeedButton3;
    controls.close = ui->SpBtClose;
    ListSetup s;
    s.controls = controls;
    s.columns = QueryColumns();
    s.select = SmsQuerySelect();
    s.searchModes = {SearchMode(QStringLiteral("模糊查询"), SmsKeywordColumns())};
    // Being a lambda, the filter is evaluated at each load, so it reads whatever period is
    // selected in the tree at that moment.
    s.filter = [this] { return SmsPeriodCondition(SelectedPeriod(ui->TreeView1)); };
    s.deleteTable = QStringLiteral("sm_sms");
    // Called once every field of the setup is filled, because the controller takes its
    // configuration from it here.
    list_.setUp(s);
    // a period drops the keyword (the box keeps its text)
    connect(ui->TreeView1, &QTreeWidget::itemClicked, &list_, [this] { list_.reloadFirstPage(); });
    connect(ui->SpBtDel, &QAbstractButton::clicked, this, &TFrm_Clt_SM_Query1::SpBtDelClick);
}

TFrm_Clt_SM_Query1::~TFrm_Clt_SM_Query1() = default;

void TFrm_Clt_SM_Query1::SpBtDelClick()
{
    // Checked before anything is deleted; anyone else only sees kAdministratorOnlyText.
    if (!IsAdministrator()) {
        ShowInfoBox(kAdministratorOnlyText);
        return;
    }
    list_.deleteSelected();
}
