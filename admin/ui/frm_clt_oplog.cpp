/*
 * Shows, in a modal dialog, the operation-log rows from xt_log that belong to one record, oldest
 * first, with an export button. The list controller does the querying and filling; the constructor
 * only describes the grid, the select and a filter. The filter reads BillId and LogFlag when the
 * query runs, so RunBillOpLog sets both after construction and before exec.
 */
#include "admin/ui/frm_clt_oplog.h"

#include "ui_TFrm_Clt_OpLog.h"

#include "admin/ui/frm_clt_syslog.h"
#include "shell/main/windowsizing.h"

#include <QStyle>

TFrm_Clt_OpLog::TFrm_Clt_OpLog(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TFrm_Clt_OpLog>())
{
    ui->setupUi(this);
    ui->SpBtAdd->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->SpBtClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    setMinimumSize(835, 500);
    SizeFormToMainWindow(this);

    ListSetup s;
    ListControls controls;
    controls.grid = ui->cxGrid1;
    controls.close = ui->SpBtClose;
    s.controls = controls;
    s.columns = OperationLogColumns();
    // Sorted by logid ascending, so rows appear in the order they were written, and with paged
    // false every matching row is loaded at once.
    s.select = {QStringLiteral("xt_log"), QStringLiteral("logid"), {}, QStringLiteral("*"),
                QStringLiteral("logid asc")};
    s.paged = false;
    s.standardMenu = false;
    // Both values are bound as parameters, so a record with BillId 12 and LogFlag 3 lists only
    // rows where billid=12 and logflag=3.
    s.filter = [this] { return SqlCondition(QStringLiteral("billid=? and logflag=?"), {BillId, LogFlag}); };
    list_.setUp(s);
    connect(ui->SpBtAdd, &QToolButton::clicked, &list_, &ListController::exportGrid);
}

TFrm_Clt_OpLog::~TFrm_Clt_OpLog() = default;

void RunBillOpLog(int billId, int logFlag)
{
    TFrm_Clt_OpLog w;
    w.BillId = billId;
    w.LogFlag = logFlag;
    w.exec();
}
