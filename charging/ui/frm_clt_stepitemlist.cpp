/*
 * Shows the step-price plans in use as a flat tree and the tiers of the selected plan in a grid
 * driven by a ListController. The plans load on planWorkers_ on the first show. FillPlanTree then
 * selects the first plan and starts the tier load. That load reads its filter from
 * BuildTierCondition each time, so the radio buttons and the selected node decide which rows come
 * back. 新增 and 修改 pass through planChosen before openEditor runs the tier editor on the grid.
 */
#include "charging/ui/frm_clt_stepitemlist.h"

#include "ui_TFrm_Clt_StepItemList.h"

#include "charging/batchchoices.h"
#include "charging/ui/frm_clt_stepitemedit1.h"
#include "core/util/infobox.h"
#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/windowsizing.h"
#include "shell/window/listcontroller.h"

#include <QMenu>
#include <QTreeWidgetItem>

namespace {

const QString kNoPlans = QStringLiteral("请先在阶梯方案中新增方案名称！");
const QString kChoosePlan = QStringLiteral("请先选择方案名称！");

} // namespace

TFrm_Clt_StepItemList::TFrm_Clt_StepItemList(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_StepItemList>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    ApplyGridStyles(ui->cxGrid1);
    ui->AID_Tree->hide();

    // In the tree's context menu, 刷新 reloads the plans and, through FillPlanTree, the tiers as
    // well; the other two entries only expand or collapse the tree.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("刷新"), this, &TFrm_Clt_StepItemList::StartLoadPlans)
        ->setObjectName(QStringLiteral("MenuItem13"));
    PopupMenu1->addAction(QStringLiteral("展开"), ui->TreeView1, &QTreeWidget::expandAll)
        ->setObjectName(QStringLiteral("MenuItem16"));
    PopupMenu1->addAction(QStringLiteral("收拢"), ui->TreeView1, &QTreeWidget::collapseAll)
        ->setObjectName(QStringLiteral("MenuItem17"));
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(ui->TreeView1->viewport()->mapToGlobal(at)); });
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] { onPlanChosen(); });
    // Each radio button reloads the tiers, because the stop-flag condition is read again on each
    // load.
    for (QRadioButton *radio : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3})
        connect(radio, &QRadioButton::clicked, this, [this] { StartLoadTiers(); });

    list_ = std::make_unique<ListController>(this, FDM_Master1);
    ListSetup s;
    s.columns = {MakeGridColumn(QStringLiteral("startqty"), QStringLiteral("起始值"), 100),
                 MakeGridColumn(QStringLiteral("endqty"), QStringLiteral("结束值"), 100),
                 MakeGridColumn(QStringLiteral("price"), QStringLiteral("单价"), 100),
                 MakeGridColumn(QStringLiteral("remark"), QStringLiteral("备注"), 160),
                 MakeGridColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, EditorKind::CheckBox)};
    s.select = {QStringLiteral("aa_stepitem a"), QStringLiteral("a.stepitemid"), {}, QStringLiteral("a.*"),
                QStringLiteral("a.startqty asc")};
    // The list is not paged: all tiers of the plan arrive in one load, ordered by startqty.
    s.paged = false;
    // The tiers wait for the plans, because the filter needs a selected plan and one exists only
    // after FillPlanTree.
    s.startOnShow = false; // after the plans
    s.filter = [this] { return BuildTierCondition(); };
    s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->阶梯方案"), QStringLiteral("01002"));
    s.deleteTable = QStringLiteral("aa_stepitem");
    // The editor opens only when plans exist and one is selected. openEditor depends on this when
    // it dereferences selectedPlan.
    s.beforeEditor = [this](bool) { return planChosen(); };
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_->setUp(std::move(s));
}

TFrm_Clt_StepItemList::~TFrm_Clt_StepItemList()
{
    planWorkers_.cancelAndWait();
}

bool TFrm_Clt_StepItemList::isBusy() const
{
    return planWorkers_.isBusy() || list_->isBusy();
}

void TFrm_Clt_StepItemList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sizes the window and loads the plans; later shows keep what is already
    // loaded.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SizeFormToMainWindow(this);
    EnforceMinFormSize(this);
    StartLoadPlans();
}

void TFrm_Clt_StepItemList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}

void TFrm_Clt_StepItemList::StartLoadPlans()
{
    ShowActivityIndicator(ui->AID_Tree, true);
    planWorkers_.load<MemTable>(
        QString(),
        LoadStepPlansInUse,
        [this](MemTable &plans) { FillPlanTree(plans); }, [this] { ShowActivityIndicator(ui->AID_Tree, false); });
}

void TFrm_Clt_StepItemList::FillPlanTree(MemTable &plans)
{
    // The loaded rows are taken over by swap. FDM_Step is closed once the nodes are made, because
    // each node carries its own MyRec and the tree no longer needs the table.
    FDM_Step.swapContents(plans);
    ui->TreeView1->clear();
    for (int r = 0; FDM_Step.isActive() && r < FDM_Step.rowCount(); ++r) {
        const MyRec rec{int(FDM_Step.value(r, u"stepid").toLongLong()), FDM_Step.value(r, u"name").toString()};
        auto *node = new QTreeWidgetItem(ui->TreeView1, {rec.name});
        node->setData(0, Qt::UserRole, QVariant::fromValue(rec));
    }
    FDM_Step.close();
    ui->TreeView1->expandAll();
    // With no plans, the tiers still reload with stepid 0 as the condition, so the grid's earlier
    // rows are replaced.
    if (ui->TreeView1->topLevelItemCount() == 0) {
        StartLoadTiers();
        return;
    }
    // The first plan is made current, and onPlanChosen loads its tiers.
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
    onPlanChosen();
}

std::optional<MyRec> TFrm_Clt_StepItemList::selectedPlan() const
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // A current item that is not selected counts as no plan.
    if (!node || !node->isSelected())
        return std::nullopt;
    return node->data(0, Qt::UserRole).value<MyRec>();
}

void TFrm_Clt_StepItemList::onPlanChosen()
{
    // A click that leaves no plan selected loads nothing.
    if (selectedPlan())
        StartLoadTiers();
}

void TFrm_Clt_StepItemList::StartLoadTiers()
{
    // A load that is already running is not restarted; the request is dropped, not queued.
    if (!list_->isBusy())
        list_->start();
}

SqlCondition TFrm_Clt_StepItemList::BuildTierCondition() const
{
    SqlCondition c;
    // 全部 (RadioButton1) adds no stop-flag condition. 正常 filters on useflag 0, and 停用 on useflag 1.
    if (ui->RadioButton2->isChecked())
        c = SqlCondition(QStringLiteral("a.useflag=?"), {0});
    else if (ui->RadioButton3->isChecked())
        c = SqlCondition(QStringLiteral("a.useflag=?"), {1});
    const std::optional<MyRec> plan = selectedPlan();
    // With no plan selected, the plan condition becomes stepid=0 instead of being dropped. This
    // keeps the filter from ever covering the tiers of every plan.
    return AndConditions(c, SqlCondition(QStringLiteral("a.stepid=?"), {plan ? plan->id : 0}));
}

void TFrm_Clt_StepItemList::DeleteSelectedTiers()
{
    list_->deleteSelected();
}

bool TFrm_Clt_StepItemList::planChosen() const
{
    // An empty tree gets the message to add plan names first; a tree with plans but no selected
    // plan gets the message to choose one.
    if (ui->TreeView1->topLevelItemCount() == 0) {
        ShowInfoBox(kNoPlans);
        return false;
    }
    if (!selectedPlan()) {
        ShowInfoBox(kChoosePlan);
        return false;
    }
    return true;
}

void TFrm_Clt_StepItemList::openEditor(bool adding)
{
    // This dereference is not checked here, because beforeEditor's planChosen has already refused
    // when no plan is selected.
    const MyRec plan = *selectedPlan();
    TFrm_Clt_StepItemEdit1 editor(this);
    // EditMode 1 shows the grid's current row; 0 starts a new tier under this plan.
    editor.EditMode = adding ? 0 : 1;
    editor.StepId = plan.id;
    editor.StepName = plan.name;
    editor.ListView = ui->cxGrid1;
    editor.exec();
}
