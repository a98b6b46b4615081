#include "charging/ui/frm_clt_goodssel1.h"

#include "ui_TFrm_Clt_GoodsSel1.h"

#include "charging/pickrules.h"
#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "core/db/joinviews.h"
#include "core/util/infobox.h"
#include "shell/main/windowsizing.h"
#include "shell/tree/categorypopup.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString kTickFirst = QStringLiteral("请先勾选！");

// The row of `lines` that holds the charge item (compared as text), or -1.
int LineOfItem(const MemTable &lines, const QVariant &itemId)
{
    const QString id = itemId.toString();
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, QStringLiteral("chargeitemid")).toString() == id)
            return r;
    return -1;
}

// Disables a table's controls for a scope.
class ControlsOff {
public:
    explicit ControlsOff(MemTable *t) : t_(t)
    {
        if (t_)
            t_->disableControls();
    }
    ~ControlsOff()
    {
        if (t_)
            t_->enableControls();
    }

private:
    MemTable *t_;
};

} // namespace

TFrm_Clt_GoodsSel1::TFrm_Clt_GoodsSel1(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_GoodsSel1>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("批量选择收费项目"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setMinimumSize(835, 500);
    SizeFormToMainWindow(this);
    ui->Splitter1->setStretchFactor(1, 1);
    ui->AID_Tree->hide();
    ui->ToolButton7->hide(); // 新增 and 修改 through the grid's menu
    ui->ToolButton8->hide();

    ListSetup s;
    ListControls c;
    c.grid = ui->cxGrid1;
    c.pager = ui->Panel4;
    c.searchEdit = ui->Edit1;
    c.searchButton = ui->SpeedButton1;
    c.add = ui->ToolButton7;
    c.edit = ui->ToolButton8;
    c.close = ui->ToolButton4;
    s.controls = c;
    s.gridName = QStringLiteral("选择收费项目主项");
    s.select = ChargeItemViewSelect();
    s.searchModes = {{QString(), {"a.tablecode", "a.name", "a.namecode", "a.remark"}}};
    s.filter = [this] {
        return AndConditions(CategoryCondition(ui->TreeView1, QStringLiteral("b.levelcode")),
                             SqlCondition(QStringLiteral("a.useflag=0")));
    };
    ListRights rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->收费项目"), QStringLiteral("01006"));
    rights.remove.clear();
    rights.exportData.clear();
    s.rights = rights;
    s.openEditor = [this](bool adding) {
        const std::optional<NodeData> node = SelectedCategory(ui->TreeView1);
        RunChargeItemEditor(this, &FDM_Master1, ui->cxGrid1, adding, adding && node ? node->id : 0,
                            adding && node ? node->name : QString(), {}, !adding);
    };
    list_.setUp(s);

    // the grid's menu: 刷新, 新增, 修改, 表格列配置
    if (QMenu *menu = list_.gridMenu()) {
        list_.refreshAction()->setObjectName(QStringLiteral("N6"));
        list_.layoutAction()->setObjectName(QStringLiteral("N1"));
        list_.exportAction()->setVisible(false);
        auto *n3 = new QAction(QStringLiteral("新增"), menu);
        n3->setObjectName(QStringLiteral("N3"));
        auto *n4 = new QAction(QStringLiteral("修改"), menu);
        n4->setObjectName(QStringLiteral("N4"));
        menu->insertActions(list_.layoutAction(), {n3, n4});
        connect(n3, &QAction::triggered, &list_, &ListController::addRecord);
        connect(n4, &QAction::triggered, &list_, &ListController::editRecord);
    }
    AddCategoryTreeMenu(this, ui->TreeView1, [this] { StartLoadTree(); });
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] {
        if (!list_.isBusy())
            list_.reloadFirstPage(); // the keyword no longer applies
    });
    connect(ui->ToolButton1, &QToolButton::clicked, this, &TFrm_Clt_GoodsSel1::onPickItems);
    StartLoadTree();
}

TFrm_Clt_GoodsSel1::~TFrm_Clt_GoodsSel1()
{
    treeWorkers_.cancelAndWait();
}

void TFrm_Clt_GoodsSel1::StartLoadTree()
{
    LoadCategoryTree(treeWorkers_, ui->TreeView1, QStringLiteral("aa_chargeitemtype"),
                     QStringLiteral("chargeitemtypeid"), true, ui->AID_Tree);
}

// 选择: a line for every ticked item that is not yet a line, from the last
// ticked row to the first, each unticked once handled. A line that cannot
// be filled or posted stops the picking with its reason; the rows not yet
// handled stay ticked and the picker stays open.
void TFrm_Clt_GoodsSel1::onPickItems()
{
    const std::vector<int> ticked = ui->cxGrid1->tickedSourceRows();
    if (ticked.empty()) {
        ShowInfoBox(kTickFirst);
        return;
    }
    MemTable *lines = TargetDataSet;
    if (!lines || !lines->isActive())
        return;
    QString failure;
    {
        // (the page is only read: its controls stay on, which keeps the ticks
        // of the rows not yet handled)
        ControlsOff target(lines);
        const QDate today = QDate::currentDate();
        for (auto it = ticked.rbegin(); it != ticked.rend(); ++it) {
            const int row = *it;
            try {
                if (LineOfItem(*lines, FDM_Master1.value(row, QStringLiteral("chargeitemid"))) < 0) {
                    const QString formula =
                        CalcFormulaName(FDM_Master1.value(row, QStringLiteral("calcformulaid")).toLongLong(), scratch_);
                    lines->insert();
                    FillLineWithChargeItem(*lines, FDM_Master1, row, formula, today);
                    lines->post();
                }
                ui->cxGrid1->setTicked(row, false);
            } catch (const std::exception &e) {
                if (lines->state() != MemTable::State::Browse)
                    lines->cancel();
                failure = QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！");
                break;
            }
        }
    }
    if (!failure.isEmpty()) {
        ShowInfoBox(failure);
        return;
    }
    if (!ui->CheckBox1->isChecked())
        accept();
}

void RunChargeItemPicker(QWidget *owner, MemTable *lines)
{
    TFrm_Clt_GoodsSel1 picker(owner);
    picker.TargetDataSet = lines;
    picker.exec();
}
