/*
 * Shows the dictionary lists: the tree holds one node per entry of DictionaryKinds(), in that
 * order, and the grid shows the entries of the chosen kind. Choosing a kind copies its table, key,
 * captions and condition into the window, rebuilds the ListController setup, then starts a load.
 * The controller calls openEditor for add and edit, which passes the same kind fields to
 * TFrm_AA_BaseEdit1 with this grid as the target.
 */
#include "charging/ui/frm_aa_baselist.h"

#include "ui_TFrm_AA_BaseList.h"

#include "charging/dictionarykinds.h"
#include "charging/ui/frm_aa_baseedit1.h"
#include "shell/grid/gridcolumn.h"
#include "shell/grid/gridhelpers.h"
#include "shell/window/listcontroller.h"

#include <QTreeWidgetItem>

TFrm_AA_BaseList::TFrm_AA_BaseList(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_AA_BaseList>())
{
    ui->setupUi(this);
    // Adds a maximise button to the dialog's title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    ApplyGridStyles(ui->cxGrid1);
    for (const DictionaryKind &kind : DictionaryKinds())
        new QTreeWidgetItem(ui->TreeView1, {kind.listName});
    // The controller drives FDM_Master1 and the grid; selectKind must set it up before any load.
    list_ = std::make_unique<ListController>(this, FDM_Master1);
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] { onKindChosen(); });
    // the first kind is selected at the first show and its entries load then
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
    selectKind(0);
}

TFrm_AA_BaseList::~TFrm_AA_BaseList() = default;

void TFrm_AA_BaseList::onKindChosen()
{
    QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // Clicks are ignored while a load or delete runs, so the setup is never swapped in the middle
    // of one.
    if (!node || list_->isBusy())
        return;
    // The tree rows were created in DictionaryKinds() order, so the row index is the kind's index.
    selectKind(ui->TreeView1->indexOfTopLevelItem(node));
    StartLoadItems();
}

void TFrm_AA_BaseList::selectKind(int index)
{
    const DictionaryKind &kind = DictionaryKinds().at(index);
    KindName = kind.listName;
    TableName = kind.table;
    KeyField = kind.keyField;
    KindCaption = kind.itemLabel;
    NameField = QStringLiteral("name");
    Condition = kind.condition();

    ListSetup s;
    s.columns = {MakeGridColumn(QStringLiteral("name"), QStringLiteral("名称"), 200),
                 MakeGridColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 120),
                 MakeGridColumn(QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 80, EditorKind::CheckBox),
                 MakeGridColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, EditorKind::CheckBox)};
    // Entries with defaultflag 0 come first, then by name; every column is selected and the list
    // is not paged.
    s.select = {TableName, KeyField, {}, QStringLiteral("*"), QStringLiteral("defaultflag asc,name asc")};
    s.paged = false;
    // The condition is copied into the filter, which keeps the kind chosen at setup.
    const SqlCondition condition = Condition;
    s.filter = [condition] { return condition; };
    s.rights = ListRights::ofModule(QStringLiteral("基础数据->员工资料->系统字典"), QStringLiteral("01001"));
    s.deleteTable = TableName;
    s.openEditor = [this](bool adding) { openEditor(adding); };
    list_->setUp(std::move(s));
}

void TFrm_AA_BaseList::StartLoadItems()
{
    list_->start();
}

void TFrm_AA_BaseList::StartDeleteSelected()
{
    list_->deleteSelected();
}

void TFrm_AA_BaseList::openEditor(bool adding)
{
    TFrm_AA_BaseEdit1 editor(this);
    editor.KindName = KindName;
    editor.KindCaption = KindCaption;
    editor.TableName = TableName;
    editor.NameField = NameField;
    editor.KeyField = KeyField;
    editor.TypeFlag = DictionaryKindNamed(KindName)->typeFlag;
    // Entries added from this list start with an empty name.
    editor.PresetName.clear();
    // Mode 0 opens a new entry and mode 1 edits an existing one.
    editor.EditFlag = adding ? 0 : 1;
    // prepareToShow takes this grid's table as the editor's target, so saved rows appear in the
    // list.
    editor.TargetView = ui->cxGrid1;
    editor.exec();
}
