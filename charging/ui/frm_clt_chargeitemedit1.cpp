/*
 * Sets up the charge-item editor on top of EditorDialog. The constructor binds each control to an
 * aa_chargeitem column and passes the table, view, numbering, label layout and rights to
 * setUpEditor. The overrides supply the save checks, the extra saved values and the per-record
 * display. afterShowRecord locks the kind and rates of a saved item. Two drop-down panels hang off
 * Panel1: a category tree, read once on the first show, and one single-list lookup shared by the
 * formula and step-plan boxes.
 */
#include "charging/ui/frm_clt_chargeitemedit1.h"

#include "ui_TFrm_Clt_ChargeitemEdit1.h"

#include "charging/chargeitemnames.h"
#include "core/auth/operator.h"
#include "core/db/joinviews.h"
#include "core/db/records.h"
#include "shell/dialogs/namecodefill.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "shell/dialogs/dialogstyle.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/tree/categorypopup.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

const QString kChargeItemLayout = QStringLiteral("收费项目主项");

// Each item's data is its position, so the names' order must match the stored flag values that the
// bindIndex calls write.
void FillNames(QComboBox *box, const QStringList &names)
{
    box->clear();
    for (int i = 0; i < names.size(); ++i)
        box->addItem(names.at(i), i);
}

// Grey for a locked field and its label, the window text otherwise.
void Grey(QWidget *w, bool grey)
{
    w->setStyleSheet(grey ? QStringLiteral("color: #8a8a8a;") : QString());
}

} // namespace

TFrm_Clt_ChargeitemEdit1::TFrm_Clt_ChargeitemEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_ChargeitemEdit1>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    setFixedSize(844, 521);
    FillNames(ui->Box_ChargeFlag, gChargeFlagNames);
    FillNames(ui->Box_ChargeCycle, gCycleFlagNames);
    FillNames(ui->Box_Chargegt, gGtFlagNames);

    // the two drop-down panels: the category tree, and the single-list
    // lookup that the formula and the step-plan boxes share
    PL_TreeView = new CategoryPopupPanel(ui->Panel1);
    PL_TreeView->attach(ui->Box_Goodstype);
    connect(PL_TreeView, &CategoryPopupPanel::picked, this, &TFrm_Clt_ChargeitemEdit1::moveAfterCategory);
    PL_OneQuery = new QFrame(ui->Panel1);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    auto *oneLayout = new QVBoxLayout(PL_OneQuery);
    oneLayout->setContentsMargins(0, 0, 0, 0);
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery(PL_OneQuery);
    Frm_AA_OneQuery1->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    oneLayout->addWidget(Frm_AA_OneQuery1);
    PL_OneQuery->resize(400, 300);
    PL_OneQuery->hide();
    // One panel and one lookup serve both boxes. Each box's initPopup re-initialises the lookup
    // with its own table, key and target box, so a pick goes to whichever box opened it last.
    ui->Box_Formula->setPopupControl(PL_OneQuery);
    ui->Box_Steptype->setPopupControl(PL_OneQuery);
    connect(ui->Box_Formula, &PopupEditBox::initPopup, this, [this] {
        Frm_AA_OneQuery1->InitLookup(LookupFrameBase::kControlMode, nullptr, nullptr, {}, PL_OneQuery, ui->Box_Formula,
                                     QStringLiteral("aa_calcformula"), QStringLiteral("calcformulaid"),
                                     QStringLiteral("*"), QStringLiteral("calcformulaid"), {});
    });
    connect(ui->Box_Steptype, &PopupEditBox::initPopup, this, [this] {
        Frm_AA_OneQuery1->InitLookup(LookupFrameBase::kControlMode, nullptr, nullptr, {}, PL_OneQuery, ui->Box_Steptype,
                                     QStringLiteral("aa_step"), QStringLiteral("stepid"), QStringLiteral("*"),
                                     QStringLiteral("stepid"), {});
    });

    // the binding order is the Enter order (Edit10 goes to the buttons)
    bindText(ui->Edit1, QStringLiteral("name"), {}, true);
    bindText(ui->Edit2, QStringLiteral("namecode"), {}, true);
    bindText(ui->Edit3, QStringLiteral("tablecode"));
    bindNumber(ui->Edit4, QStringLiteral("price"), 0);
    bindPick(ui->Box_Goodstype, QStringLiteral("chargeitemtypeid"), QStringLiteral("by_chargeitemtype"));
    bindIndex(ui->Box_ChargeFlag, QStringLiteral("chargeflag"), 0);
    bindIndex(ui->Box_ChargeCycle, QStringLiteral("cycleflag"), 1);
    bindPick(ui->Box_Formula, QStringLiteral("calcformulaid"), QStringLiteral("by_calcformula"));
    bindPick(ui->Box_Steptype, QStringLiteral("stepid"), QStringLiteral("by_step"));
    bindIndex(ui->Box_Chargegt, QStringLiteral("gtflag"), 0);
    bindNumber(ui->Edit6, QStringLiteral("gtrate"), 1);
    bindNumber(ui->Edit10, QStringLiteral("dfrate"), 1);
    bindText(ui->Memo1, QStringLiteral("remark"), true);
    bindFlag(ui->CheckBox1, QStringLiteral("useflag"));

    EditorSetup s;
    s.table = QStringLiteral("aa_chargeitem");
    s.key = QStringLiteral("chargeitemid");
    s.viewFrom = gChargeItemViewFrom;
    s.viewColumns = gChargeItemViewFields;
    s.codeColumn = QStringLiteral("tablecode");
    s.codeCaption = QStringLiteral("收费编号");
    s.numberingScheme = 5;
    s.labelGrid = kChargeItemLayout;
    s.labelPanels = {ui->GridPanel1, ui->GridPanel2};
    s.labelIndicator = ui->AID_Label;
    s.addRight = QStringLiteral("0100603");
    s.editRight = QStringLiteral("0100604");
    s.useStandardButtons(this);
    s.firstField = ui->Edit1;
    setUpEditor(s);

    // Enter where the next field depends on what is enabled (installed
    // after the base's, so these come first)
    MoveFocusOnEnter(ui->Edit4, ui->Box_Goodstype);
    // On a saved item lockSavedFields disables Box_ChargeFlag, which is why these rules take a
    // list of candidates rather than a single target.
    MoveFocusOnEnter(ui->Box_Goodstype, {ui->Box_ChargeFlag, ui->Box_ChargeCycle, ui->Box_Formula});
    MoveFocusOnEnter(ui->Box_ChargeFlag, {ui->Box_ChargeCycle, ui->Box_Formula});
    MoveFocusOnEnter(ui->Edit10, {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3});
    FillNameCodeOnExit(ui->Edit1, ui->Edit2);
    ui->AID_Tree->hide();
}

TFrm_Clt_ChargeitemEdit1::~TFrm_Clt_ChargeitemEdit1() = default;

int TFrm_Clt_ChargeitemEdit1::ItemId() const
{
    // Only a record opened for change, with an active table and a current row, has an id; adding
    // mode, an inactive table or no row gives 0.
    return EditFlag == 1 && FDM_Edit1.isActive() && FDM_Edit1.recNo() >= 0
               ? int(FDM_Edit1.fieldInt(u"chargeitemid"))
               : 0;
}

void TFrm_Clt_ChargeitemEdit1::showEvent(QShowEvent *event)
{
    EditorDialog::showEvent(event);
    // The category tree is read once, on the first show; later shows keep it.
    if (treeLoaded_)
        return;
    treeLoaded_ = true;
    LoadCategoryTree(workers(), PL_TreeView->tree(), QStringLiteral("aa_chargeitemtype"),
                     QStringLiteral("chargeitemtypeid"), true, ui->AID_Tree);
}

void TFrm_Clt_ChargeitemEdit1::moveAfterCategory()
{
    // This follows the same order as the Enter rule from the category box, so a pick in the tree
    // skips a locked kind box just as Enter does.
    for (QWidget *next : {static_cast<QWidget *>(ui->Box_ChargeFlag), static_cast<QWidget *>(ui->Box_ChargeCycle)}) {
        if (next->isEnabled()) {
            next->setFocus();
            return;
        }
    }
    ui->Box_Formula->setFocus();
}

void TFrm_Clt_ChargeitemEdit1::lockSavedFields(bool locked)
{
    ui->Box_ChargeFlag->setEnabled(!locked);
    // Only the kind box is disabled. The two rates stay focusable but read-only, so Enter can
    // still pass through them.
    ui->Edit6->setReadOnly(locked);
    ui->Edit10->setReadOnly(locked);
    for (QWidget *w : {static_cast<QWidget *>(ui->Label15), static_cast<QWidget *>(ui->Label12),
                       static_cast<QWidget *>(ui->Label18), static_cast<QWidget *>(ui->Edit6),
                       static_cast<QWidget *>(ui->Edit10)})
        Grey(w, locked);
}

void TFrm_Clt_ChargeitemEdit1::afterShowRecord(bool fill)
{
    // the kind and the rates of a saved item stay as they are
    lockSavedFields(fill);
    if (fill) {
        // The label shows the updateop name, then 最后更新于, then the updatetime text, as
        // completeValues stored them.
        ui->LB_UpdateLog->setText(FDM_Edit1.fieldText(u"updateop") + QStringLiteral("最后更新于")
                                  + FDM_Edit1.fieldText(u"updatetime"));
        ui->LB_UpdateLog->show();
        return;
    }
    ui->LB_UpdateLog->hide();
    // InitialName is cleared after one use, so only the first blank record gets the opener's name.
    ui->Edit1->setText(InitialName);
    InitialName.clear();
    // The id is put into the tag as given, but an id of 0 or less shows an empty category text.
    ui->Box_Goodstype->setTag(DefaultTypeId);
    ui->Box_Goodstype->setText(DefaultTypeId > 0 ? DefaultTypeName : QString());
}

void TFrm_Clt_ChargeitemEdit1::ClampNegativePrice()
{
    double price = 0;
    // For example, "-5" becomes "0" unless allowNegativeAmt is set, "abc" always becomes "0", and
    // "12.5" is left exactly as typed, including any surrounding blanks.
    if (!ReadNumberText(ui->Edit4->text().trimmed(), &price) || (price < 0 && !CurrentSettings().allowNegativeAmt))
        ui->Edit4->setText(QStringLiteral("0"));
}

bool TFrm_Clt_ChargeitemEdit1::checkBeforeSave(SaveMode mode)
{
    if (!requireFilled(ui->Edit1, ui->Label11))
        return false;
    // The code is required only in SaveMode::UpdateAndClose; other modes may save with it empty.
    if (mode == SaveMode::UpdateAndClose && !requireFilled(ui->Edit3, ui->Label1))
        return false;
    if (!requireFilled(ui->Box_Formula, ui->Label6))
        return false;
    // the rates lock once saved: a typo there would stay for good
    if (!requireNumber(ui->Edit6, ui->Label12) || !requireNumber(ui->Edit10, ui->Label18))
        return false;
    // The price is clamped only after every check passes, so a refused save leaves the typed price
    // alone.
    ClampNegativePrice();
    return true;
}

void TFrm_Clt_ChargeitemEdit1::completeValues(EditorValues &values, SaveMode mode)
{
    const QDateTime now = QDateTime::currentDateTime();
    // startdate is written in every mode except UpdateAndClose, so that mode keeps the stored
    // start date.
    if (mode != SaveMode::UpdateAndClose)
        values.set(QStringLiteral("startdate"), DateText(now.date()));
    values.set(QStringLiteral("updatetime"), DateTimeText(now));
    // updateop takes the operator name carried in the values, which is the name the update label
    // later shows.
    values.set(QStringLiteral("updateop"), values.op.name);
}

void RunChargeItemEditor(QWidget *owner, MemTable *list, DataGrid *grid, bool adding, int typeId,
                         const QString &typeName, const QString &initialName, bool hideSaveNew)
{
    TFrm_Clt_ChargeitemEdit1 editor(owner);
    editor.EditFlag = adding ? 0 : 1;
    editor.setTarget(list, grid);
    editor.DefaultTypeId = typeId;
    editor.DefaultTypeName = typeName;
    editor.InitialName = initialName;
    if (hideSaveNew)
        editor.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->hide();
    editor.exec();
}
