/*
 * Edits the company-information row of xt_userinfo through EditorDialog: the constructor binds the
 * controls to its columns and names the buttons, and the overridden hooks check the company name,
 * choose the key and pass the values to SaveCompanyInfo. RunCompanyInfoDialog runs the dialog
 * modally on the stack and reports SavedFlag.
 */
#include "admin/ui/frm_clt_userinfo.h"

#include "admin/companyinfo.h"
#include "ui_TFrm_Clt_UserInfo.h"

#include "admin/ui/urlhighlighter.h"
#include "core/globals.h"
#include "core/util/infobox.h"
#include "shell/dialogs/dialogstyle.h"

#include <QLayout>

// While gUserInfoOwnerless is set the dialog gets no parent; done clears the flag, so later
// dialogs get their owner again.
TFrm_Clt_UserInfo::TFrm_Clt_UserInfo(QWidget *owner)
    : EditorDialog(gUserInfoOwnerless ? nullptr : owner), ui(std::make_unique<Ui::TFrm_Clt_UserInfo>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setFixedSize(654, 421);
    StyleTypedText(ui->Edit3, QStringLiteral("color:#d42a2a; font-weight:bold;"));
    ui->Label3->setStyleSheet(QStringLiteral("color:#d42a2a; font-weight:bold;"));
    ui->Edit3->setPlaceholderText(kCompanyNamePrompt);
    // The memo's document is its parent and owns it; it only colours addresses on screen and
    // leaves the saved text unchanged.
    new UrlHighlighter(ui->Memo1->document());

    bindText(ui->Edit3, QStringLiteral("username"));
    bindText(ui->Edit1, QStringLiteral("linkman"));
    bindText(ui->Edit2, QStringLiteral("phone"));
    bindText(ui->Edit4, QStringLiteral("fax"));
    bindText(ui->Edit5, QStringLiteral("zip"));
    bindText(ui->Edit6, QStringLiteral("adr"));
    bindText(ui->Memo1, QStringLiteral("remark"));
    EditorSetup s;
    s.table = QStringLiteral("xt_userinfo");
    s.key = QStringLiteral("userinfoid");
    s.saveClose = ui->BitBtn2; // 保存(&S)
    s.cancel = ui->BitBtn1;    // 退出(&C) / 下次再说(&C)
    s.privateBusyWindow = true; // at the first start there is no main window yet
    setUpEditor(s);
}

TFrm_Clt_UserInfo::~TFrm_Clt_UserInfo() = default;

void TFrm_Clt_UserInfo::MakeFirstStartRequest()
{
    OpenedFromMainWindow = 0;
    setWindowTitle(QStringLiteral("请填写您的公司或个人信息"));
    ui->BitBtn1->setText(QStringLiteral("下次再说(&C)"));
    // Changing window flags hides a visible window, so this must run before exec, as
    // RunCompanyInfoDialog calls it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TFrm_Clt_UserInfo::done(int result)
{
    gUserInfoOwnerless = false;
    EditorDialog::done(result);
}

SqlCondition TFrm_Clt_UserInfo::recordCondition(const QVariant &) const
{
    return SqlCondition();
}

void TFrm_Clt_UserInfo::afterShowRecord(bool fill)
{
    EditFlag = fill ? 1 : 0; // an empty table gets its first row
    ui->Edit3->setText(CompanyNameToEdit(ui->Edit3->text()));
}

bool TFrm_Clt_UserInfo::checkBeforeSave(SaveMode)
{
    const QString refusal = CheckCompanyName(ui->Edit3->text());
    // An empty refusal lets the save go on; otherwise Edit3 and the reason go to refuse, and its
    // result is returned.
    return refusal.isEmpty() || refuse(ui->Edit3, refusal);
}

void TFrm_Clt_UserInfo::completeValues(EditorValues &values, SaveMode)
{
    // When a row was shown, its userinfoid becomes the key; with no row shown the key is 0, and
    // saveRecord passes either one as info.id.
    values.key = EditFlag == 1 ? FDM_Edit1.fieldValue(u"userinfoid") : QVariant(0);
}

QString TFrm_Clt_UserInfo::saveRecord(const EditorValues &values, SaveMode, MemTable &)
{
    CompanyInfo info;
    info.id = values.key.toInt();
    info.username = values.value(QStringLiteral("username")).toString();
    info.linkman = values.value(QStringLiteral("linkman")).toString();
    info.phone = values.value(QStringLiteral("phone")).toString();
    info.fax = values.value(QStringLiteral("fax")).toString();
    info.zip = values.value(QStringLiteral("zip")).toString();
    info.adr = values.value(QStringLiteral("adr")).toString();
    info.remark = values.value(QStringLiteral("remark")).toString();
    return SaveCompanyInfo(info);
}

void TFrm_Clt_UserInfo::afterSave(SaveMode mode)
{
    if (OpenedFromMainWindow == 1)
        ShowInfoBox(QStringLiteral("保存成功！"));
    SavedFlag = 1;
    EditorDialog::afterSave(mode);
}

void TFrm_Clt_UserInfo::onSave()
{
    SaveCloseClick();
}

void TFrm_Clt_UserInfo::onClose()
{
    reject();
}

bool RunCompanyInfoDialog(QWidget *owner, bool firstStart)
{
    TFrm_Clt_UserInfo dialog(owner);
    if (firstStart)
        dialog.MakeFirstStartRequest();
    else
        dialog.OpenedFromMainWindow = 1;
    dialog.exec();
    // SavedFlag is set only in afterSave, so cancelling or closing without a save returns false.
    return dialog.SavedFlag == 1;
}
