/*
 * Builds one SMS for each source row handed over by the opener and lets the operator edit or
 * delete them in a grid before queuing them all. On the first show, the messages are built on a
 * worker from SourceKind and SourceRows, then copied into FDM_Master1, the table behind the grid.
 * Queuing reads the table back through ListedMessages and checks every row; only if all pass is
 * each row turned into a NewSms with one shared creation time and a normalized number, and queued
 * on a worker. SelectedSmsSourceRows takes the opener's selection before this window exists.
 */
#include "sms/ui/frm_sm_send2.h"

#include "core/auth/operator.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "core/util/personalnumbers.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/showbillinfo.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridhelpers.h"
#include "shell/main/windowsizing.h"
#include "ui_TFrm_SM_Send2.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

QList<MemField> ListFields()
{
    // FDM_Master1 and the scratch table of ShowMessages both open this list, so swapContents swaps
    // tables of the same fields. smstmpid, referbillcode and referbillid have no column but carry
    // each message's position and bill reference.
    return {{QStringLiteral("smstmpid"), FieldKind::Integer},  {QStringLiteral("sendqty"), FieldKind::Integer},
            {QStringLiteral("senddate"), FieldKind::Text},     {QStringLiteral("houseno"), FieldKind::Text},
            {QStringLiteral("housename"), FieldKind::Text},    {QStringLiteral("linkman"), FieldKind::Text},
            {QStringLiteral("phone"), FieldKind::Text},        {QStringLiteral("sendcontent"), FieldKind::Text},
            {QStringLiteral("referbillcode"), FieldKind::Text}, {QStringLiteral("referbillid"), FieldKind::Integer}};
}

QVector<GridColumn> ListColumns()
{
    // Columns made through this lambda take a text editor; senddate is made with the defaults
    // instead.
    auto editable = [](const char *field, const char16_t *caption, int width) {
        return MakeGridColumn(QString::fromLatin1(field), QString::fromUtf16(caption), width, EditorKind::Text, {},
                              false);
    };
    return {editable("sendqty", u"已发送次数", 100),
            MakeGridColumn(QStringLiteral("senddate"), QStringLiteral("最近发送时间"), 100),
            editable("houseno", u"门牌号", 130),
            editable("housename", u"业主姓名", 130),
            editable("linkman", u"联系人", 100),
            editable("phone", u"联系电话", 120),
            editable("sendcontent", u"短信内容", 300)};
}

} // namespace

QList<SmsSourceRow> SelectedSmsSourceRows(const DataGrid *grid, const MemTable &table, int kind)
{
    QList<SmsSourceRow> rows;
    QString keyField, phoneField;
    // A null grid, a table that is not open, or a kind for which SmsSourceColumns names no key and
    // phone columns gives an empty list.
    if (!grid || !table.isActive() || !SmsSourceColumns(kind, &keyField, &phoneField))
        return rows;
    for (const int row : grid->selectedSourceRows())
        rows << SmsSourceRow{table.value(row, keyField).toLongLong(), table.value(row, phoneField).toString()};
    return rows;
}

TFrm_SM_Send2::TFrm_SM_Send2(QWidget *parent) : WorkerDialog(parent, true), ui(std::make_unique<Ui::TFrm_SM_Send2>())
{
    ui->setupUi(this);
    DataGrid *g = ui->cxGrid1;
    ApplyGridStyles(g);
    // With check boxes, the ticked rows are what selectedSourceRows returns, which onRemoveRows
    // then deletes.
    g->setCheckBoxSelection(true);
    g->setIndicatorWidth(35);
    g->setEditable(true);
    g->setFooterVisible(false);
    g->setAutoColumnWidth(true);
    g->setColumns(ListColumns());
    // The table is opened with its fields before the grid is bound to it.
    FDM_Master1.open(ListFields());
    g->setMemTable(&FDM_Master1);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is parented to the dialog, so it lives as long as the grid whose lambda captures
    // it.
    auto *menu = new QMenu(this);
    N8_ = menu->addAction(QStringLiteral("删除"));
    connect(N8_, &QAction::triggered, this, &TFrm_SM_Send2::onRemoveRows);
    connect(g, &QWidget::customContextMenuRequested, this,
            [menu, g](const QPoint &at) { menu->popup(g->viewport()->mapToGlobal(at)); });
    connect(ui->SpeedButton3, &QAbstractButton::clicked, this, &TFrm_SM_Send2::onQueueAll);
    connect(ui->SpeedButton2, &QAbstractButton::clicked, this, &TFrm_SM_Send2::onExportRows);
    connect(ui->SpBtClose, &QAbstractButton::clicked, this, &QDialog::reject);
}

TFrm_SM_Send2::~TFrm_SM_Send2() = default;

DataGrid *TFrm_SM_Send2::grid() const
{
    return ui->cxGrid1;
}

void TFrm_SM_Send2::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // Sizing happens only on the first show, so a later re-show keeps the size the operator set.
    SizeFormToMainWindow(this);
    EnforceMinFormSize(this);
    // Copies for the worker, so it reads no member while the window runs.
    const int kind = SourceKind;
    const QList<SmsSourceRow> rows = SourceRows;
    workers().load<QList<BatchSms>>(
        gWaitTextLoading, [kind, rows](QList<BatchSms> &out) { out = BuildBatchSms(kind, rows); },
        [this](QList<BatchSms> &messages) { ShowMessages(messages); },
        [this] {
            // Focus goes to the first row only when at least one message was built.
            if (FDM_Master1.rowCount() > 0)
                FocusFirstGridRow(ui->cxGrid1);
        });
}

void TFrm_SM_Send2::ShowMessages(const QList<BatchSms> &messages)
{
    // The grid's sort is cleared so the new rows are not shown under an old sort.
    ClearGridSorting(ui->cxGrid1);
    // The rows are filled in a separate table and swapped in whole, replacing any earlier list.
    MemTable list;
    list.open(ListFields());
    for (const BatchSms &m : messages) {
        list.append();
        list.setFieldValue(u"smstmpid", m.position);
        list.setFieldValue(u"sendqty", m.sendQty);
        list.setFieldValue(u"senddate", m.sendDate);
        list.setFieldValue(u"houseno", m.houseNo);
        list.setFieldValue(u"housename", m.houseName);
        list.setFieldValue(u"linkman", m.linkman);
        list.setFieldValue(u"phone", m.phone);
        list.setFieldValue(u"sendcontent", m.content);
        list.setFieldValue(u"referbillcode", m.billCode);
        list.setFieldValue(u"referbillid", m.referId);
        list.post();
    }
    FDM_Master1.swapContents(list);
}

QList<BatchSms> TFrm_SM_Send2::ListedMessages() const
{
    QList<BatchSms> out;
    const MemTable &t = FDM_Master1;
    for (int r = 0; r < t.rowCount(); ++r) {
        BatchSms m;
        // smstmpid is an Integer field read as a 64-bit value, then narrowed to the int position.
        m.position = int(t.value(r, u"smstmpid").toLongLong());
        m.sendQty = t.value(r, u"sendqty").toLongLong();
        m.sendDate = t.value(r, u"senddate").toString();
        m.houseNo = t.value(r, u"houseno").toString();
        m.houseName = t.value(r, u"housename").toString();
        m.linkman = t.value(r, u"linkman").toString();
        m.phone = t.value(r, u"phone").toString();
        m.content = t.value(r, u"sendcontent").toString();
        m.billCode = t.value(r, u"referbillcode").toString();
        m.referId = t.value(r, u"referbillid").toLongLong();
        out << m;
    }
    return out;
}

void TFrm_SM_Send2::onQueueAll()
{
    if (isBusy())
        return;
    // A cell still being edited is committed first, so its text is what gets queued.
    ui->cxGrid1->commitOpenEditor();
    if (FDM_Master1.rowCount() == 0) {
        ShowInfoBox(QStringLiteral("当前无短信！"));
        return;
    }
    if (!AskYesNo(this, QStringLiteral("是否确定全部加入短信发送队列？")))
        return;
    const QList<BatchSms> listed = ListedMessages();
    // A non-empty text lists the failing records, and nothing is queued.
    const QString failures = CheckBatchSms(listed);
    if (!failures.isEmpty()) {
        ShowFailedRecords(this, failures);
        return;
    }
    // Every message of the batch gets the same creation time.
    const QString createDate = NowText();
    QList<NewSms> messages;
    messages.reserve(listed.size());
    for (const BatchSms &m : listed)
        messages << NewSms{createDate, m.content, NormalizeMobileNumber(m.phone), m.linkman, m.billCode, SourceKind,
                           m.referId};
    // The operator is read here on the UI thread and handed to the worker as a copy.
    const OperatorSnapshot op = CurrentOperator();
    workers().run<QString>(
        gWaitTextSaving, [messages, op] { return QueueSmsMessages(messages, op, QStringLiteral("S_10003")); },
        [](const QString &result) { ShowInfoBox(result.isEmpty() ? kSmsQueuedText : result); });
}

void TFrm_SM_Send2::onExportRows()
{
    ExportGridToFile(this, ui->cxGrid1, workers());
}

void TFrm_SM_Send2::onRemoveRows()
{
    if (FDM_Master1.rowCount() == 0 || !AskYesNo(this, QStringLiteral("是否确定删除？")))
        return;
    std::vector<int> selected = ui->cxGrid1->selectedSourceRows();
    // Rows are deleted from the highest index down, so the lower indexes stay valid. For rows 2
    // and 5, deleting 2 first would shift 5 to 4.
    std::sort(selected.begin(), selected.end());
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        ui->cxGrid1->setTicked(*it, false);
        // setRecNo makes the row current, and deleteRow removes the current row.
        FDM_Master1.setRecNo(*it);
        FDM_Master1.deleteRow();
    }
}
