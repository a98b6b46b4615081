/*
 * Receipt entry window: header boxes with pop-up lookups and a line grid bound to FDM_Detail1, for
 * a new receipt (EditMode 0) or an opened one (EditMode 1). All reading and saving runs on
 * workers_. PrepareReceipt loads the header, then StartLoadReceiptLines loads the grid layout,
 * remark choices and lines. SaveReceipt checks the values, snapshots them and saves on a worker; a
 * new receipt is then printed if asked, and the next one is prepared. locked_ gates the line
 * commands, and resetting_ with the busy hook keeps the frame disabled from a new receipt's save
 * until the next receipt is ready.
 */
#include "receipts/ui/entry/frm_ss_saleinfo1.h"

#include "charging/pickrules.h"
#include "charging/ui/frm_clt_goodssel1.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "receipts/lineops.h"
#include "receipts/paymenttext.h"
#include "receipts/meterreplacement.h"
#include "receipts/linerule.h"
#include "receipts/printstyles.h"
#include "receipts/ui/printreceipt.h"
#include "receipts/ui/entry/listedrowspanel.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptsave.h"
#include "core/save/savechangeset.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/gridcfgdialog.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridhelpers.h"
#include "shell/grid/gridlayout.h"
#include "shell/grid/labelcaptions.h"
#include "shell/lookup/frm_aa_onequery.h"
#include "shell/lookup/frm_aa_twoquery.h"
#include "shell/lookup/lookuppopup.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"
#include "ui_TFrm_SS_SaleInfo1.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The grid-layout name of the line grid, also passed to the column configuration dialog, and the
// name under which the header's label captions are loaded.
const QString kLineGridName = QStringLiteral("单据查询明细1");
const QString kHeaderGridName = QStringLiteral("单据查询主项");
const QString kReceiptRightsPlace = QStringLiteral("员工目录->员工资料->收据开单");
const QString kNotInstalledText = QStringLiteral("该功能尚未安装！");

// The house rows the lines pay (the house pick names one per line).
QList<qint64> LineRowIds(const MemTable &lines)
{
    QList<qint64> out;
    if (!lines.isActive() || lines.fieldIndex(u"housechargeitemid") < 0)
        return out;
    for (int row = 0; row < lines.rowCount(); ++row)
        if (const qint64 id = lines.value(row, u"housechargeitemid").toLongLong(); id > 0 && !out.contains(id))
            out << id;
    return out;
}

// Puts a lookup frame into its panel edge to edge and leaves the panel hidden at 420 by 300 until
// a lookup opens it.
QWidget *HostPanel(QWidget *panel, QWidget *frame)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(panel);
    layout->addWidget(frame);
    panel->resize(420, 300);
    panel->hide();
    return panel;
}

void SetColour(QWidget *w, const QColor &colour)
{
    // Both roles are set so the same call recolours labels (WindowText) and edit boxes (Text).
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

// Off always gives black, whatever onColour is.
QColor TextColour(bool on, const QColor &onColour) { return on ? onColour : QColor(Qt::black); }

// What the line load reads on its worker.
struct LineLoad {
    MemTable layout, remarks, lineRemarks, lines;
    // One loaded table per pre-fill line request, in the order the requests came, with the
    // request's kind beside it.
    QList<QPair<int, MemTable>> sources;
};

// What the header load of a new receipt reads on its worker.
struct NewHeaderLoad {
    QString billCode;
    MemTable styles;
    QList<QPair<int, MemTable>> sources;
};

} // namespace

// A replaceable hook: returning a reference to the function-local static lets other code assign
// another picker. An empty one makes BatchPickChargeItems report the feature as not installed.
std::function<void(QWidget *, MemTable &)> &TFrm_SS_SaleInfo1::BatchPicker()
{
    static std::function<void(QWidget *, MemTable &)> picker = [](QWidget *owner, MemTable &lines) {
        RunChargeItemPicker(owner, &lines);
    };
    return picker;
}

TFrm_SS_SaleInfo1::TFrm_SS_SaleInfo1(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFrm_SS_SaleInfo1>())
{
    ui->setupUi(this);
    // Edit7 stays hidden but is still filled and read as the second header text.
    ui->Label14->hide();
    ui->Edit7->hide();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ApplyGridStyles(ui->cxGrid2);
    ui->cxGrid2->setIndicatorWidth(35);
    ui->cxGrid2->setFooterVisible(true);
    ui->cxGrid2->setEditable(true);
    ui->cxGrid2->setEnterMovesToNextCell(true);
    // The grid edits FDM_Detail1 in place; the line commands and the save read and change that
    // same table.
    ui->cxGrid2->setMemTable(&FDM_Detail1);
    // the lines take the grid's whole width: the last column takes what the
    // others leave
    ui->cxGrid2->header()->setStretchLastSection(true);
    // the line table (its columns too) comes from the window's workers as the
    // receipt is prepared (StartLoadReceiptLines): the opening reads nothing
    InstallLineAmountRule(FDM_Detail1, LineRuleContext{[this] { return headerTexts(); }, {}, {}});

    // what an upgrade listed of the house and the rows the lines pay, under
    // the lines: on a house picked, and on a receipt opened for 修改单据 once
    // its lines are there
    listedRows_ = new ListedRowsPanel(this);
    ui->layoutMain->insertWidget(ui->layoutMain->indexOf(ui->cxGrid2) + 1, listedRows_);
    connect(ui->Box_House, &QLineEdit::textChanged, this, [this] { showListedRows(); });

    setUpLookups();
    setUpEnterChain();
    setUpMenu();
    // Whenever the workers go idle, the frame is re-enabled and focus is put on the house box,
    // unless resetting_ says a saved new receipt is still waiting for the next one to be ready.
    workers_.setBusyHook([this](bool on) {
        if (!on)
            SetBusy(resetting_, 2);
    });
    StartLoadLabelCaptions();
    // a style added, renamed or deleted while the window is open is offered at once
    connect(&PrintStyleEvents::instance(), &PrintStyleEvents::stylesChanged, this, [this] {
        // The reload keeps the chosen style when its id is still among the new choices.
        workers_.load<MemTable>({}, LoadPrintStyleChoices, [this](MemTable &styles) { ShowPrintStyleChoices(styles); });
    });
}

// Waiting for the workers keeps their UI callbacks from running on a destroyed window.
TFrm_SS_SaleInfo1::~TFrm_SS_SaleInfo1() { workers_.cancelAndWait(); }

bool TFrm_SS_SaleInfo1::isLoading() const
{
    // Busy while a receipt is being prepared, while any worker runs, or while the listed-rows
    // panel loads.
    return preparing_ || workers_.running() > 0 || listedRows_->isLoading();
}

void TFrm_SS_SaleInfo1::ShowPrintStyleChoices(const MemTable &styles)
{
    const QVariant chosen = ui->BoxPrintStyle->currentData(); // kept when it is still there
    ui->BoxPrintStyle->clear();
    if (styles.isActive())
        for (int row = 0; row < styles.rowCount(); ++row)
            ui->BoxPrintStyle->addItem(styles.value(row, u"stylename").toString(), styles.value(row, u"printcfgid"));
    // The previous choice is looked up by its printcfgid. With ids 3 and 7 and 7 chosen before, 7
    // stays chosen; if 7 is gone, or nothing was chosen, the first style is taken. An empty or
    // inactive table leaves the box empty.
    const int again = chosen.isValid() ? ui->BoxPrintStyle->findData(chosen) : -1;
    if (ui->BoxPrintStyle->count() > 0)
        ui->BoxPrintStyle->setCurrentIndex(std::max(again, 0));
}

LineHeaderTexts TFrm_SS_SaleInfo1::headerTexts() const
{
    // Read afresh each time the line amount rule asks: the boxes ShowReceiptHeader fills from
    // by_marea, by_units and by_floors, in that order.
    return LineHeaderTexts{ui->Edit8->text(), ui->Edit7->text(), ui->Edit6->text()};
}

// ---------------------------------------------------------------- set-up

void TFrm_SS_SaleInfo1::setUpLookups()
{
    // Both lookup frames are shared. The house box, the staff boxes and the line grid use
    // PL_TwoQuery, and the dictionary boxes use PL_OneQuery. So each opening calls InitLookup
    // again to point the shared frame at the box it serves.
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    HostPanel(ui->PL_TwoQuery, Frm_AA_TwoQuery1);
    HostPanel(ui->PL_OneQuery, Frm_AA_OneQuery1);
    // The panels float as drop-downs; they take no room in the frame.
    ui->layoutMain->removeWidget(ui->PL_TwoQuery);
    ui->layoutMain->removeWidget(ui->PL_OneQuery);

    const auto staffBox = [this](PopupEditBox *box, const QString &flag) {
        box->setPopupControl(ui->PL_TwoQuery);
        connect(box, &PopupEditBox::initPopup, this, [this, box, flag] {
            // The flag filter keeps the list to staff marked for that box, for example zg_flag=1
            // for Box_ZG.
            Frm_AA_TwoQuery1->InitLookup(0, nullptr, nullptr, {}, ui->PL_TwoQuery, box, ui->Edit5, ui->Edit3,
                                         ui->Edit_Company, ui->Box_Department, QStringLiteral("aa_staff"),
                                         QStringLiteral("staffid"),
                                         QStringLiteral("staffid,tablecode,name,namecode,department_name"),
                                         QStringLiteral("staffid"), flag + QStringLiteral("=1"));
        });
    };
    const auto dictionaryBox = [this](PopupEditBox *box, const QString &table, const QString &key) {
        box->setPopupControl(ui->PL_OneQuery);
        connect(box, &PopupEditBox::initPopup, this, [this, box, table, key] {
            Frm_AA_OneQuery1->InitLookup(0, nullptr, nullptr, {}, ui->PL_OneQuery, box, table, key,
                                         QStringLiteral("*"), key, {});
        });
    };
    ui->Box_House->setPopupControl(ui->PL_TwoQuery);
    connect(ui->Box_House, &PopupEditBox::initPopup, this, [this] {
        // The house lookup sets its extra target controls before InitLookup on each opening,
        // because the same frame also serves the staff boxes and the charge-item lookup.
        Frm_AA_TwoQuery1->SetHouseInfoControls(ui->Edit8, ui->Edit9, nullptr, ui->Edit6, ui->Edit4, ui->Edit7);
        Frm_AA_TwoQuery1->InitLookup(0, &FDM_Detail1, nullptr, {}, ui->PL_TwoQuery, ui->Box_House, ui->Edit5,
                                     ui->Edit3, ui->Edit_Company, ui->Box_Department, QStringLiteral("aa_house"),
                                     QStringLiteral("houseid"), QStringLiteral("*"), QStringLiteral("houseid"), {});
    });
    staffBox(ui->Box_ZG, QStringLiteral("zg_flag"));
    staffBox(ui->Box_KJ, QStringLiteral("kj_flag"));
    staffBox(ui->Box_SKR, QStringLiteral("sk_flag"));
    staffBox(ui->Box_YWY, QStringLiteral("ywy_flag"));
    dictionaryBox(ui->Box_Department, QStringLiteral("aa_department"), QStringLiteral("departmentid"));
    dictionaryBox(ui->Box_SKFS, QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"));
    dictionaryBox(ui->Box_Section, QStringLiteral("aa_section"), QStringLiteral("sectionid"));

    connect(ui->cxGrid2, &DataGrid::popupRequested, this, [this](int column, int row) {
        // A locked receipt opens no charge-item list. A request with a negative row is placed at
        // the first row's cell.
        if (locked_)
            return;
        InitChargeItemLookup();
        DataGrid *grid = ui->cxGrid2;
        const QModelIndex at = grid->gridModel()->indexOfSourceRow(std::max(row, 0), column);
        LookupPopup::open(ui->PL_TwoQuery, grid->viewport(), grid->visualRect(at));
    });
}

void TFrm_SS_SaleInfo1::InitChargeItemLookup()
{
    // once a house is picked the list names its rows: a line names the row it pays
    Frm_AA_TwoQuery1->SetChargeItemHouse(ui->Box_House->tag());
    Frm_AA_TwoQuery1->InitLookup(1, &FDM_Detail1, ui->cxGrid2, QStringLiteral("by_chargeitemno"), ui->PL_TwoQuery,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, QStringLiteral("aa_chargeitem"),
                                 QStringLiteral("chargeitemid"), QStringLiteral("*"), QStringLiteral("chargeitemid"),
                                 {});
}

void TFrm_SS_SaleInfo1::setUpEnterChain()
{
    // Enter walks the header from the date, through the house, contact, people and dictionary
    // boxes, to the remark.
    const QList<QPair<QWidget *, QWidget *>> chain = {
        {ui->DateTimePicker1, ui->Edit1}, {ui->Edit1, ui->EditOP},
        {ui->Box_House, ui->Edit_Company}, {ui->Edit_Company, ui->Edit5},
        {ui->Edit5, ui->Edit3},           {ui->Edit3, ui->Edit4},
        {ui->Edit4, ui->Edit9},           {ui->Edit9, ui->Edit8},
        {ui->Edit8, ui->Edit6},           {ui->Edit6, ui->Box_ZG},
        {ui->Box_ZG, ui->Box_KJ},         {ui->Box_KJ, ui->Box_SKR},
        {ui->Box_SKR, ui->Box_YWY},       {ui->Box_YWY, ui->Box_Department},
        {ui->Box_Department, ui->Box_SKFS}, {ui->Box_SKFS, ui->Box_Section},
        {ui->Box_Section, ui->Edit2},
    };
    for (const auto &[from, to] : chain)
        MoveFocusOnEnter(from, to);
    MoveFocusOnEnter(ui->EditOP, QList<QWidget *>{ui->Box_House, ui->Edit_Company});
    MoveFocusOnEnter(ui->Edit2, QList<QWidget *>{ui->BitBtn1, ui->BitBtn3});

    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::NewReceiptAsked);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::SaveClicked);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFrm_SS_SaleInfo1::closeRequested);
    connect(ui->SpBtAdd, &QToolButton::clicked, this, &TFrm_SS_SaleInfo1::AddLine);
    connect(ui->SpBtDelete, &QToolButton::clicked, this, &TFrm_SS_SaleInfo1::DeleteLine);
    connect(ui->SpdBillCnt, &QToolButton::clicked, this, &TFrm_SS_SaleInfo1::ShowHouseHistory);
    connect(ui->SpdOperator, &QToolButton::clicked, this, [this] { PopupMenuBelow(ui->SpdOperator, DetailPop1); });
}

void TFrm_SS_SaleInfo1::setUpMenu()
{
    DetailPop1 = new QMenu(this);
    DetailPop1->setObjectName(QStringLiteral("DetailPop1"));
    // Builds one menu action with its object name and optional shortcut and connects it to a
    // member slot. The action is returned so lockForViewing and the key filter can reach it.
    const auto item = [this](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = DetailPop1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key); // shown in the menu; the grid's key filter runs it
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N1 = item("N1", QStringLiteral("表格列配置"), {}, &TFrm_SS_SaleInfo1::OpenLineGridConfig);
    DetailPop1->addSeparator();
    N3 = item("N3", QStringLiteral("新增一行"), QKeySequence(Qt::CTRL | Qt::Key_A), &TFrm_SS_SaleInfo1::AddLine);
    N4 = item("N4", QStringLiteral("插入一行"), QKeySequence(Qt::CTRL | Qt::Key_I), &TFrm_SS_SaleInfo1::InsertLine);
    N5 = item("N5", QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D), &TFrm_SS_SaleInfo1::DeleteLine);
    N13 = item("N13", QStringLiteral("删除全部行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
               &TFrm_SS_SaleInfo1::DeleteAllLinesAsked);
    DetailPop1->addSeparator();
    N11 = item("N11", QStringLiteral("批量选择收费项目"), QKeySequence(Qt::Key_F2),
               &TFrm_SS_SaleInfo1::BatchPickChargeItems);
    DetailPop1->addSeparator();
    // the exports stay usable on a locked receipt
    N7 = item("N7", QStringLiteral("导出明细到文件"), {}, &TFrm_SS_SaleInfo1::ExportLinesToFile);
    N8 = item("N8", QStringLiteral("导出收款信息到粘贴板"), {}, &TFrm_SS_SaleInfo1::CopyPaymentText);
    ui->cxGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->cxGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { DetailPop1->popup(ui->cxGrid2->viewport()->mapToGlobal(at)); });
    // The grid's own select-all must not take Ctrl+A.
    ui->cxGrid2->installEventFilter(this);
}

bool TFrm_SS_SaleInfo1::eventFilter(QObject *watched, QEvent *event)
{
    // In the grid the line keys are the line commands (Ctrl+A is not select-all).
    if (watched == ui->cxGrid2 && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        for (QAction *a : {N3, N4, N5, N13, N11}) {
            if (QKeySequence(key->keyCombination()) != a->shortcut())
                continue;
            // A matching key is consumed even when its action is disabled, so on a locked receipt
            // Ctrl+A still does not select all. Only a KeyPress on an enabled action runs the
            // action.
            event->accept();
            if (event->type() == QEvent::KeyPress && a->isEnabled())
                a->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrm_SS_SaleInfo1::StartLoadLabelCaptions()
{
    ShowLabelIndicator(true);
    // The session is read on the UI thread and copied into the worker. The loaded captions are
    // swapped into FDM_LabelCfg and applied back on the UI thread.
    const Session session = CurrentSession();
    workers_.load<MemTable>(
        {}, [session](MemTable &labels) { LoadLabelConfig(session, kHeaderGridName, labels); },
        [this](MemTable &labels) {
            FDM_LabelCfg.swapContents(labels);
            ApplyLabelCaptions(ui->GridPanel1, FDM_LabelCfg);
        },
        [this] { ShowLabelIndicator(false); });
}

void TFrm_SS_SaleInfo1::ShowHeaderIndicator(bool flag) { ShowActivityIndicator(ui->AID_Cmmon, flag); }

void TFrm_SS_SaleInfo1::ShowLabelIndicator(bool flag) { ShowActivityIndicator(ui->AID_Label, flag); }

// ---------------------------------------------------------------- prepare

void TFrm_SS_SaleInfo1::applySettingsLook()
{
    const SystemSettings s = CurrentSettings();
    // Printing is offered only with right 0101007, and then pre-ticked from the operator's
    // default. A date or bill code that cannot be edited is shown grey, and fields the settings
    // make required are shown red.
    const bool mayPrint = HasRight(QStringLiteral("0101007"));
    ui->CheckBox1->setEnabled(mayPrint);
    ui->CheckBox1->setChecked(mayPrint && CurrentOperator().personal.defaultPrint);
    ui->DateTimePicker1->setEnabled(s.editBillDate);
    SetColour(ui->Label23, s.editBillDate ? QColor(Qt::black) : QColor(Qt::gray));
    ui->Edit1->setReadOnly(!s.editBillCode);
    SetColour(ui->Edit1, s.editBillCode ? QColor(Qt::black) : QColor(Qt::gray));
    SetColour(ui->Label30, s.editBillCode ? QColor(Qt::black) : QColor(Qt::gray));
    const QList<std::tuple<bool, QWidget *, QWidget *>> required = {
        {s.requireDepartment, ui->Box_Department, ui->Label18},
        {s.requirePayKind, ui->Box_SKFS, ui->Label8},
        {s.requireSection, ui->Box_Section, ui->Label17},
    };
    for (const auto &[on, box, label] : required) {
        SetColour(box, TextColour(on, Qt::red));
        SetColour(label, TextColour(on, Qt::red));
    }
}

void TFrm_SS_SaleInfo1::PrepareReceipt()
{
    preparing_ = true;
    applySettingsLook();
    ShowHeaderIndicator(true);
    // An opened receipt loads its header and its lines as two separate worker loads started
    // together.
    if (EditMode == 1) {
        const int saleId = SaleId;
        workers_.load<MemTable>(
            {},
            [saleId](MemTable &master) { LoadReceiptHeader(master, saleId); },
            [this](MemTable &master) {
                FDM_Master1.swapContents(master);
                ShowReceiptHeader();
            },
            [this] { ShowHeaderIndicator(false); });
        StartLoadReceiptLines();
        return;
    }
    // A new receipt has no sale id yet, so the line load reads lines for id 0.
    SaleId = 0;
    // The pending pre-fill is taken here; its header is applied before its
    // lines are appended, so their formulas see the source house.
    const PrefillRequests prefill = TakePrefillRequests();
    const QString department = CurrentOperator().department;
    workers_.load<NewHeaderLoad>(
        {},
        [prefill, department](NewHeaderLoad &r) {
            r.billCode = NextReceiptNumber(department);
            LoadPrintStyleChoices(r.styles);
            for (const auto &[kind, id] : prefill.header) {
                r.sources.append({kind, MemTable()});
                LoadPrefillHeaderSource(r.sources.last().second, kind, id);
            }
        },
        [this](NewHeaderLoad &r) {
            ApplyNewReceiptDefaults(r.billCode);
            ui->BoxPrintStyle->clear(); // a new receipt starts on the first style
            // With the box cleared there is no previous choice, so ShowPrintStyleChoices selects
            // index 0.
            ShowPrintStyleChoices(r.styles);
            for (const auto &[kind, source] : r.sources)
                FillHeaderFromSource(source, kind);
        },
        [this, lines = prefill.lines] {
            // The line load starts only here, once the header and its pre-fill are on screen, and
            // it receives only the line requests.
            ShowHeaderIndicator(false);
            StartLoadReceiptLines(PrefillRequests{{}, lines});
        });
}

void TFrm_SS_SaleInfo1::ApplyNewReceiptDefaults(const QString &billCode)
{
    const SystemSettings s = CurrentSettings();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->Edit1->setText(billCode);
    // Kept so SaveReceipt can tell whether the clerk left the generated number unchanged
    // (billCodeProposed).
    proposedBillCode_ = billCode;
    ui->EditOP->setText(gOperatorName);
    ui->Box_House->setEnabled(true);
    ui->Box_House->setTag(0);
    ui->Box_House->clear();
    for (QLineEdit *e : {ui->Edit_Company, ui->Edit5, ui->Edit3, ui->Edit9})
        e->clear();
    ui->Edit4->setText(QStringLiteral("0"));
    ui->Edit8->setText(QStringLiteral("0"));
    ui->Edit7->setText(QStringLiteral("1"));
    ui->Edit6->setText(QStringLiteral("1"));
    ui->Box_ZG->setText(s.defaultSupervisor);
    ui->Box_KJ->setText(s.defaultAccountant);
    ui->Box_SKR->setText(s.defaultCashier);
    ui->Box_YWY->setText(gOperatorName);
    ui->Box_Department->setText(gOperatorDepartment);
    ui->Box_SKFS->setText(s.defaultPayKind);
    ui->Box_Section->setText(s.defaultSection);
    ui->Edit2->setEditText(QString());
    // A new receipt is always editable.
    lockForViewing(false);
}

void TFrm_SS_SaleInfo1::ShowReceiptHeader()
{
    // Runs only for an opened receipt (EditMode 1) whose header row was loaded; otherwise the
    // boxes keep what they show.
    if (EditMode != 1 || !FDM_Master1.isActive() || FDM_Master1.isEmpty())
        return;
    const auto text = [this](const char *field) { return CellDisplayText(FDM_Master1, 0, QString::fromLatin1(field)); };
    // Only the first ten characters are parsed, as yyyy-MM-dd, so any time part after them is
    // ignored.
    ui->DateTimePicker1->setDate(QDate::fromString(text("billdate").left(10), QStringLiteral("yyyy-MM-dd")));
    ui->Edit1->setText(text("billcode"));
    ui->EditOP->setText(text("op_name"));
    ui->Box_House->setTag(int(FDM_Master1.value(0, u"houseid").toLongLong()));
    ui->Box_House->setText(text("by_houseno"));
    const QList<QPair<QLineEdit *, const char *>> fields = {
        {ui->Edit_Company, "by_housename"}, {ui->Edit5, "linkman"},      {ui->Edit3, "phone"},
        {ui->Edit4, "by_yjamt"},            {ui->Edit9, "by_housestatus"}, {ui->Edit8, "by_marea"},
        {ui->Edit7, "by_units"},            {ui->Edit6, "by_floors"},      {ui->Box_ZG, "zg_name"},
        {ui->Box_KJ, "kj_name"},            {ui->Box_SKR, "skr_name"},     {ui->Box_YWY, "ywy_name"},
        {ui->Box_Department, "department_name"}, {ui->Box_SKFS, "skfs_name"}, {ui->Box_Section, "section_name"},
    };
    for (const auto &[control, field] : fields)
        control->setText(text(field));
    ui->Edit2->setEditText(text("m_remark"));
    // Editable only when the window is not view-only and billstate is 0; otherwise save is
    // disabled and the lines are locked.
    const bool mayEdit = ViewOnly == 0 && FDM_Master1.value(0, u"billstate").toInt() == 0;
    ui->BitBtn1->setEnabled(mayEdit);
    // Hiding the print check box also means SaveReceipt never prints an opened receipt, because it
    // requires that box to be visible.
    for (QWidget *w : {static_cast<QWidget *>(ui->Label29), static_cast<QWidget *>(ui->BoxPrintStyle),
                       static_cast<QWidget *>(ui->CheckBox1), static_cast<QWidget *>(ui->BitBtn4)})
        w->hide();
    ui->Box_House->setEnabled(false);
    lockForViewing(!mayEdit);
}

void TFrm_SS_SaleInfo1::showListedRows()
{
    const bool picked = !ui->Box_House->text().isEmpty();
    // With no house text, the panel gets house 0 and no row ids.
    listedRows_->showRows(picked ? ui->Box_House->tag() : 0, picked ? LineRowIds(FDM_Detail1) : QList<qint64>());
}

void TFrm_SS_SaleInfo1::lockForViewing(bool locked)
{
    locked_ = locked;
    // locked_ is also checked by the line commands themselves, since the grid popup and the
    // buttons reach them without the menu.
    for (QAction *a : {N1, N3, N4, N5, N13, N11})
        a->setEnabled(!locked);
    ui->SpBtAdd->setEnabled(!locked);
    ui->SpBtDelete->setEnabled(!locked);
    ui->cxGrid2->setEditable(!locked);
}

void TFrm_SS_SaleInfo1::StartLoadReceiptLines(const PrefillRequests &prefill)
{
    // One worker pass reads the grid layout, the header (0) and line (1) remark choices, the lines
    // of SaleId and any pre-fill line sources.
    const int saleId = SaleId;
    const Session session = CurrentSession();
    workers_.load<LineLoad>(
        gWaitTextGridConfig,
        [saleId, prefill, session](LineLoad &r) {
            LoadGridLayout(session, kLineGridName, true, r.layout);
            LoadRemarkChoices(r.remarks, 0);
            LoadRemarkChoices(r.lineRemarks, 1);
            LoadReceiptLines(r.lines, saleId);
            for (const auto &[kind, id] : prefill.lines) {
                r.sources.append({kind, MemTable()});
                LoadPrefillLineSource(r.sources.last().second, kind, id);
            }
        },
        [this](LineLoad &r) {
            ui->Edit2->clear();
            if (r.remarks.isActive())
                for (int row = 0; row < r.remarks.rowCount(); ++row)
                    ui->Edit2->addItem(r.remarks.value(row, u"name").toString());
            // Replacing the remark choices clears the typed remark, so it is set again: the
            // header's m_remark for an opened receipt, empty otherwise.
            ui->Edit2->setEditText(EditMode == 1 && FDM_Master1.isActive() && !FDM_Master1.isEmpty()
                                       ? FDM_Master1.value(0, u"m_remark").toString()
                                       : QString());
            // Columns are built before the lines are swapped in; an inactive line result leaves
            // FDM_Detail1 as it was.
            buildLineColumns(r.layout, r.lineRemarks);
            if (r.lines.isActive())
                FDM_Detail1.swapContents(r.lines);
            for (const auto &[kind, source] : r.sources)
                AppendLinesFromSource(source, kind);
            // The receipt is now ready: clearing resetting_ lets the busy hook enable the frame
            // once the workers finish.
            resetting_ = false;
            if (EditMode == 1)
                showListedRows();
        },
        [this] { preparing_ = false; });
}

void TFrm_SS_SaleInfo1::buildLineColumns(const MemTable &layout, const MemTable &remarks)
{
    QStringList remarkItems;
    if (remarks.isActive())
        for (int row = 0; row < remarks.rowCount(); ++row)
            remarkItems << remarks.value(row, u"name").toString();
    GridSetupOptions options;
    // The d_remark column, matched ignoring case, becomes a combo box of the line remark names.
    // With no active layout the grid gets no columns.
    options.adjustColumn = [remarkItems](GridColumn &c) {
        if (c.field.compare(u"d_remark", Qt::CaseInsensitive) == 0)
            c.comboItems = remarkItems;
    };
    BuildGridColumns(*ui->cxGrid2, layout.isActive() ? GridLayoutRows(layout) : QVector<GridLayoutRow>{}, options);
}

void TFrm_SS_SaleInfo1::SetBusy(bool busy, int focusMode)
{
    setEnabled(!busy);
    // Focus mode 2 puts the cursor at the end of the house box, and only when that box can take
    // focus.
    if (!busy && focusMode == 2 && ui->Box_House->isEnabled() && ui->Box_House->isVisible()) {
        ui->Box_House->setFocus();
        ui->Box_House->end(false);
    }
}

void TFrm_SS_SaleInfo1::ShowSaveMessage(const QString &text) { ShowInfoBox(text); }

// ---------------------------------------------------------------- pre-fill

void TFrm_SS_SaleInfo1::FillHeaderFromSource(const MemTable &source, int kind)
{
    const PrefillHeader header = PrefillHeaderFromSource(source, kind);
    // The header is worked out first but applied only when the source has a row.
    if (!source.isActive() || source.isEmpty())
        return;
    ui->Box_House->setTag(int(header.houseId));
    for (const auto &[control, text] : header.texts) {
        // Controls are found by the object names the pre-fill gives. The remark combo's inner line
        // edit is passed over, so a remark goes through setEditText.
        if (auto *edit = findChild<QLineEdit *>(control); edit && edit != ui->Edit2->lineEdit())
            edit->setText(text);
        else if (auto *combo = findChild<QComboBox *>(control))
            combo->setEditText(text);
    }
}

void TFrm_SS_SaleInfo1::AppendLinesFromSource(const MemTable &source, int kind)
{
    // A failing append is reported in a message; the listed rows are refreshed either way.
    try {
        ::AppendLinesFromSource(FDM_Detail1, source, kind, CurrentPeriodOffsets());
    } catch (const std::exception &e) {
        ShowInfoBox(QString::fromUtf8(e.what()));
    }
    showListedRows(); // the rows the new lines pay
}

// ---------------------------------------------------------------- commands

void TFrm_SS_SaleInfo1::AddLine()
{
    if (locked_)
        return;
    // The open cell editor is committed first, so its value lands in the current row before a new
    // row is added.
    ui->cxGrid2->commitOpenEditor();
    AppendBlankLine(FDM_Detail1);
    // With no columns built yet, the row is added but nothing is focused or edited.
    if (!ui->cxGrid2->columns().isEmpty()) {
        ui->cxGrid2->setFocus();
        const QModelIndex at = ui->cxGrid2->gridModel()->indexOfSourceRow(FDM_Detail1.recNo(), 0);
        ui->cxGrid2->setCurrentIndex(at);
        if (at.flags() & Qt::ItemIsEditable)
            ui->cxGrid2->edit(at);
    }
}

void TFrm_SS_SaleInfo1::InsertLine()
{
    if (locked_)
        return;
    ui->cxGrid2->commitOpenEditor();
    InsertBlankLine(FDM_Detail1);
    if (!ui->cxGrid2->columns().isEmpty()) {
        ui->cxGrid2->setFocus();
        ui->cxGrid2->setCurrentSourceRow(FDM_Detail1.recNo());
    }
}

void TFrm_SS_SaleInfo1::DeleteLine()
{
    // There is nothing to ask about when the receipt is locked or the table has no lines.
    if (locked_ || !HasLines(FDM_Detail1))
        return;
    if (AskYesNo(this, QStringLiteral("是否确定删除数据？")))
        DeleteCurrentLine(FDM_Detail1);
}

void TFrm_SS_SaleInfo1::DeleteAllLinesAsked()
{
    if (locked_ || !HasLines(FDM_Detail1))
        return;
    if (AskYesNo(this, QStringLiteral("是否确定删除数据？")))
        DeleteAllLines(FDM_Detail1);
}

void TFrm_SS_SaleInfo1::BatchPickChargeItems()
{
    if (locked_)
        return;
    if (!BatchPicker()) {
        ShowInfoBox(kNotInstalledText);
        return;
    }
    BatchPicker()(this, FDM_Detail1);
}

void TFrm_SS_SaleInfo1::ShowHouseHistory()
{
    const HouseHistoryRequest r = HouseHistoryFor(ui->Label1->text(), ui->Box_House->text(), ui->Box_House->tag());
    // HouseHistoryFor refuses with a message; nothing opens then.
    if (!r.message.isEmpty()) {
        ShowInfoBox(r.message);
        return;
    }
    // the history window belongs to the receipt queries, which register it
    if (const auto &open = Extensions().showHouseHistory)
        open(this, r.condition, r.params, r.caption);
    else
        ShowInfoBox(kNotInstalledText);
}

void TFrm_SS_SaleInfo1::OpenLineGridConfig()
{
    if (locked_)
        return;
    // A changed configuration reruns the whole line load to rebuild the columns.
    if (OpenGridConfig(kLineGridName, this) != 0)
        StartLoadReceiptLines();
}

void TFrm_SS_SaleInfo1::NewReceiptAsked()
{
    // Once confirmed, what is on screen is dropped and PrepareReceipt runs again.
    if (AskYesNo(this, QStringLiteral("是否重新开单？")))
        PrepareReceipt();
}

void TFrm_SS_SaleInfo1::ExportLinesToFile()
{
    ui->cxGrid2->commitOpenEditor();
    // Committing first puts an open cell's value into the export.
    ExportGridToFile(nullptr, ui->cxGrid2, workers_);
}

QString TFrm_SS_SaleInfo1::BuildPaymentText()
{
    const SystemSettings s = CurrentSettings();
    const PaymentNoticeValues values{s.companyName,        ui->Box_SKR->text(),      s.companyPhone,
                                     s.companyAddress,     ui->Box_House->text(),    ui->Edit_Company->text(),
                                     ui->Edit5->text(),    ui->Edit3->text(),        ui->Box_SKFS->text(),
                                     ui->Box_Section->text(), ui->Edit2->currentText()};
    // Also stores the lines' total in TotalAmount as a side effect.
    const PaymentNotice notice = ::BuildPaymentText(values, FDM_Detail1);
    TotalAmount = notice.total;
    return notice.text;
}

void TFrm_SS_SaleInfo1::CopyPaymentText()
{
    ui->cxGrid2->commitOpenEditor();
    QGuiApplication::clipboard()->setText(BuildPaymentText());
    ShowInfoBox(QStringLiteral("导出成功！"));
}

void TFrm_SS_SaleInfo1::SaveClicked()
{
    const bool modify = EditMode == 1;
    // Saving needs right 0101004 for an opened receipt and 0101003 for a new one; the refusal
    // names the rights place and the action.
    if (!HasRight(modify ? QStringLiteral("0101004") : QStringLiteral("0101003"))) {
        ShowInfoBox(RightRefusalText(kReceiptRightsPlace, modify ? QStringLiteral("修改") : QStringLiteral("新增")));
        return;
    }
    SaveReceipt();
}

void TFrm_SS_SaleInfo1::SaveReceipt()
{
    ui->cxGrid2->commitOpenEditor();
    // An unposted row edit is posted, so the check and the snapshot see it.
    if (FDM_Detail1.state() == MemTable::State::Edit || FDM_Detail1.state() == MemTable::State::Insert)
        FDM_Detail1.post();
    const SystemSettings s = CurrentSettings();
    ReceiptHeaderValues h;
    h.billCode = ui->Edit1->text();
    // True only for a new receipt whose non-empty code is still the one ApplyNewReceiptDefaults
    // proposed.
    h.billCodeProposed = EditMode == 0 && !h.billCode.isEmpty() && h.billCode == proposedBillCode_;
    h.billDate = ui->DateTimePicker1->date();
    h.houseId = ui->Box_House->tag();
    h.houseText = ui->Box_House->text();
    h.linkman = ui->Edit5->text();
    h.phone = ui->Edit3->text();
    h.supervisor = ui->Box_ZG->text();
    h.accountant = ui->Box_KJ->text();
    h.cashier = ui->Box_SKR->text();
    h.salesman = ui->Box_YWY->text();
    h.department = ui->Box_Department->text();
    h.payKind = ui->Box_SKFS->text();
    h.section = ui->Box_Section->text();
    h.remark = ui->Edit2->currentText();
    const ReceiptCheckCaptions captions{ui->Label1->text(), ui->Label18->text(), ui->Label8->text(),
                                        ui->Label17->text()};
    const ReceiptCheck check =
        CheckReceipt(h, captions, FDM_Detail1, s.requireDepartment, s.requirePayKind, s.requireSection,
                     s.allowNegativeAmt, AmountFormatOf(s));
    // CheckReceipt's message stops the save before any worker starts; otherwise its total becomes
    // TotalAmount.
    if (!check.message.isEmpty()) {
        ShowInfoBox(check.message);
        return;
    }
    TotalAmount = check.total;
    // The snapshot the worker saves: the values shown when 保存 was pressed.
    const MemTable lines = FDM_Detail1;
    // Set only for EditMode 1. Whether it is present decides the sale id given to SettleLineRows
    // and the house-change test.
    const std::optional<MemTable> loaded = EditMode == 1 ? std::optional<MemTable>(FDM_Master1) : std::nullopt;
    const qint64 saleId = SaleId;
    const double total = check.total;
    const OperatorSnapshot op = CurrentOperator();
    const AmountFormat fmt = AmountFormatOf(s);
    // Print only when the check box is shown and ticked and at least one style exists.
    const bool print = ui->CheckBox1->isVisible() && ui->CheckBox1->isChecked() && ui->BoxPrintStyle->count() > 0;
    const int printCfgId = ui->BoxPrintStyle->currentData().toInt();
    // A new receipt's save keeps the frame disabled through the busy hook until the next receipt's
    // lines are loaded or the save fails.
    resetting_ = EditMode == 0;
    // Set on the UI thread once the new receipt is saved; the print and the
    // reset follow after the busy window, the frame disabled until the next
    // receipt is ready (also when the print fails or is refused).
    auto savedNew = std::make_shared<bool>(false);
    saving_ = true;
    workers_.start(gWaitTextSaving, [this, h, lines, loaded, saleId, total, op, fmt, savedNew](
                                        const WorkerLink &link) {
        QString result = QStringLiteral("保存失败！");
        SaveReply reply;
        try {
            // each line written names the house row it pays (every line, where
            // the receipt's house was changed); a meter line starting below
            // its row's reading is the clerk's word: a new meter or not
            MemTable written = lines;
            // Only an opened receipt can count as moved: the houseid of its loaded header differs
            // from the one being saved.
            const bool houseChanged = loaded && loaded->isActive() && !loaded->isEmpty()
                                      && loaded->value(0, u"houseid").toLongLong() != h.houseId;
            // (what is decided of the lines goes beside them to the change set)
            std::optional<ValuesInPlace> decisions;
            // SettleLineRows may ask the clerk through the link. A non-empty result is a refusal,
            // shown instead of saving, and no change set is built then.
            const QString refused =
                SettleLineRows(written, h.houseId, loaded ? saleId : 0, houseChanged, CurrentSettings().autoAddStartDays,
                               AskOrWithdrawThroughLink(link, this), &decisions);
            const std::optional<ChangeSet> cs =
                refused.isEmpty() ? ReceiptChangeSet(h, total, written, loaded ? &*loaded : nullptr, saleId, op.name,
                                                     fmt, decisions ? &*decisions : nullptr)
                                  : std::nullopt;
            if (!refused.isEmpty()) {
                result = refused;
            } else if (!cs) {
                // With no change set, "no" is treated by the UI step like a success, though
                // nothing was written.
                result = QStringLiteral("no");
            } else {
                reply = SaveChangeSet(*cs, op);
                result = reply.msg;
            }
        } catch (const std::exception &) {
            // Any exception ends in the generic failure text.
            result = QStringLiteral("保存失败！");
        }
        link.ui([&] {
            // Anything but an empty text or "no" is shown as the failure and clears resetting_, so
            // the frame is enabled again.
            if (!result.isEmpty() && result != QLatin1String("no")) {
                resetting_ = false;
                ShowSaveMessage(result);
                return;
            }
            // An opened receipt closes after saving, with Saved set.
            if (EditMode == 1) {
                Saved = 1;
                saving_ = false;
                emit closeRequested();
                return;
            }
            // A new receipt keeps the saved key and code for the print, and flags savedNew for the
            // finishing step.
            SaleId = int(reply.key);
            SavedBillCode = reply.code;
            *savedNew = true;
        });
    }, [this, savedNew, print, printCfgId] {
        // Runs after the worker's busy window; a failed save, or a saved opened receipt, stops
        // here.
        saving_ = false;
        if (!*savedNew)
            return;
        if (print) // the next receipt once the print was shown, as before a print that ran here
            PrintSavedReceipt(printCfgId, [this] { PrepareReceipt(); });
        else
            PrepareReceipt();
    });
}

void TFrm_SS_SaleInfo1::PrintSavedReceipt(int printCfgId, std::function<void()> then)
{
    // Prints only the just-saved SaleId with the chosen style, then runs then.
    StartPrintReceipts(workers_, {{.saleId = SaleId, .printCfgId = printCfgId}}, nullptr, this, std::move(then));
}
