/*
 * Runs the receipt query window. A ListController pages FDM_Master1 by the period tree and the
 * search modes, and a SaleLines helper shows the focused receipt's lines in the second grid and
 * holds every menu action. Void, un-void and delete share one batch walk over the ticked rows on
 * the list's workers: each changed receipt is re-read there and copied back on the UI thread.
 * Editing, printing and image export likewise read on a worker and continue in UI callbacks.
 * lines_ must exist before any menu item is added, and the destructor deletes it before waiting
 * for the workers.
 */
#include "reports/ui/frm_ss_salequery1.h"

#include "ui_TFrm_SS_SaleQuery1.h"

#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "receipts/printstyles.h"
#include "receipts/receiptprefill.h"
#include "receipts/receiptprint.h"
#include "receipts/receiptstate.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "receipts/ui/frm_clt_frxexport1.h"
#include "receipts/ui/printreceipt.h"
#include "receipts/ui/receiptexport.h"
#include "reports/salequery.h"
#include "reports/ui/salecolumns.h"
#include "reports/ui/salelines.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/batchrows.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowsizing.h"
#include "shell/tree/periodtree.h"
#include "shell/welcome/frm_xt_warnlist.h"

#include <QDate>
#include <map>
#include <optional>
#include <QMenu>
#include <QTreeWidget>

namespace {

const QString kModulePath = QStringLiteral("员工目录->员工资料->单据查询");
const QString kNotInstalled = QStringLiteral("该功能尚未安装！");

// One entry per state mode: the right checked first, the caption used in the refusal text, and the
// question asked before the walk. The array is indexed by mode, so its order must match
// ReceiptStateMode (0 void, 1 un-void, 2 delete).
struct StateAction {
    const char *right;
    const char16_t *caption;
    const char16_t *question;
};
// By mode: void, un-void, delete.
const StateAction kStateActions[] = {
    {"0101208", u"作废", u"是否确定作废单据？"},
    {"0101209", u"反作废", u"是否确定反作废单据？"},
    {"0101205", u"删除", u"是否确定删除？"},
};

} // namespace

TFrm_SS_SaleQuery1::TFrm_SS_SaleQuery1(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_SS_SaleQuery1>()), list_(this, FDM_Master1)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("单据查询"));
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter2->setStretchFactor(0, 1);
    ui->Splitter2->setSizes({325, 204});
    ApplyGridStyles(ui->cxGrid1);
    ApplyGridStyles(ui->cxGrid2);
    OpenEditor = [](QWidget *owner, int saleId, int billType) { return OpenReceiptEditor(owner, saleId, billType, 0); };
    OpenPrefilledReceipt = [] {
        if (TFrm_Main *main = MainWindow())
            main->OpenPrefilledReceipt();
    };

    ListControls controls = ListControls::standard(this);
    controls.remove = nullptr; // 删除 is the state walk below
    controls.pager = ui->StatusBar1;
    // lines_ is created here because prepareList, followList and every addMenuItem call below use
    // it.
    lines_ = new SaleLines(this, list_, FDM_Detail1, ui->cxGrid2, ui->AID_Detail1);
    ListSetup s;
    s.controls = controls;
    lines_->prepareList(s, VoidAmountLook::Red);
    // The show-all mode has a fixed, empty condition list. Every other mode builds its condition
    // from the typed text, and a text the mode cannot use gives an empty SqlCondition rather than
    // a failure.
    for (int mode = 0; mode < SaleSearchModes().size(); ++mode) {
        if (mode == kSaleSearchShowAll)
            s.searchModes << SearchMode(SaleSearchModes().at(mode), QStringList{}, true);
        else
            s.searchModes << SearchMode(SaleSearchModes().at(mode), [mode](const QString &text) {
                return SaleSearchCondition(mode, text).value_or(SqlCondition());
            });
    }
    // The period condition takes the date at the moment a tree node is chosen, not at
    // construction.
    FollowPeriodTree(ui->TreeView1, list_, s,
                     [](const QString &word) { return SalePeriodCondition(word, QDate::currentDate()); },
                     {QStringLiteral("已作废")});
    s.rights.path = kModulePath;
    s.rights.exportData = QStringLiteral("0101206");
    // A double click or the open command ignores its flag and runs 修改单据.
    s.openEditor = [this](bool) { onModifyReceipt(); };
    list_.setUp(s);
    lines_->followList();

    // the list's menu: 刷新, 作废, 反作废, 发送短信, 复制单据, 修改单据, 操作日志,
    // 导出数据, 导出打印图片, 表格列配置
    QMenu *menu = list_.gridMenu();
    // Named so that action() can find the list's own actions among those registered with lines_.
    list_.refreshAction()->setObjectName(QStringLiteral("Refresh1"));
    list_.exportAction()->setObjectName(QStringLiteral("N13"));
    list_.layoutAction()->setObjectName(QStringLiteral("N5"));
    QAction *exportData = list_.exportAction();
    // Each item is inserted before 导出数据, so the items appear above it in call order, with
    // separators between the groups.
    addMenuItem(menu, exportData, "N1", QStringLiteral("作废"), &TFrm_SS_SaleQuery1::onVoidReceipts);
    addMenuItem(menu, exportData, "N2", QStringLiteral("反作废"), &TFrm_SS_SaleQuery1::onUnvoidReceipts);
    menu->insertSeparator(exportData);
    addMenuItem(menu, exportData, "N7", QStringLiteral("发送短信"), &TFrm_SS_SaleQuery1::onSendSms);
    menu->insertSeparator(exportData);
    addMenuItem(menu, exportData, "N11", QStringLiteral("复制单据"), &TFrm_SS_SaleQuery1::onCopyReceipt);
    addMenuItem(menu, exportData, "N8", QStringLiteral("修改单据"), &TFrm_SS_SaleQuery1::onModifyReceipt);
    addMenuItem(menu, exportData, "N9", QStringLiteral("操作日志"), &TFrm_SS_SaleQuery1::onShowOperationLog);
    menu->insertSeparator(exportData);
    // 导出打印图片 goes before the layout action, which puts it below 导出数据.
    addMenuItem(menu, list_.layoutAction(), "N12", QStringLiteral("导出打印图片"), &TFrm_SS_SaleQuery1::onExportPrintImages);
    menu->insertSeparator(list_.layoutAction());
    // The list's own three actions are registered too, so that action() answers for them by name.
    lines_->addActions({list_.refreshAction(), exportData, list_.layoutAction()});

    connect(ui->SpBtDelete, &QAbstractButton::clicked, this, &TFrm_SS_SaleQuery1::SpBtDeleteClick);
    connect(ui->SpeedButton19, &QAbstractButton::clicked, this, &TFrm_SS_SaleQuery1::onPrintMenu);
}

void TFrm_SS_SaleQuery1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        lines_->loadLayout(); // the lines' layout comes with the list's
    }
}

TFrm_SS_SaleQuery1::~TFrm_SS_SaleQuery1()
{
    delete lines_; // before the grids it shows its lines in
    list_.workers().cancelAndWait();
}

QAction *TFrm_SS_SaleQuery1::addMenuItem(QMenu *menu, QAction *before, const char *name, const QString &text,
                                         void (TFrm_SS_SaleQuery1::*slot)())
{
    // The menu owns the action. Registering it with lines_ is what lets action(name) find it.
    auto *a = new QAction(text, menu);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    menu->insertAction(before, a);
    lines_->addActions({a});
    return a;
}

QAction *TFrm_SS_SaleQuery1::action(const QString &name) const
{
    return lines_->action(name);
}

qint64 TFrm_SS_SaleQuery1::CurrentSaleId() const
{
    return lines_->currentSaleId();
}

bool TFrm_SS_SaleQuery1::isBusy() const
{
    return lines_->isBusy();
}

bool TFrm_SS_SaleQuery1::allowed(const QString &right, const QString &action) const
{
    // Without the right, the refusal text is built from this window's module path and the action's
    // caption, and the call answers false.
    if (HasRight(right))
        return true;
    ShowInfoBox(list_.setup().rights.refusal(action));
    return false;
}

// ---------------------------------------------------------------- state walk

void TFrm_SS_SaleQuery1::onVoidReceipts()
{
    startChangeState(ReceiptStateMode::Void);
}

void TFrm_SS_SaleQuery1::onUnvoidReceipts()
{
    startChangeState(ReceiptStateMode::Unvoid);
}

void TFrm_SS_SaleQuery1::SpBtDeleteClick()
{
    startChangeState(ReceiptStateMode::Delete);
}

void TFrm_SS_SaleQuery1::startChangeState(int mode)
{
    // mode indexes kStateActions directly, so it must be 0, 1 or 2.
    const StateAction &a = kStateActions[mode];
    if (!allowed(QLatin1String(a.right), QString::fromUtf16(a.caption)))
        return;
    // The right is checked before the emptiness test, so a clerk who lacks it is told so even on
    // an empty page. With no rows, nothing is asked.
    if (!FDM_Master1.isActive() || FDM_Master1.isEmpty())
        return;
    if (!AskYesNo(this, QString::fromUtf16(a.question)))
        return;
    StateMode = mode;
    // the receipts re-read after a void or un-void, by saleid (the worker's
    // until the walk has ended)
    auto reread = std::make_shared<std::map<qint64, MemTable>>();
    const OperatorSnapshot op = CurrentOperator();
    BatchRowsRun run;
    run.grid = ui->cxGrid1;
    run.rows = &FDM_Master1;
    run.keyColumn = QStringLiteral("saleid");
    run.busyText = gWaitTextSaving;
    run.lastDoneBecomesCurrent = true; // and its lines are shown
    // what the clerk is to be told of the house rows (the worker's until the
    // walk has ended)
    auto notices = std::make_shared<QStringList>();
    // Runs on the worker for each ticked row and returns the answer of ChangeReceiptState, which
    // is empty when the row changed. Only an accepted void or un-void re-reads the receipt into
    // reread, under its saleid.
    run.perRow = [mode, op, reread, notices](const BatchRow &row) {
        const QString answer = ChangeReceiptState(0, mode, row.key.toLongLong(), op, notices.get());
        if (answer.isEmpty() && mode != ReceiptStateMode::Delete)
            ReadSaleRow((*reread)[row.key.toLongLong()], row.key.toLongLong());
        return answer;
    };
    // A delete drops the done rows from the page. Void and un-void instead overwrite each done row
    // with its re-read copy, matched by saleid, and leave it alone if that copy came back inactive
    // or empty.
    if (mode == ReceiptStateMode::Delete)
        run.removeDone = true;
    else
        run.applyDone = [this, reread](int sourceRow) {
            const auto found = reread->find(FDM_Master1.value(sourceRow, u"saleid").toLongLong());
            if (found != reread->end() && found->second.isActive() && !found->second.isEmpty())
                CopyRowByName(FDM_Master1, sourceRow, found->second, 0);
        };
    // After the walk, the pager's count drops by the number of deleted rows, and the lines reload.
    // Any house notices collected on the worker show in one box, one notice per line.
    run.finished = [this, notices, mode](const BatchOutcome &outcome) {
        if (mode == ReceiptStateMode::Delete)
            list_.countRemovedRows(int(outcome.doneKeys.size()));
        lines_->reload();
        if (!notices->isEmpty())
            ShowInfoBox(notices->join(u'\n'));
    };
    RunBatchRows(list_.workers(), this, std::move(run));
}

// ---------------------------------------------------------------- single receipt

void TFrm_SS_SaleQuery1::onModifyReceipt()
{
    const QVariant key = list_.currentKey();
    if (!key.isValid())
        return;
    const qint64 saleId = key.toLongLong();
    // The receipt is read again by saleid on a worker, so printqty and billtype come from that
    // read, not from the page's row.
    list_.workers().run<MemTable>(
        gWaitTextLoading,
        [saleId] {
            MemTable sale;
            ReadSaleRow(sale, saleId);
            return sale;
        },
        [this, saleId](const MemTable &sale) { // the busy display has ended
            if (!sale.isActive() || sale.isEmpty())
                return;
            // A receipt whose printqty is above 0 asks for confirmation first. A printqty of 0
            // goes straight to the editor.
            if (sale.value(0, u"printqty").toInt() > 0
                && !AskYesNo(this, QStringLiteral("单据已被打印，是否确定再次修改？")))
                return;
            // An unset OpenEditor does nothing, and only a saved edit refreshes the current row.
            if (OpenEditor && OpenEditor(this, int(saleId), sale.value(0, u"billtype").toInt()))
                lines_->refreshCurrentRow();
        });
}

void TFrm_SS_SaleQuery1::onCopyReceipt()
{
    const QVariant key = list_.currentKey();
    if (!key.isValid())
        return;
    // Both copy globals get the focused saleid before the prefilled receipt window opens.
    gCopySaleIdMaster = key.toInt();
    gCopySaleIdDetail = key.toInt();
    if (OpenPrefilledReceipt)
        OpenPrefilledReceipt();
}

void TFrm_SS_SaleQuery1::onShowOperationLog()
{
    lines_->showOperationLog();
}

void TFrm_SS_SaleQuery1::onSendSms()
{
    // The refusal names the SMS module path with the action 新增, not this window's path.
    if (!HasRight(QStringLiteral("0101603"))) {
        ShowInfoBox(ListRights{{}, {}, {}, {}, QStringLiteral("员工目录->员工资料->发送短信")}.refusal(QStringLiteral("新增")));
        return;
    }
    if (!FDM_Master1.isActive() || FDM_Master1.isEmpty())
        return;
    // The SMS window is looked up at run time. When none is registered, the clerk sees
    // kNotInstalled.
    const ReminderSmsWindow window = RegisteredReminderSmsWindow();
    if (!window) {
        ShowInfoBox(kNotInstalled);
        return;
    }
    window(this, ui->cxGrid1, &FDM_Master1, 3);
}

void TFrm_SS_SaleQuery1::onPrintMenu()
{
    if (!allowed(QStringLiteral("0101207"), QStringLiteral("打印")))
        return;
    // The styles load on a worker, and the menu is built only in the UI callback.
    list_.workers().run<MemTable>(
        gWaitTextLoading,
        [] {
            MemTable styles;
            LoadPrintStyleChoices(styles);
            return styles;
        },
        [this](const MemTable &styles) { ShowPrintMenu(styles); });
}

void TFrm_SS_SaleQuery1::ShowPrintMenu(const MemTable &styles)
{
    // Each press schedules the previous menu for deletion and builds a fresh one from the styles
    // just read.
    if (PM_Print)
        PM_Print->deleteLater();
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    // An inactive styles table gives an empty menu. Each action carries its printcfgid as data and
    // in its name; for example, id 7 gives DefaultName_7.
    for (int i = 0; styles.isActive() && i < styles.rowCount(); ++i) {
        const int id = styles.value(i, u"printcfgid").toInt();
        QAction *a = PM_Print->addAction(styles.value(i, u"stylename").toString());
        a->setObjectName(QStringLiteral("DefaultName_%1").arg(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { PrintSelected(id); });
    }
    PopupMenuBelow(ui->SpeedButton19, PM_Print);
}

QList<ListController::RowTarget> TFrm_SS_SaleQuery1::selectedReceipts() const
{
    return ListController::batchTargetsOf(ui->cxGrid1, FDM_Master1, QStringLiteral("saleid"));
}

void TFrm_SS_SaleQuery1::PrintSelected(int styleId)
{
    PrintStyleId = styleId;
    const QList<ListController::RowTarget> targets = selectedReceipts(); // the last ticked first
    if (targets.isEmpty())
        return;
    // PrintStyleId is stored first, so both paths print with the chosen style. printfixed picks
    // one combined report over one request per receipt.
    if (CurrentSettings().printFixed) {
        startPrintCombined(targets);
        return;
    }
    QList<ReceiptPrintRequest> requests;
    for (const ListController::RowTarget &t : targets) {
        ReceiptPrintRequest r;
        r.saleId = t.key.toLongLong();
        r.printCfgId = PrintStyleId;
        requests.append(r);
    }
    StartPrintReceipts(list_.workers(), requests, &FDM_Master1, this);
}

// One prepared report of every ticked receipt, made on a worker; printed
// (without the preview flag) and counted there, raised in the list; with
// the flag previewed on the UI thread, counted and raised when the
// preview's 打印 hands it over.
void TFrm_SS_SaleQuery1::startPrintCombined(const QList<ListController::RowTarget> &targets)
{
    // targets come last ticked first, so walking them backwards gives tick order. For ticks on A,
    // B, C the targets are C, B, A and the selection is A, B, C.
    QList<qint64> selection; // in the order of the ticks
    for (auto it = targets.crbegin(); it != targets.crend(); ++it)
        selection.append(it->key.toLongLong());
    ReceiptPrintRequest request;
    request.printCfgId = PrintStyleId;
    // The session goes into the request here on the UI thread, before the worker takes its copy.
    request = WithSession(request);
    // A shared slot that the worker fills and the UI callback reads. It stays empty when
    // PrintReceipts does not return.
    auto printed = std::make_shared<std::optional<ReceiptPrintJob>>();
    list_.workers().start(
        kPrintLoadingText,
        [selection, request, printed, window = QPointer<QWidget>(this)](const WorkerLink &link) {
            // Any question the printing asks goes through the worker link to this window.
            printed->emplace(PrintReceipts(selection, request, AskThroughLink(link, window)));
        },
        [this, printed] {
            if (!*printed)
                return; // the failure escaping the work is shown by the workers
            const ReceiptPrintJob &job = **printed;
            if (!job.ok) {
                ShowInfoBox(job.error);
                return;
            }
            QList<qint64> counted;
            for (const CountedReceipt &r : job.receipts)
                counted.append(r.saleId);
            // The list's counts are raised only when the job reports that it counted the receipts.
            if (job.counted)
                RaisePrintCounts(FDM_Master1, counted);
            OutputPreparedReport(job, this, &FDM_Master1); // the preview counts when it prints
        });
}

void TFrm_SS_SaleQuery1::onExportPrintImages()
{
    if (!allowed(QStringLiteral("0101207"), QStringLiteral("打印")))
        return;
    // Nothing happens without rows, without a target or without Clt_DM1. selectedReceipts falls
    // back to the focused row when none is ticked.
    if (!FDM_Master1.isActive() || FDM_Master1.isEmpty() || selectedReceipts().isEmpty() || !Clt_DM1)
        return;
    {
        // The dialog sets gExportImageConfirmed and is destroyed before the flag is read.
        TFrm_Clt_FrxExport1 dialog(this);
        dialog.exec();
    }
    if (!gExportImageConfirmed)
        return;
    // ExportPrintImages takes its inputs from Clt_DM1, so the grid, view, table, key field and
    // page must all be set before it is called.
    Clt_DM1->ExportGrid = ui->cxGrid1;
    Clt_DM1->ExportView = ui->cxGrid1;
    Clt_DM1->ExportTable = &FDM_Master1;
    Clt_DM1->ExportKeyField = QStringLiteral("saleid");
    Clt_DM1->ExportPageNo = list_.pageState().page;
    ExportPrintImages();
}
