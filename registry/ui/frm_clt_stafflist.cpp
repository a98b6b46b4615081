/*
 * Builds the staff list window: a paged ListController over aa_staff, a department tree loaded on
 * its own workers, and a 重置密码 menu entry. The grid's columns come from the stored layout, narrowed
 * to real aa_staff columns by StaffColumnsOnly. The list's filter is rebuilt on each load from the
 * employment radio buttons and the selected tree node. Clicking a radio button or a tree node
 * reloads from the first page. Opening the editor presets the selected department when adding.
 */
#include "registry/ui/frm_clt_stafflist.h"

#include "ui_TFrm_Clt_StaffList.h"

#include "core/auth/operator.h"
#include "core/auth/passwordchange.h"
#include "core/db/dataaccess.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "registry/ui/frm_aa_staffedit1.h"
#include "shell/dialogs/askbox.h"
#include "shell/main/windowsizing.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString kResetRefusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
const QString kResetQuestion = QStringLiteral("是否确定重置登陆密码为空？");
const QString kResetDone = QStringLiteral("重置密码成功！");
// Role under which each department node keeps its departmentid; the root node 全部 is given none.
constexpr int kDepartmentIdRole = Qt::UserRole + 1;

// Turns ASCII column names into a QStringList; e.g. {"a.name", "a.phone"} gives two strings.
QStringList Columns(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

TFrm_Clt_StaffList::TFrm_Clt_StaffList(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_StaffList>())
{
    ui->setupUi(this);
    // The saved main-window client size is used only when both sides are positive; otherwise the
    // .ui size stays.
    if (gMainClientWidth > 0 && gMainClientHeight > 0)
        resize(gMainClientWidth, gMainClientHeight);
    // The tree's busy indicator stays hidden except while StartLoadTree runs.
    ui->AID_Tree->hide();
    ui->Splitter1->setStretchFactor(1, 1);

    ListSetup s;
    s.gridName = QStringLiteral("员工目录主项");
    s.select = {QStringLiteral("aa_staff a"), QStringLiteral("a.staffid"), {}, QStringLiteral("a.*"),
                QStringLiteral("a.staffid asc")};
    s.columnsFromLayout = true;
    // A stored layout may name any field; only rows naming aa_staff columns reach the select list.
    s.acceptLayout = [](const QVector<GridLayoutRow> &rows) { return StaffColumnsOnly(rows, StaffTableColumns()); };
    // Each mode pairs a caption with the columns the search text is matched in; 模糊查询 covers six of
    // them.
    s.searchModes = {
        {QStringLiteral("模糊查询"), Columns({"a.name", "a.namecode", "a.tablecode", "a.phone", "a.adr", "a.remark"})},
        {QStringLiteral("按员工编号查询"), Columns({"a.tablecode"})},
        {QStringLiteral("按员工姓名查询"), Columns({"a.name", "a.namecode"})},
        {QStringLiteral("按联系电话查询"), Columns({"a.phone"})},
        {QStringLiteral("按地址查询"), Columns({"a.adr"})},
        {QStringLiteral("按备注查询"), Columns({"a.remark"})},
        {QStringLiteral("显示全部"), {}, true},
    };
    // Called on each load, so the radio buttons and the tree node are read afresh; the department
    // is passed by its name.
    s.filter = [this] { return StaffListFilter(employment(), selectedDepartment()); };
    s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->员工目录"), QStringLiteral("01004"));
    s.deleteTable = QStringLiteral("aa_staff"); // the rights rows go in the same transaction
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_.setUp(s);

    // 重置密码 between 刷新 and 导出数据
    if (QMenu *menu = list_.gridMenu()) {
        // Nothing is added when the list has no grid menu. The action goes before 导出数据, with
        // separators before 导出数据 and before the layout action.
        auto *reset = new QAction(QStringLiteral("重置密码"), menu);
        reset->setObjectName(QStringLiteral("N3"));
        connect(reset, &QAction::triggered, this, &TFrm_Clt_StaffList::StartResetPassword);
        menu->insertAction(list_.exportAction(), reset);
        menu->insertSeparator(list_.exportAction());
        menu->insertSeparator(list_.layoutAction());
    }

    // A changed filter reloads from the first page.
    for (QRadioButton *b : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3})
        connect(b, &QRadioButton::clicked, &list_, [this] { list_.reloadFirstPage(); });
    connect(ui->TreeView1, &QTreeWidget::itemClicked, &list_, [this] { list_.reloadFirstPage(); });

    treeMenu_ = new QMenu(this);
    treeMenu_->addAction(QStringLiteral("刷新"), this, &TFrm_Clt_StaffList::StartLoadTree)->setObjectName("MenuItem13");
    treeMenu_->addSeparator();
    treeMenu_->addAction(QStringLiteral("展开"), ui->TreeView1, &QTreeWidget::expandAll)->setObjectName("MenuItem16");
    treeMenu_->addAction(QStringLiteral("收拢"), ui->TreeView1, &QTreeWidget::collapseAll)->setObjectName("MenuItem17");
    ui->TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { treeMenu_->popup(ui->TreeView1->viewport()->mapToGlobal(at)); });
    // The tree is loaded once at construction and again by its 刷新 entry.
    StartLoadTree();
}

TFrm_Clt_StaffList::~TFrm_Clt_StaffList()
{
    // The tree loads are cancelled and waited for here, before the members, ui included, are
    // destroyed.
    treeWorkers_.cancelAndWait();
}

QTreeWidget *TFrm_Clt_StaffList::tree() const
{
    return ui->TreeView1;
}

Employment TFrm_Clt_StaffList::employment() const
{
    // RadioButton1 wins. Otherwise RadioButton3 means left, and anything else, RadioButton2 or
    // none checked, means in service.
    if (ui->RadioButton1->isChecked())
        return Employment::All;
    return ui->RadioButton3->isChecked() ? Employment::Left : Employment::InService;
}

QString TFrm_Clt_StaffList::selectedDepartment(int *departmentId) const
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // Only a selected child node counts. The root has no parent, and a current but unselected
    // node, as after StartLoadTree, gives none.
    const bool department = node && node->isSelected() && node->parent();
    // The id is optional; it is 0 whenever no department counts.
    if (departmentId)
        *departmentId = department ? node->data(0, kDepartmentIdRole).toInt() : 0;
    return department ? node->text(0) : QString();
}

// The departments in use under the root "全部", ordered by name; no node is
// selected afterwards.
void TFrm_Clt_StaffList::StartLoadTree()
{
    ui->AID_Tree->show();
    ui->AID_Tree->start();
    // The rows come from LoadDepartmentsInUse on a worker. The first lambda rebuilds the tree from
    // them, and the last stops and hides the indicator.
    treeWorkers_.load<MemTable>(
        QString(),
        LoadDepartmentsInUse,
        [this](MemTable &rows) {
            QTreeWidget *tree = ui->TreeView1;
            tree->clear();
            auto *root = new QTreeWidgetItem(tree, {QStringLiteral("全部")});
            for (int r = 0; r < rows.rowCount(); ++r) {
                auto *node = new QTreeWidgetItem(root, {rows.value(r, u"name").toString()});
                // The id sits on the node so the editor can get it along with the name.
                node->setData(0, kDepartmentIdRole, rows.value(r, u"departmentid"));
            }
            tree->expandAll();
            // With no node current or selected, the list stays unfiltered by department until a
            // node is clicked.
            tree->setCurrentItem(nullptr);
            tree->clearSelection();
        },
        [this] {
            ui->AID_Tree->stop();
            ui->AID_Tree->hide();
        });
}

// Only fields that are columns of aa_staff reach the select list and the
// grid: a stored layout row naming anything else is left out.
QVector<GridLayoutRow> TFrm_Clt_StaffList::StaffColumnsOnly(const QVector<GridLayoutRow> &rows,
                                                           const QStringList &staffColumns)
{
    // A name must be a plain SQL name and, ignoring case, one of the aa_staff columns; e.g.
    // "Phone" passes when the list holds "phone".
    const auto isColumn = [&staffColumns](const QString &name) {
        return IsPlainSqlName(name) && staffColumns.contains(name, Qt::CaseInsensitive);
    };
    QVector<GridLayoutRow> kept;
    // The row is taken by value so its by-field can be cleared without touching the input.
    for (GridLayoutRow row : rows) {
        // A bad field drops the whole row; a bad by-field only clears it and keeps the row.
        if (!isColumn(row.field))
            continue;
        if (!row.byField.isEmpty() && !isColumn(row.byField))
            row.byField.clear();
        kept << row;
    }
    return kept;
}

void TFrm_Clt_StaffList::openEditor(bool adding)
{
    TFrm_AA_StaffEdit1 editor(this);
    editor.EditFlag = adding ? 0 : 1;
    editor.setTarget(&FDM_Master1, ui->cxGrid1);
    // A new employee starts in the selected department, empty and 0 for the root or no node.
    // Editing hides 保存新增.
    if (adding) {
        int id = 0;
        editor.PresetDepartment = selectedDepartment(&id);
        editor.PresetDepartmentId = id;
    } else {
        editor.setSaveNewVisible(false);
    }
    editor.exec();
}

void TFrm_Clt_StaffList::StartResetPassword()
{
    // The rights check comes first, so a non-administrator gets the refusal even with no row
    // focused.
    if (!IsAdministrator()) {
        ShowInfoBox(kResetRefusal);
        return;
    }
    const QVariant key = list_.currentKey();
    // Nothing happens without a loaded, non-empty table and the key of a focused row.
    if (!FDM_Master1.isActive() || FDM_Master1.isEmpty() || !key.isValid())
        return;
    if (!AskYesNo(this, kResetQuestion))
        return;
    const int staffId = key.toInt();
    // The reset runs on the list's workers behind the saving wait text. An empty answer shows the
    // success message; any other text is shown as it is.
    list_.workers().run<QString>(
        gWaitTextSaving, [staffId] { return ChangeLoginPassword(kPasswordResetByStaff, {}, {}, staffId); },
        [](const QString &answer) { ShowInfoBox(answer.isEmpty() ? kResetDone : answer); });
}
