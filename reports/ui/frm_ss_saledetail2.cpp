/*
 * Builds the arrears statistics window. The constructor wires a house lookup popup, the grid's
 * cell colouring and the 统计, 全勾 and 全清 buttons, then hands the statement and column hooks to the
 * StatListWindow set-up. 统计 gathers the ticked filters into ConditionText and reloads through
 * StartApplyGridLayout, which calls back statement() and prepareColumns(). Ticking 分组小计 or picking
 * a grouping reloads with the filters already held.
 */
#include "reports/ui/frm_ss_saledetail2.h"

#include "shell/dialogs/controlhelpers.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridformat.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "reports/ui/statconditionspanel.h"
#include "ui_TFrm_SS_SaleDetail2.h"

TFrm_SS_SaleDetail2::TFrm_SS_SaleDetail2(QWidget *parent)
    : StatListWindow(parent), ui(std::make_unique<Ui::TFrm_SS_SaleDetail2>())
{
    ui->setupUi(this);
    ui->Splitter1->setStretchFactor(1, 1);
    ScrollTabPages(ui->PageControl1); // the filters scroll in a short window
    ui->RadioGroup1->setItems(ArrearsGroupItems(), 2);
    // Until the first 统计, the statement is built on a condition that filters nothing.
    ConditionText = SqlCondition(QStringLiteral("1=1"));

    twoQuery_ = new TFrm_AA_TwoQuery;
    PL_TwoQuery = LookupPanel(this, QStringLiteral("PL_TwoQuery"), twoQuery_, 560);
    // every house, stopped ones too; a pick fills the owner only
    ui->Box_House->setPopupControl(PL_TwoQuery);
    connect(ui->Box_House, &PopupEditBox::initPopup, this, [this] {
        // The lookup is set up again each time the popup opens, over aa_house keyed by houseid
        // with the AllData scope.
        twoQuery_->InitLookup(0, nullptr, nullptr, {}, PL_TwoQuery, ui->Box_House, nullptr, nullptr, ui->Edit_Company,
                              nullptr, QStringLiteral("aa_house"), QStringLiteral("houseid"), QStringLiteral("*"),
                              QStringLiteral("houseid"), QStringLiteral("AllData"));
    });

    Setup s = formSetup();
    s.gridName = QStringLiteral("业主欠费明细统计");
    s.exportRight = QStringLiteral("0102406");
    s.rightsPath = QStringLiteral("员工目录->员工资料->业主欠费明细统计");
    s.statement = [this] { return statement(); };
    s.prepareColumns = [this](const QVector<GridLayoutRow> &, GridSetupOptions &options) { prepareColumns(options); };
    setUpStatList(s);
    // The hook ignores the row and goes only by field name and value.
    ui->cxGrid1->setCellLookHook(
        [](const QString &field, const QVariant &value, int) { return ArrearsCellLook(field, value); });

    connect(ui->SpeedButton3, &QPushButton::clicked, this, &TFrm_SS_SaleDetail2::onRunStatistics);
    connect(ui->SpeedButton26, &QPushButton::clicked, this, &TFrm_SS_SaleDetail2::onTickAll);
    connect(ui->SpeedButton27, &QPushButton::clicked, this, &TFrm_SS_SaleDetail2::onClearTicks);
    // A grouping change reloads with the held ConditionText. Edits in the filter boxes take effect
    // only with 统计.
    connect(ui->CheckBox23, &QCheckBox::clicked, this, &TFrm_SS_SaleDetail2::StartApplyGridLayout);
    connect(ui->RadioGroup1, &RadioGroup::itemClicked, this, &TFrm_SS_SaleDetail2::StartApplyGridLayout);
}

TFrm_SS_SaleDetail2::~TFrm_SS_SaleDetail2() = default;

void TFrm_SS_SaleDetail2::prepareFirstShow()
{
    // Arrears are counted as of today until the clerk picks another date. statement() reads the
    // picker at every load.
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ConditionText = SqlCondition(QStringLiteral("1=1"));
}

void TFrm_SS_SaleDetail2::onRunStatistics()
{
    // Each filter carries both its tick and its text, and ArrearsCondition turns them into the SQL
    // condition.
    ArrearsFilters f;
    f.houseTicked = ui->CheckBox6->isChecked();
    f.house = ui->Box_House->text();
    f.ownerTicked = ui->CheckBox9->isChecked();
    f.owner = ui->Edit_Company->text();
    f.codeTicked = ui->CheckBox18->isChecked();
    f.chargeCode = ui->Edit7->text();
    f.nameTicked = ui->CheckBox25->isChecked();
    f.chargeName = ui->Edit8->text();
    ConditionText = ArrearsCondition(f);
    StartApplyGridLayout();
}

void TFrm_SS_SaleDetail2::onTickAll()
{
    SetEnabledCheckBoxes(ui->GridPanel1, true);
}

void TFrm_SS_SaleDetail2::onClearTicks()
{
    SetEnabledCheckBoxes(ui->GridPanel1, false); // the disabled date box stays ticked
}

void TFrm_SS_SaleDetail2::prepareColumns(GridSetupOptions &options) const
{
    options.grouping = ui->CheckBox23->isChecked();
    // The radio item's index picks the group field, so the item order and ArrearsGroupField must
    // agree.
    options.groupField = ArrearsGroupField(ui->RadioGroup1->itemIndex());
}

// The title, then the rows as of the date the picker holds now.
StatStatement TFrm_SS_SaleDetail2::statement()
{
    // With 分组小计 ticked, an item text T gives the caption T分组统计. Unticked, the caption is cleared.
    ui->LB_Msg->setText(ui->CheckBox23->isChecked() ? ui->RadioGroup1->itemText() + QStringLiteral("分组统计")
                                                    : QString());
    return ArrearsStatement(ConditionText, ui->DateTimePicker1->date());
}

CellLook ArrearsCellLook(const QString &field, const QVariant &value)
{
    CellLook look;
    const QString text = PlainValueText(value);
    // Field names compare case-insensitively. The red mark needs a non-empty plain text, so an
    // empty value never turns red.
    const QString f = field.toLower();
    if ((f == QLatin1String("by_houseno") || f == QLatin1String("by_newchargedate")) && !text.isEmpty()) {
        look.color = Qt::red;
        look.bold = true;
    } else if ((f == QLatin1String("startqty") || f == QLatin1String("endqty") || f == QLatin1String("price")) &&
               text == QLatin1String("0")) {
        look.color = Qt::gray;
    }
    return look;
}
