/*
 * Provides the shared operation-log columns and the 系统日志 list window over xt_log. The list
 * controller runs the paged query and the ticked-row delete. The period tree adds a date range on
 * a.opdate, and a keyword search covers four columns.
 */
#include "admin/ui/frm_clt_syslog.h"

#include "ui_TFrm_Clt_SysLog.h"

#include "core/db/periodrange.h"
#include "shell/main/windowsizing.h"
#include "shell/tree/periodtree.h"

#include <QStyle>

QVector<GridColumn> OperationLogColumns()
{
    // The frm_clt_oplog.cpp dialog uses these same columns, so both log lists always show the same
    // fields.
    return {MakeGridColumn(QStringLiteral("op_name"), QStringLiteral("操作员"), 90),
            MakeGridColumn(QStringLiteral("opdate"), QStringLiteral("操作时间"), 150),
            MakeGridColumn(QStringLiteral("billcode"), QStringLiteral("单据编号"), 150),
            MakeGridColumn(QStringLiteral("opcontent"), QStringLiteral("事件"), 400)};
}

TFrm_Clt_SysLog::TFrm_Clt_SysLog(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TFrm_Clt_SysLog>())
{
    ui->setupUi(this);
    ui->SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->SpBtDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->SpBtClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ui->Splitter1->setStretchFactor(1, 1);
    setMinimumSize(835, 500);
    resize(gMainClientWidth, gMainClientHeight);

    ListSetup s;
    ListControls controls = ListControls::standard(this);
    controls.remove = ui->SpBtDel;
    s.controls = controls;
    s.columns = OperationLogColumns();
    // The table is aliased as a, so the key, the order and the search fields are qualified;
    // sorting by logid descending puts the newest rows first.
    s.select = {QStringLiteral("xt_log a"), QStringLiteral("a.logid"), {}, QStringLiteral("a.*"),
                QStringLiteral("a.logid desc")};
    s.searchModes = {{QStringLiteral("关键词"), {"a.billcode", "a.opdate", "a.opcontent", "a.op_name"}}};
    // Deletes go to the bare table name, because the alias belongs only to the select.
    s.deleteTable = QStringLiteral("xt_log");
    FollowPeriodTree(ui->TreeView1, list_, s,
                     [](const QString &period) { return QuickFilterRange(period, QStringLiteral("a.opdate")); });
    list_.setUp(s);
}

TFrm_Clt_SysLog::~TFrm_Clt_SysLog() = default;
