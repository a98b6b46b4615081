/*
 * Shows a reminder list whose title, optional controls, columns and query depend on WarnType,
 * which is looked up through ReminderKindOf on the first show. SetUpKind configures the controls
 * and hands a ListSetup to list_, whose filter callback asks CurrentCondition for the condition of
 * each load. 查询 sets queryPending_ so the next charge-kind load uses the picker's date. Refresh,
 * layout editing and export go to list_. SMS goes through a callback registered with
 * RegisterReminderSmsWindow, and the receipt command reads the current row from FDM_Master1, which
 * is closed when the dialog ends.
 */
#include "shell/welcome/frm_xt_warnlist.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "receipts/receiptprefill.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridmodel.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowsizing.h"
#include "charging/reminderrules.h"
#include "ui_TFrm_XT_WarnList.h"

#include <QMenu>

#include <algorithm>

namespace {

// Right code checked by HasRight before any reminder SMS is sent.
const QString kSmsRight = QStringLiteral("0101603");
const QString kSmsRefusal =
    QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->发送短信中添加【新增】权限！");
const QString kWarningNotInstalled = QStringLiteral("该功能尚未安装！");
const QString kUnpaid = QStringLiteral("未收费");
const QString kPaid = QStringLiteral("已收费");
const QString kHouseNoField = QStringLiteral("by_houseno");

// A function-local static, so a registration made before any dialog exists is kept; it stays empty
// until something registers.
ReminderSmsWindow &SmsWindow()
{
    static ReminderSmsWindow window;
    return window;
}

// Picks the remind-days setting of the kind; kinds not listed get 0.
int RemindDaysOfKind(int kind, const SystemSettings &s)
{
    switch (kind) {
    case kReminderChargeDue:
        return s.chargeRemindDays;
    case kReminderContract:
        return s.contractRemindDays;
    case kReminderBirthday:
        return s.birthdayRemindDays;
    default:
        return 0;
    }
}

} // namespace

void RegisterReminderSmsWindow(ReminderSmsWindow window)
{
    // Replaces any earlier registration.
    SmsWindow() = std::move(window);
}

ReminderSmsWindow RegisteredReminderSmsWindow()
{
    return SmsWindow();
}

TFrm_XT_WarnList::TFrm_XT_WarnList(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFrm_XT_WarnList>())
{
    ui->setupUi(this);
    setWindowTitle(kReminderDefaultCaption);
    // The default opens the receipt through the main window, and does nothing when there is none.
    OpenPrefilledReceipt = [] {
        if (TFrm_Main *main = MainWindow())
            main->OpenPrefilledReceipt();
    };

    // hidden until a kind shows them
    ui->SpeedButton3->hide();
    ui->Panel18->hide();
    ui->Label2->hide();
    ui->Box_Chargestatus->hide();
    // The second splitter pane takes any extra space.
    ui->Splitter1->setStretchFactor(1, 1);

    DataGrid *g = ui->cxGrid1;
    g->setFooterVisible(false);

    gridMenu_ = new QMenu(this);
    gridMenu_->addAction(ui->N6);
    gridMenu_->addAction(ui->N8);
    addAction(ui->N6); // F5 anywhere in the window
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint &at) { gridMenu_->popup(g->viewport()->mapToGlobal(at)); });

    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFrm_XT_WarnList::onSendReminderSms);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &TFrm_XT_WarnList::onExportRows);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &TFrm_XT_WarnList::onOpenReceipt);
    connect(ui->SpeedButton28, &QPushButton::clicked, this, &TFrm_XT_WarnList::onSearch);
    connect(ui->N6, &QAction::triggered, this, &TFrm_XT_WarnList::onRefresh);
    connect(ui->N8, &QAction::triggered, this, &TFrm_XT_WarnList::onEditLayout);
    connect(&list_, &ListController::loadFinished, this, &TFrm_XT_WarnList::loadFinished);
}

TFrm_XT_WarnList::~TFrm_XT_WarnList() = default;

DataGrid *TFrm_XT_WarnList::grid() const
{
    return ui->cxGrid1;
}

void TFrm_XT_WarnList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Setup runs only on the first show, so WarnType must be set before then; later shows keep
    // that setup.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SetUpKind();
}

void TFrm_XT_WarnList::done(int result)
{
    // Closes the rows however the dialog ends, whether accepted, rejected or closed.
    FDM_Master1.close();
    QDialog::done(result);
}

void TFrm_XT_WarnList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}

// The look of the kind, then the layout and the rows.
void TFrm_XT_WarnList::SetUpKind()
{
    const ReminderKindInfo *info = ReminderKindOf(WarnType);
    // An unknown kind keeps the default title and hidden controls, and nothing is set up or
    // loaded.
    if (!info)
        return;
    setWindowTitle(info->caption);
    GridName = info->gridName;
    ui->SpeedButton3->setVisible(info->prefillReceipt);
    ui->Panel18->setVisible(info->sidePanel);
    ui->Label2->setVisible(info->statusBox);
    ui->Box_Chargestatus->setVisible(info->statusBox);

    const QDate today = ReminderToday();
    // The side panel's picker starts at the first day of the current month.
    if (info->sidePanel)
        ui->DateTimePicker1->setDate(FirstDayOfMonth(today));
    // The charge kind computes its condition once here, and CurrentCondition reuses it on later
    // loads.
    if (WarnType == kReminderChargeDue)
        Condition = ChargeDueCondition(today, CurrentSettings().chargeRemindDays);
    if (info->statusBox) {
        ui->Box_Chargestatus->clear();
        ui->Box_Chargestatus->addItems({kUnpaid, kPaid});
        // Index 0 is 未收费; CurrentCondition reads index 1 (已收费) as the paid flag.
        ui->Box_Chargestatus->setCurrentIndex(0);
    }
    ui->cxGrid1->setFooterVisible(info->footer);
    // Sizes to the main window only once its client size is known.
    if (gMainClientWidth > 0 && gMainClientHeight > 0)
        SizeFormToMainWindow(this);

    ListSetup setup;
    ListControls controls;
    controls.grid = ui->cxGrid1;
    controls.close = ui->SpBtClose;
    setup.controls = controls;
    setup.gridName = GridName;
    const ReminderSelect select = ReminderListSelect(WarnType);
    // The select joins the kind's from clause, columns and order with the kind's key field.
    setup.select = {select.from, info->keyField, {}, select.columns, select.order};
    setup.paged = false;
    setup.standardMenu = false; // the form's own 刷新 and 表格列配置
    // Each result is also stored in Condition, so after a 查询 the charge kind keeps the picker's
    // condition on later refreshes.
    setup.filter = [this] {
        Condition = CurrentCondition();
        return Condition;
    };
    setup.prepareColumns = [this](const QVector<GridLayoutRow> &rows, GridSetupOptions &options) {
        PrepareColumns(rows, options);
    };
    setup.afterColumns = [this](const QVector<GridLayoutRow> &rows) { AfterColumns(rows); };
    list_.setUp(setup);
    StartLoadLayout();
}

// The condition of the next load, from the inputs as they are now: the
// charge kind keeps its condition unless 查询 asked for the picker's date.
SqlCondition TFrm_XT_WarnList::CurrentCondition()
{
    if (WarnType == kReminderChargeDue) {
        if (queryPending_) {
            // Cleared on use, so one 查询 affects exactly one load.
            queryPending_ = false;
            return ChargePaidBeforeCondition(ui->DateTimePicker1->date());
        }
        return Condition;
    }
    const ReminderInputs inputs{ReminderToday(), RemindDaysOfKind(WarnType, CurrentSettings()),
                                ui->DateTimePicker1->date(), ui->Box_Chargestatus->currentIndex() == 1};
    return InitialReminderCondition(WarnType, inputs);
}

void TFrm_XT_WarnList::StartLoadLayout()
{
    list_.start();
}

// The charge items are grouped by house number when the layout says so.
void TFrm_XT_WarnList::PrepareColumns(const QVector<GridLayoutRow> &rows, GridSetupOptions &options) const
{
    if (WarnType != kReminderChargeDue)
        return;
    for (const GridLayoutRow &row : rows) {
        // The field name is compared case-insensitively; grouping turns on if any grouped layout
        // row is the house number.
        if (row.group && row.field.compare(kHouseNoField, Qt::CaseInsensitive) == 0) {
            options.grouping = true;
            options.groupField = kHouseNoField;
        }
    }
}

// Group footers only where the layout asks for them.
void TFrm_XT_WarnList::AfterColumns(const QVector<GridLayoutRow> &rows)
{
    // Group summaries are cleared unless at least one layout row asks for a group footer.
    if (std::none_of(rows.begin(), rows.end(), [](const GridLayoutRow &r) { return r.groupFooter; }))
        ui->cxGrid1->gridModel()->setGroupSummaries({});
}

void TFrm_XT_WarnList::StartLoadData()
{
    list_.reloadFirstPage();
}

// --- commands -----------------------------------------------------------------------

void TFrm_XT_WarnList::onSearch()
{
    // Set before the reload so the filter callback sees it during that load.
    queryPending_ = true;
    StartLoadData();
}

void TFrm_XT_WarnList::onRefresh()
{
    list_.refresh();
}

void TFrm_XT_WarnList::onEditLayout()
{
    list_.editLayout();
}

void TFrm_XT_WarnList::onExportRows()
{
    list_.exportGrid();
}

void TFrm_XT_WarnList::onSendReminderSms()
{
    if (!HasRight(kSmsRight)) {
        ShowInfoBox(kSmsRefusal);
        return;
    }
    // The right is checked before the row count, so the refusal is shown even when the list is
    // empty.
    if (FDM_Master1.rowCount() == 0)
        return;
    // An empty callback means nothing was registered, which is reported as not installed.
    if (!SmsWindow()) {
        ShowInfoBox(kWarningNotInstalled);
        return;
    }
    SmsWindow()(this, ui->cxGrid1, &FDM_Master1, WarnType);
}

void TFrm_XT_WarnList::onOpenReceipt()
{
    const ReminderKindInfo *info = ReminderKindOf(WarnType);
    if (!info || !info->prefillReceipt || FDM_Master1.rowCount() == 0)
        return;
    // Uses the grid's current source row, falls back to the table's record number, and gives up
    // when both are negative.
    int row = ui->cxGrid1->currentSourceRow();
    if (row < 0)
        row = FDM_Master1.recNo();
    if (row < 0)
        return;
    const int houseId = FDM_Master1.value(row, u"houseid").toInt();
    // Only the charge kind passes a charge item id; other kinds pass 0.
    const int itemId = WarnType == kReminderChargeDue ? FDM_Master1.value(row, u"housechargeitemid").toInt() : 0;
    // When storing the prefill fails, the dialog stays open and no receipt opens.
    if (!StoreReminderPrefill(WarnType, houseId, itemId))
        return;
    if (OpenPrefilledReceipt)
        OpenPrefilledReceipt();
    // The dialog closes after the receipt is opened, or after the attempt when no opener is set.
    close();
}
