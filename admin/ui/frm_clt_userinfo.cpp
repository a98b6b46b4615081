#include "admin/ui/frm_clt_userinfo.h"

#include "ui_TFrm_Clt_UserInfo.h"

#include "admin/ui/urlhighlighter.h"
#include "core/globals.h"
#include "core/thread/syncprocedure.h"
#include "core/util/infobox.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"

#include <QLayout>

TFrm_Clt_UserInfo::TFrm_Clt_UserInfo(QWidget *owner)
    : WorkerDialog(gUserInfoOwnerless ? nullptr : owner, true), ui(std::make_unique<Ui::TFrm_Clt_UserInfo>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setFixedSize(654, 421);
    ui->Edit3->setStyleSheet(QStringLiteral("color:#d42a2a; font-weight:bold;"));
    ui->Label3->setStyleSheet(QStringLiteral("color:#d42a2a; font-weight:bold;"));
    new UrlHighlighter(ui->Memo1->document());
    const QList<QWidget *> chain{ui->Edit3, ui->Edit1, ui->Edit2, ui->Edit4, ui->Edit5, ui->Edit6, ui->Memo1};
    for (int i = 0; i + 1 < chain.size(); ++i)
        MoveFocusOnEnter(chain[i], chain[i + 1]);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_UserInfo::BitBtn2Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserInfo::BitBtn1Click);
}

TFrm_Clt_UserInfo::~TFrm_Clt_UserInfo() = default;

void TFrm_Clt_UserInfo::MakeFirstStartRequest()
{
    OpenedFromMainWindow = 0;
    setWindowTitle(QStringLiteral("请填写您的公司或个人信息"));
    ui->BitBtn1->setText(QStringLiteral("下次再说(&C)"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TFrm_Clt_UserInfo::showEvent(QShowEvent *event)
{
    WorkerDialog::showEvent(event);
    if (!loadStarted_) {
        loadStarted_ = true;
        StartLoadCompanyInfo();
    }
}

void TFrm_Clt_UserInfo::done(int result)
{
    gUserInfoOwnerless = false;
    WorkerDialog::done(result);
}

void TFrm_Clt_UserInfo::focusName()
{
    FocusAtEnd(ui->Edit3);
}

void TFrm_Clt_UserInfo::StartLoadCompanyInfo()
{
    workers().load<std::optional<CompanyInfo>>(
        gWaitTextLoading, [](std::optional<CompanyInfo> &info) { info = LoadCompanyInfo(); },
        [this](std::optional<CompanyInfo> &info) { ShowCompanyInfo(info); }, [this] { focusName(); });
}

void TFrm_Clt_UserInfo::ShowCompanyInfo(const std::optional<CompanyInfo> &info)
{
    loaded_ = info;
    if (!info)
        return;
    ui->Edit3->setText(info->username);
    ui->Edit1->setText(info->linkman);
    ui->Edit2->setText(info->phone);
    ui->Edit4->setText(info->fax);
    ui->Edit5->setText(info->zip);
    ui->Edit6->setText(info->adr);
    ui->Memo1->setPlainText(info->remark);
}

CompanyInfo TFrm_Clt_UserInfo::typedInfo() const
{
    CompanyInfo info;
    info.id = loaded_ ? loaded_->id : 0;
    info.username = ui->Edit3->text();
    info.linkman = ui->Edit1->text();
    info.phone = ui->Edit2->text();
    info.fax = ui->Edit4->text();
    info.zip = ui->Edit5->text();
    info.adr = ui->Edit6->text();
    info.remark = ui->Memo1->toPlainText();
    return info;
}

void TFrm_Clt_UserInfo::BitBtn2Click()
{
    if (!isBusy())
        CheckAndStartSave();
}

void TFrm_Clt_UserInfo::BitBtn1Click()
{
    reject();
}

void TFrm_Clt_UserInfo::CheckAndStartSave()
{
    const CompanyInfo info = typedInfo();
    const QString refusal = CheckCompanyName(info.username);
    if (!refusal.isEmpty()) {
        ShowInfoBox(refusal);
        focusName();
        return;
    }
    SetBusy(true, gWaitTextSaving);
    startWorker([this, info] {
        const QString result = SaveCompanyInfo(info);
        Synchronize([this, result] {
            SetBusy(false);
            if (!result.isEmpty())
                focusName();
        });
        if (!result.isEmpty()) {
            ShowInfoBox(result);
            return;
        }
        if (OpenedFromMainWindow == 1)
            ShowInfoBox(QStringLiteral("保存成功！"));
        Synchronize([this] {
            SavedFlag = 1;
            accept();
        });
    });
}

bool RunCompanyInfoDialog(QWidget *owner, bool firstStart)
{
    TFrm_Clt_UserInfo dialog(owner);
    if (firstStart)
        dialog.MakeFirstStartRequest();
    else
        dialog.OpenedFromMainWindow = 1;
    dialog.exec();
    return dialog.SavedFlag == 1;
}
