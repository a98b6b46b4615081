/*
 * Shows the backup log in a paged grid filtered by a period tree. A chosen row can be deleted
 * after a question that warns that its backup file is deleted too. The list setup names the grid,
 * the pager and the buttons, four columns of xt_baklog and a delete routine. FollowPeriodTree
 * turns the tree's chosen period into the list's condition.
 */
#include "admin/ui/frm_clt_baklog.h"

#include "ui_TFrm_Clt_BakLog.h"

#include "admin/backuplog.h"
#include "shell/main/windowsizing.h"
#include "shell/tree/periodtree.h"

#include <QStyle>

namespace {

const QString kDeleteQuestion = QStringLiteral("是否确定删除？备份文件将同时被删除，请慎重！");

} // namespace

TFrm_Clt_BakLog::TFrm_Clt_BakLog(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TFrm_Clt_BakLog>())
{
    ui->setupUi(this);
    ui->SpBtDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->SpBtClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The grid pane takes the extra width, and the tree starts at 160 pixels.
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter1->setSizes({160, 800});
    setMinimumSize(835, 500);
    SizeFormToMainWindow(this);

    ListSetup s;
    ListControls controls;
    controls.grid = ui->cxGrid1;
    controls.pager = ui->PagerBar1;
    controls.remove = ui->SpBtDel;
    controls.close = ui->SpBtClose;
    s.controls = controls;
    s.columns = {MakeGridColumn(QStringLiteral("bakdate"), QStringLiteral("备份时间"), 125),
                 // the kind, and for a backup not sent why ("手动备份（邮件未发送：…）")
                 MakeGridColumn(QStringLiteral("accountname"), QStringLiteral("类型"), 200),
                 MakeGridColumn(QStringLiteral("operator"), QStringLiteral("操作员"), 100),
                 MakeGridColumn(QStringLiteral("bakfile"), QStringLiteral("备份文件"), 400)};
    // Rows come from xt_baklog, keyed by baklogid, with the newest id first.
    s.select = {QStringLiteral("xt_baklog"), QStringLiteral("baklogid"), {}, QStringLiteral("*"),
                QStringLiteral("baklogid desc")};
    s.deleteRecord = [](const QVariant &key) { return DeleteBackupLogRow(key); };
    s.deleteQuestion = kDeleteQuestion;
    // The tree's period becomes an SQL condition through BackupLogCondition.
    FollowPeriodTree(ui->TreeView1, list_, s,
                     [](const QString &period) { return SqlCondition(BackupLogCondition(period)); });
    list_.setUp(s);
}

TFrm_Clt_BakLog::~TFrm_Clt_BakLog() = default;

void RunBackupLogDialog(QWidget *owner)
{
    TFrm_Clt_BakLog w(owner);
    w.exec();
}
