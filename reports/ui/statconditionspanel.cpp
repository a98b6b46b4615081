/*
 * Builds the statistics conditions panel from its form, wires the lookup drop-downs and reads the
 * controls back as StatPanelValues. The five staff boxes and the house box share one hidden panel,
 * PL_TwoQuery, and its frame twoQuery_. The three dictionary boxes share PL_OneQuery and
 * oneQuery_. Because the frames are shared, each box sets up the frame again in its own initPopup
 * handler with its table, key and filter, so the frame always serves the box being opened.
 * values() pairs each condition with its tick box and editor, and the two tick buttons set every
 * check box on the three condition pages.
 */
#include "reports/ui/statconditionspanel.h"

#include "shell/dialogs/controlhelpers.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "ui_StatConditionsPanel.h"

#include <QVBoxLayout>

// The frame is reparented into a panel owned by `owner`, so the owner deletes both. The panel
// starts hidden at the given width and a height of 300, and the boxes show it as their drop-down.
QWidget *LookupPanel(QWidget *owner, const QString &name, QWidget *frame, int width)
{
    auto *panel = new QWidget(owner);
    panel->setObjectName(name);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(panel);
    layout->addWidget(frame);
    panel->resize(width, 300);
    panel->hide();
    return panel;
}

StatConditionsPanel::StatConditionsPanel(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::StatConditionsPanel>())
{
    ui->setupUi(this);
    // the conditions scroll in a short window; the statistic and the
    // buttons stay in view
    ScrollTabPages(ui->PageControl1);
    ui->Box_BillState->setCurrentIndex(1); // 未作废
    setUpLookups();
    connect(ui->SpeedButton26, &QPushButton::clicked, this, &StatConditionsPanel::onTickAll);
    connect(ui->SpeedButton27, &QPushButton::clicked, this, &StatConditionsPanel::onClearTicks);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &StatConditionsPanel::statisticRequested);
}

StatConditionsPanel::~StatConditionsPanel() = default;

void StatConditionsPanel::setUpLookups()
{
    // Created without a parent; LookupPanel makes them children of their panels.
    twoQuery_ = new TFrm_AA_TwoQuery;
    oneQuery_ = new TFrm_AA_OneQuery;
    PL_TwoQuery = LookupPanel(this, QStringLiteral("PL_TwoQuery"), twoQuery_, 560);
    PL_OneQuery = LookupPanel(this, QStringLiteral("PL_OneQuery"), oneQuery_, 360);

    // All staff boxes look up aa_staff with the same key and columns and differ only in `scope`,
    // the filter passed last. For example, "zg_flag=1" limits Box_ZG to staff with that flag set.
    const auto staffBox = [this](PopupEditBox *box, const QString &scope) {
        box->setPopupControl(PL_TwoQuery);
        connect(box, &PopupEditBox::initPopup, this, [this, box, scope] {
            // Runs on every drop-down rather than once at set-up, because the next box to open may
            // need a different filter and target box.
            twoQuery_->InitLookup(0, nullptr, nullptr, {}, PL_TwoQuery, box, nullptr, nullptr, nullptr, nullptr,
                                  QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                                  QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                                  QStringLiteral("staffid"), scope);
        });
    };
    const auto dictionaryBox = [this](PopupEditBox *box, const QString &table, const QString &key) {
        box->setPopupControl(PL_OneQuery);
        connect(box, &PopupEditBox::initPopup, this, [this, box, table, key] {
            // Each dictionary box passes its table, its key field twice, and "*" for the columns.
            oneQuery_->InitLookup(0, nullptr, nullptr, {}, PL_OneQuery, box, table, key, QStringLiteral("*"), key, {});
        });
    };
    staffBox(ui->Box_KDR, QStringLiteral("loginflag=1"));
    staffBox(ui->Box_ZG, QStringLiteral("zg_flag=1"));
    staffBox(ui->Box_KJ, QStringLiteral("kj_flag=1"));
    staffBox(ui->Box_SKR, QStringLiteral("sk_flag=1"));
    staffBox(ui->Box_YWY, QStringLiteral("ywy_flag=1"));
    dictionaryBox(ui->Box_Department, QStringLiteral("aa_department"), QStringLiteral("departmentid"));
    dictionaryBox(ui->Box_SKFS, QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"));
    dictionaryBox(ui->Box_Section, QStringLiteral("aa_section"), QStringLiteral("sectionid"));
    // every house, stopped ones too; a pick fills the owner, contact and phone
    ui->Box_House->setPopupControl(PL_TwoQuery);
    // The house lookup, like the staff boxes, sets up the shared frame again on each drop-down,
    // and also passes three edits besides the box.
    connect(ui->Box_House, &PopupEditBox::initPopup, this, [this] {
        twoQuery_->InitLookup(0, nullptr, nullptr, {}, PL_TwoQuery, ui->Box_House, ui->Edit5, ui->Edit3,
                              ui->Edit_Company, nullptr, QStringLiteral("aa_house"), QStringLiteral("houseid"),
                              QStringLiteral("*"), QStringLiteral("houseid"), QStringLiteral("AllData"));
    });
}

void StatConditionsPanel::setStatisticItems(const QStringList &items)
{
    ui->RadioGroup1->setItems(items, 2);
}

int StatConditionsPanel::statistic() const
{
    return ui->RadioGroup1->itemIndex();
}

QString StatConditionsPanel::statisticText() const
{
    return ui->RadioGroup1->itemText();
}

void StatConditionsPanel::setDefaultDates(const QDate &today)
{
    // Builds the first day of today's month; a today on the 17th gives the 1st of the same month
    // and year.
    const QDate first(today.year(), today.month(), 1);
    // The bill-date and void-date ranges both start from the same defaults.
    ui->DateTimePicker1->setDate(first);
    ui->DateTimePicker3->setDate(first);
    ui->DateTimePicker2->setDate(today);
    ui->DateTimePicker4->setDate(today);
}

StatPanelValues StatConditionsPanel::values() const
{
    StatPanelValues v;
    // Stores the tick and the text of one condition. The editor is taken as a QLineEdit, so popup
    // boxes and plain edits both fit.
    const auto text = [&v](StatCondition c, const QCheckBox *box, const QLineEdit *edit) {
        v[c].ticked = box->isChecked();
        v[c].text = edit->text();
    };
    // Date conditions carry an empty text and the two dates of their pickers.
    v[kStatBillDate] = {ui->CheckBox1->isChecked(), {}, ui->DateTimePicker1->date(), ui->DateTimePicker2->date()};
    v[kStatVoidDate] = {ui->CheckBox9->isChecked(), {}, ui->DateTimePicker3->date(), ui->DateTimePicker4->date()};
    text(kStatBillCode, ui->CheckBox4, ui->Edit2);
    text(kStatBillMaker, ui->CheckBox5, ui->Box_KDR);
    text(kStatHouse, ui->CheckBox13, ui->Box_House);
    // Besides its text, the house condition keeps the box's tag as its key.
    v[kStatHouse].key = ui->Box_House->tag();
    text(kStatOwner, ui->CheckBox3, ui->Edit_Company);
    text(kStatLinkman, ui->CheckBox8, ui->Edit5);
    text(kStatPhone, ui->CheckBox10, ui->Edit3);
    // The bill state has no text; it carries the combo's index as its choice, which starts at 1.
    v[kStatBillState].ticked = ui->CheckBox14->isChecked();
    v[kStatBillState].choice = ui->Box_BillState->currentIndex();
    text(kStatSupervisor, ui->CheckBox6, ui->Box_ZG);
    text(kStatAccountant, ui->CheckBox11, ui->Box_KJ);
    text(kStatPayee, ui->CheckBox12, ui->Box_SKR);
    text(kStatSalesman, ui->CheckBox2, ui->Box_YWY);
    text(kStatDepartment, ui->CheckBox7, ui->Box_Department);
    text(kStatPayKind, ui->CheckBox15, ui->Box_SKFS);
    text(kStatSection, ui->CheckBox20, ui->Box_Section);
    text(kStatBillRemark, ui->CheckBox16, ui->Edit1);
    text(kStatChargeCode, ui->CheckBox17, ui->Edit7);
    text(kStatChargeName, ui->CheckBox18, ui->Edit8);
    text(kStatLineRemark, ui->CheckBox19, ui->Edit6);
    return v;
}

void StatConditionsPanel::onTickAll()
{
    // Only check boxes on these three pages are set; the other controls keep their state.
    for (QWidget *page : {ui->Panel7, ui->Panel1, ui->Panel8})
        SetPanelCheckBoxes(page, true);
}

void StatConditionsPanel::onClearTicks()
{
    for (QWidget *page : {ui->Panel7, ui->Panel1, ui->Panel8})
        SetPanelCheckBoxes(page, false);
}
