#include "charging/ui/frm_clt_treeedit1.h"

#include "ui_TFrm_Clt_TreeEdit1.h"

#include "charging/categories.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"

#include <QShowEvent>

namespace {

const QString kNameRequired = QStringLiteral("名称不能为空！");
const QString kCloseQuestion = QStringLiteral("当前数据已更改，是否保存？");

} // namespace

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_TreeEdit1>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    MoveFocusOnEnter(ui->Edit1, ui->Edit2);
    MoveFocusOnEnter(ui->Edit2, {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3});
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn3Click);
}

TFrm_Clt_TreeEdit1::~TFrm_Clt_TreeEdit1() = default;

void TFrm_Clt_TreeEdit1::setNode(const QString &name, const QString &code)
{
    ui->Edit1->setText(name);
    ui->Edit2->setText(code);
}

void TFrm_Clt_TreeEdit1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    ui->BitBtn1->setEnabled(MayChangeCategories(TableName, CategoryAction::Add));
    ui->BitBtn2->setEnabled(MayChangeCategories(TableName, CategoryAction::Edit));
    if (Mode == 2) {
        LoadedName = ui->Edit1->text();
        LoadedCode = ui->Edit2->text();
    } else {
        LoadedName.clear();
        LoadedCode.clear();
    }
    Saved = false;
    FocusAtEnd(ui->Edit1);
}

bool TFrm_Clt_TreeEdit1::SaveNode()
{
    const QString name = ui->Edit1->text();
    const QString code = ui->Edit2->text();
    if (name.isEmpty()) {
        ShowInfoBox(kNameRequired);
        FocusAtEnd(ui->Edit1);
        return false;
    }
    if (Mode != 2) {
        const QString result = InsertCategoryNode({TableName, KeyField, name, ParentId, code});
        if (!result.isEmpty()) {
            ShowInfoBox(result);
            return false;
        }
        // ready for the next node under the same parent; the code box keeps its text
        ui->Edit1->clear();
        LoadedName.clear();
        LoadedCode = code;
        FocusAtEnd(ui->Edit1);
        Saved = true;
        return true;
    }
    const CategoryNodeChange change{TableName, KeyField, NodeId, name, code, LoadedName, LoadedCode};
    if (IsUnchanged(change))
        return true;
    const QString result = UpdateCategoryNode(change);
    if (!result.isEmpty()) {
        ShowInfoBox(result);
        return false;
    }
    LoadedName = name;
    LoadedCode = code;
    Saved = true;
    return true;
}

bool TFrm_Clt_TreeEdit1::ConfirmClose()
{
    const bool changed = (ui->Edit1->text() != LoadedName || ui->Edit2->text() != LoadedCode) && !Cancelled;
    const QPushButton *deciding = Mode == 0 ? ui->BitBtn1 : ui->BitBtn2;
    if (!changed || !deciding->isEnabled())
        return true;
    switch (AskYesNoCancel(this, kCloseQuestion)) {
    case QuestionAnswer::Yes:
        return SaveNode();
    case QuestionAnswer::No:
        return true;
    case QuestionAnswer::Cancel:
        break;
    }
    return false;
}

void TFrm_Clt_TreeEdit1::BitBtn1Click()
{
    SaveNode();
}

void TFrm_Clt_TreeEdit1::BitBtn2Click()
{
    if (SaveNode())
        close();
}

void TFrm_Clt_TreeEdit1::BitBtn3Click()
{
    Cancelled = true;
    close();
}

// Every way of closing (Esc, the close box, close()) comes here.
void TFrm_Clt_TreeEdit1::reject()
{
    if (ConfirmClose())
        QDialog::reject();
}
