/*
 * A modal dialog that lists a house's receipts in an upper grid and the lines of the current
 * receipt in a lower grid. The constructor builds the list over FDM_Master1 with a filter that
 * returns BaseCondition, then hands the lower grid and the list's menu actions to a SaleLines
 * helper, which the public methods pass through to. ShowHouseHistory sets the caption and
 * condition before exec, so they are in place when the dialog is shown. On the first show the
 * dialog is sized to the main window and the layout is loaded; destruction deletes the helper,
 * then cancels the list's workers.
 */
#include "reports/ui/frm_clt_historysalequery1.h"

#include "ui_TFrm_Clt_HistorySaleQuery1.h"

#include "reports/ui/salelines.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/windowsizing.h"

#include <QMenu>

TFrm_Clt_HistorySaleQuery1::TFrm_Clt_HistorySaleQuery1(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_HistorySaleQuery1>()), list_(this, FDM_Master1)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    ui->SpBtDelete->hide();
    ui->SpeedButton19->hide();
    // Stretch factor 1 on the first pane gives it the height gained when the dialog grows.
    ui->Splitter2->setStretchFactor(0, 1);
    ApplyGridStyles(ui->cxGrid1);
    ApplyGridStyles(ui->cxGrid2);
    // lines_ is a raw pointer owned by the dialog and deleted in the destructor.
    lines_ = new SaleLines(this, list_, FDM_Detail1, ui->cxGrid2, ui->AID_Detail1);

    ListControls controls;
    controls.grid = ui->cxGrid1;
    controls.pager = ui->StatusBar1;
    controls.close = ui->SpBtClose;
    ListSetup s;
    s.controls = controls;
    // prepareList fills in the setup before list_.setUp uses it, and followList is called only
    // after the list exists, since it follows that list.
    lines_->prepareList(s, VoidAmountLook::Kept);
    // The lambda reads BaseCondition each time it is called, so a condition set after
    // construction, as ShowHouseHistory does, is the one applied.
    s.filter = [this] { return BaseCondition; };
    list_.setUp(s);
    lines_->followList();

    // the list's menu: 刷新, 修改单据 (hidden), 操作日志, 表格列配置
    QMenu *menu = list_.gridMenu();
    list_.refreshAction()->setObjectName(QStringLiteral("Refresh1"));
    list_.layoutAction()->setObjectName(QStringLiteral("N5"));
    list_.exportAction()->setVisible(false); // no export here
    QAction *modify = new QAction(QStringLiteral("修改单据"), menu);
    modify->setObjectName(QStringLiteral("N8"));
    modify->setVisible(false);
    QAction *log = new QAction(QStringLiteral("操作日志"), menu);
    log->setObjectName(QStringLiteral("N9"));
    connect(log, &QAction::triggered, this, &TFrm_Clt_HistorySaleQuery1::onShowOperationLog);
    // The two new actions go in before the hidden export action, followed by a separator before
    // 表格列配置.
    menu->insertActions(list_.exportAction(), {modify, log});
    menu->insertSeparator(list_.layoutAction());
    lines_->addActions({list_.refreshAction(), modify, log, list_.layoutAction()});
}

TFrm_Clt_HistorySaleQuery1::~TFrm_Clt_HistorySaleQuery1()
{
    delete lines_; // before the grids it shows its lines in
    // The workers are cancelled and waited for only after the helper is gone.
    list_.workers().cancelAndWait();
}

QAction *TFrm_Clt_HistorySaleQuery1::action(const QString &name) const
{
    return lines_->action(name);
}

qint64 TFrm_Clt_HistorySaleQuery1::CurrentSaleId() const
{
    return lines_->currentSaleId();
}

bool TFrm_Clt_HistorySaleQuery1::isBusy() const
{
    return lines_->isBusy();
}

void TFrm_Clt_HistorySaleQuery1::onShowOperationLog()
{
    lines_->showOperationLog();
}

void TFrm_Clt_HistorySaleQuery1::showEvent(QShowEvent *event)
{
    // The shown_ guard makes the sizing and the layout load happen once, not each time the dialog
    // is shown again.
    if (!shown_) {
        shown_ = true;
        SizeFormToMainWindow(this);
        EnforceMinFormSize(this);
        lines_->loadLayout();
    }
    QDialog::showEvent(event);
}

void TFrm_Clt_HistorySaleQuery1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The base class handles the resize first, then the minimum form size is enforced again after
    // every resize.
    EnforceMinFormSize(this);
}

void ShowHouseHistory(QWidget *owner, const SqlCondition &condition, const QString &caption)
{
    // The dialog lives on the stack; exec blocks until it is closed, and the dialog is destroyed
    // when this function returns.
    TFrm_Clt_HistorySaleQuery1 w(owner);
    w.setWindowTitle(caption);
    w.BaseCondition = condition;
    w.exec();
}
