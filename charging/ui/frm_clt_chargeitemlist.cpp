/*
 * Builds the charge-item list window. A ListController runs the search and the grid, using a
 * filter that combines the radio buttons' use flag with the tree's category, while a separate
 * worker set reads the category tree. A click on the tree or a radio button reloads from the first
 * page. 新增 and 修改 open the editor with the selected category as a new item's default.
 */
#include "charging/ui/frm_clt_chargeitemlist.h"

#include "ui_TFrm_Clt_ChargeitemList.h"

#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "core/db/joinviews.h"
#include "shell/tree/categorypopup.h"
#include "shell/tree/categorytree.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

TFrm_Clt_ChargeitemList::TFrm_Clt_ChargeitemList(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_ChargeitemList>())
{
    ui->setupUi(this);
    setMinimumSize(835, 500);
    // Only the second pane grows when the window widens; the tree keeps its width.
    ui->Splitter1->setStretchFactor(1, 1);
    ui->AID_Tree->hide();

    ListSetup s;
    s.gridName = QStringLiteral("收费项目主项");
    s.select = ChargeItemViewSelect();
    s.searchModes = {{QStringLiteral("模糊查询"), {"a.tablecode", "a.name", "a.namecode", "a.remark"}},
                     {QStringLiteral("按收费编号查询"), {"a.tablecode"}},
                     {QStringLiteral("按收费名称查询"), {"a.name", "a.namecode"}},
                     {QStringLiteral("按备注查询"), {"a.remark"}},
                     {QStringLiteral("显示全部"), {}, true}};
    s.filter = [this] { return filterCondition(); };
    s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->收费项目"), QStringLiteral("01006"));
    s.deleteTable = QStringLiteral("aa_chargeitem");
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_.setUp(s);

    // the grid's menu: 刷新, 批量更新 (the batch change), 导出数据, 表格列配置
    if (QMenu *menu = list_.gridMenu()) {
        list_.refreshAction()->setObjectName(QStringLiteral("N6"));
        list_.exportAction()->setObjectName(QStringLiteral("N8"));
        list_.layoutAction()->setObjectName(QStringLiteral("N1"));
        N2 = new QMenu(QStringLiteral("批量更新"), menu);
        N2->setObjectName(QStringLiteral("N2"));
        menu->insertMenu(list_.exportAction(), N2);
        addBatchCommands();
    }

    // the category tree and its menu
    TreePop1 = AddCategoryTreeMenu(this, ui->TreeView1, [this] { StartLoadTree(); });
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] {
        // A tree click during a load is ignored rather than queued, so the grid can still show the
        // earlier category.
        if (!list_.isBusy())
            list_.reloadFirstPage(); // the search no longer applies
    });
    for (QRadioButton *r : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3})
        connect(r, &QRadioButton::clicked, this, [this] { list_.reloadFirstPage(); });
    StartLoadTree();
}

TFrm_Clt_ChargeitemList::~TFrm_Clt_ChargeitemList()
{
    // The tree read is stopped and waited for before any member is destroyed.
    treeWorkers_.cancelAndWait();
}

void TFrm_Clt_ChargeitemList::StartLoadTree()
{
    LoadCategoryTree(treeWorkers_, ui->TreeView1, QStringLiteral("aa_chargeitemtype"),
                     QStringLiteral("chargeitemtypeid"), true, ui->AID_Tree);
}

// The use flag of the radio buttons and the selected category with all its
// sub-categories.
SqlCondition TFrm_Clt_ChargeitemList::filterCondition() const
{
    SqlCondition c;
    if (ui->RadioButton2->isChecked())
        c = SqlCondition(QStringLiteral("a.useflag=0"));
    else if (ui->RadioButton3->isChecked())
        c = SqlCondition(QStringLiteral("a.useflag=1"));
    // With 全部 checked, c stays empty and only the category part filters.
    return AndConditions(c, CategoryCondition(ui->TreeView1, QStringLiteral("b.levelcode")));
}

void TFrm_Clt_ChargeitemList::openEditor(bool adding)
{
    const std::optional<NodeData> node = SelectedCategory(ui->TreeView1);
    // With no category selected, the editor gets id 0 and an empty name, meaning no default
    // category.
    RunChargeItemEditor(this, &FDM_Master1, ui->cxGrid1, adding, node ? node->id : 0, node ? node->name : QString());
}
