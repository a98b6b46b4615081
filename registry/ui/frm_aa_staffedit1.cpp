/*
 * Employee editor built on EditorDialog. The constructor binds text and flag boxes to aa_staff
 * columns in Enter order, while sex, education and the three dates are filled in afterShowRecord
 * and collected again by unboundFields. A second tab holds the rights grid: the rights are read
 * once on a worker into FDM_Right and kept in marks, which left clicks and the popup menu change
 * and showCell draws cell by cell. On save, completeValues on the UI thread writes the rights
 * changes into FDM_Right and builds pending_, which saveRecord then saves on the worker and reads
 * back. The rights tab and the administrator box depend on MayChangeRights, which is read once in
 * the constructor.
 */
#include "registry/ui/frm_aa_staffedit1.h"

#include "ui_TFrm_AA_StaffEdit1.h"

#include "core/db/dataaccess.h"
#include "core/save/savechangeset.h"
#include "core/util/datetext.h"
#include "core/util/personalnumbers.h"
#include "registry/staffsave.h"
#include "shell/dialogs/namecodefill.h"
#include "shell/dialogs/controlhelpers.h"
#include "shell/lookup/frm_aa_onequery.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The columns the editor writes from controls the base does not bind.
struct UnboundColumn {
    const char *column;
    StaffField::Kind kind;
};
// Listed in the order Edit_D1, Edit_D2, Edit_D3, because unboundFields pairs the entries with
// those boxes by index.
const UnboundColumn kDateColumns[] = {{"birthday", StaffField::Date},
                                      {"entrydate", StaffField::Date},
                                      {"leavedate", StaffField::Date}};

// Built on the first call and kept for the rest of the program.
const QStringList &EducationItems()
{
    static const QStringList items{QStringLiteral("小学"), QStringLiteral("中学"), QStringLiteral("高中"),
                                   QStringLiteral("技校"), QStringLiteral("中专"), QStringLiteral("大专"),
                                   QStringLiteral("本科"), QStringLiteral("硕士"), QStringLiteral("博士"),
                                   QStringLiteral("其它")};
    return items;
}

// Returns empty text when there is no current record or the column is missing or null. A QDate
// goes through DateText; any other value is cut to its first 10 characters, so text shaped like
// "yyyy-MM-dd hh:mm:ss" keeps only "yyyy-MM-dd".
QString StoredDateText(const MemTable &t, const QString &column)
{
    if (!t.isActive() || t.recNo() < 0 || !t.hasField(column) || t.fieldIsNull(column))
        return {};
    const QVariant v = t.fieldValue(column);
    if (v.typeId() == QMetaType::QDate)
        return DateText(v.toDate());
    return v.toString().left(10);
}

} // namespace

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_AA_StaffEdit1>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Fixes the window at the size setupUi gave it.
    setFixedSize(size());
    ui->Box_Sex->addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    ui->Box_EDU->addItems(EducationItems());

    // the binding order is the Enter order
    bindText(ui->Edit1, QStringLiteral("name"));
    bindText(ui->Edit2, QStringLiteral("namecode"));
    bindText(ui->Edit3, QStringLiteral("tablecode"));
    bindText(ui->Edit4, QStringLiteral("phone"));
    addToEnterOrder(ui->Edit_D1);
    addToEnterOrder(ui->Box_Sex);
    bindText(ui->Edit5, QStringLiteral("place"));
    addToEnterOrder(ui->Box_EDU);
    bindText(ui->Edit6, QStringLiteral("professional"));
    bindText(ui->Edit7, QStringLiteral("school"));
    bindText(ui->Edit8, QStringLiteral("job"));
    bindText(ui->Box_Department, QStringLiteral("department_name"));
    addToEnterOrder(ui->Edit_D2);
    addToEnterOrder(ui->Edit_D3);
    bindText(ui->Edit9, QStringLiteral("idcard"));
    bindText(ui->Edit10, QStringLiteral("zip"));
    bindText(ui->Edit11, QStringLiteral("adr"));
    bindText(ui->Edit12, QStringLiteral("wxcode"));
    bindText(ui->Edit13, QStringLiteral("e_mail"));
    bindText(ui->Edit14, QStringLiteral("qq"));
    bindText(ui->Memo1, QStringLiteral("remark"));
    bindFlag(ui->CB_LZ, QStringLiteral("useflag"));
    bindFlag(ui->CB_DL, QStringLiteral("loginflag"), true);
    bindFlag(ui->CB_ZG, QStringLiteral("zg_flag"));
    bindFlag(ui->CB_KJ, QStringLiteral("kj_flag"));
    bindFlag(ui->CB_SKR, QStringLiteral("sk_flag"), true);
    bindFlag(ui->CB_YWY, QStringLiteral("ywy_flag"));
    bindFlag(ui->CB_GLY, QStringLiteral("gly_flag"));
    FillNameCodeOnExit(ui->Edit1, ui->Edit2);
    // Edit9 losing focus is caught in eventFilter, which fills the birth date.
    ui->Edit9->installEventFilter(this);

    // the department box drops down the departments in use
    auto *panelLayout = new QVBoxLayout(ui->PL_OneQuery);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery(ui->PL_OneQuery);
    panelLayout->addWidget(Frm_AA_OneQuery1);
    // The panel starts hidden at a set size; Box_Department shows it as its popup.
    ui->PL_OneQuery->resize(360, 300);
    ui->PL_OneQuery->hide();
    ui->Box_Department->setPopupControl(ui->PL_OneQuery);
    // The lookup on aa_department, keyed by departmentid, is set up again each time the popup
    // opens.
    connect(ui->Box_Department, &PopupEditBox::initPopup, this, [this] {
        Frm_AA_OneQuery1->InitLookup(0, nullptr, nullptr, {}, ui->PL_OneQuery, ui->Box_Department,
                                     QStringLiteral("aa_department"), QStringLiteral("departmentid"),
                                     QStringLiteral("*"), QStringLiteral("departmentid"), {});
    });

    // the rights grid and its menu
    QTableWidget *grid = ui->StringGrid1;
    // row 0 of the rights model (the captions) is the table's header, so it
    // stays in view; table row r - 1 shows module row r
    grid->setItemDelegate(new RightsGridDelegate(grid, 1));
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setShowGrid(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->viewport()->installEventFilter(this);
    // CurRow holds the module row, one more than the table row. With no current cell (-1) it
    // becomes 0, which MarkRowCells refuses; CurCol never goes below 0.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        CurRow = row < 0 ? 0 : row + 1;
        CurCol = qMax(column, 0);
    });
    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("添加所有权限"), this, [this] { MarkAllCells(true); })->setObjectName("N4");
    PopupMenu2->addAction(QStringLiteral("清除所有权限"), this, [this] { MarkAllCells(false); })->setObjectName("N5");
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(QStringLiteral("添加本行所有权限"), this, [this] { MarkRowCells(true); })->setObjectName("N7");
    PopupMenu2->addAction(QStringLiteral("清除本行所有权限"), this, [this] { MarkRowCells(false); })->setObjectName("N8");
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(QStringLiteral("添加本列所有权限"), this, [this] { MarkColumnCells(true); })->setObjectName("N10");
    PopupMenu2->addAction(QStringLiteral("清除本列所有权限"), this, [this] { MarkColumnCells(false); })->setObjectName("N11");
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &at) { PopupMenu2->popup(grid->viewport()->mapToGlobal(at)); });
    SetUpRightsGrid();

    // Read once here; the same value sets the administrator box, the rights tab and what
    // completeValues sends.
    mayChangeRights_ = MayChangeRights();
    ui->CB_GLY->setEnabled(mayChangeRights_);
    ui->PageControl1->setTabVisible(1, mayChangeRights_);
    ui->AID_Right->hide();

    EditorSetup s;
    s.table = QStringLiteral("aa_staff");
    s.key = QStringLiteral("staffid");
    s.codeColumn = QStringLiteral("tablecode");
    s.codeCaption = QStringLiteral("员工编号");
    s.numberingScheme = kStaffNumberingScheme;
    s.labelGrid = QStringLiteral("员工目录主项");
    s.labelPanels = {ui->Panel1, ui->TabSheet1};
    s.labelIndicator = ui->AID_Label;
    s.addRight = QStringLiteral("0100403");
    s.editRight = QStringLiteral("0100404");
    s.useStandardButtons(this);
    s.firstField = ui->Edit1;
    // Called last, once every control is bound and the rights state is known.
    setUpEditor(s); // (联系电话's Enter leads to 基本信息: the shared handling brings the page up)
}

TFrm_AA_StaffEdit1::~TFrm_AA_StaffEdit1() = default;

void TFrm_AA_StaffEdit1::setSaveNewVisible(bool visible)
{
    ui->BitBtn1->setVisible(visible);
}

bool TFrm_AA_StaffEdit1::rightsVisible() const
{
    return ui->PageControl1->isTabVisible(1);
}

QTableWidget *TFrm_AA_StaffEdit1::rightsGrid() const
{
    return ui->StringGrid1;
}

// ---------------------------------------------------------------- record

void TFrm_AA_StaffEdit1::afterShowRecord(bool fill)
{
    // With fill true a loaded record is shown. Otherwise a new record is prepared: PresetName is
    // used once and cleared, while PresetDepartment stays for the next new record.
    if (fill) {
        ui->Box_Sex->setCurrentText(FDM_Edit1.fieldText(u"sex"));
        ui->Box_EDU->setCurrentText(FDM_Edit1.fieldText(u"education"));
        ui->Edit_D1->setDateText(StoredDateText(FDM_Edit1, QStringLiteral("birthday")));
        ui->Edit_D2->setDateText(StoredDateText(FDM_Edit1, QStringLiteral("entrydate")));
        ui->Edit_D3->setDateText(StoredDateText(FDM_Edit1, QStringLiteral("leavedate")));
        ui->LB_UpdateLog->setText(FDM_Edit1.fieldText(u"updateop") + QStringLiteral("最后更新于") +
                                  FDM_Edit1.fieldText(u"updatetime"));
        ui->LB_UpdateLog->show();
    } else {
        ui->Edit1->setText(PresetName);
        PresetName.clear();
        ui->Box_Department->setText(PresetDepartment);
        // Both index -1 and empty edit text are set, so neither box shows a value.
        ui->Box_Sex->setCurrentIndex(-1);
        ui->Box_Sex->setEditText(QString());
        ui->Box_EDU->setCurrentIndex(-1);
        ui->Box_EDU->setEditText(QString());
        for (NullableDateEdit *d : {ui->Edit_D1, ui->Edit_D2, ui->Edit_D3})
            d->clear();
        ui->LB_UpdateLog->hide();
    }
    if (!rightsStarted_) { // once: the marks stay for the next new employee
        rightsStarted_ = true;
        // A new employee loads its rights with staff id 0.
        StartLoadRights(fill ? FDM_Edit1.fieldInt(u"staffid") : 0);
    }
}

bool TFrm_AA_StaffEdit1::checkBeforeSave(SaveMode mode)
{
    // The name is always required; the code is required only when updating.
    if (!requireFilled(ui->Edit1, ui->Label11))
        return false;
    if (mode == SaveMode::UpdateAndClose && !requireFilled(ui->Edit3, ui->Label1))
        return false;
    return true;
}

// With withLoaded, each field carries its stored value next to the current one; otherwise the
// stored value is null. An empty date box is sent as a null value, not as empty text.
QList<StaffField> TFrm_AA_StaffEdit1::unboundFields(bool withLoaded) const
{
    QList<StaffField> fields;
    const auto loaded = [&](const QString &column) {
        return withLoaded && FDM_Edit1.isActive() && FDM_Edit1.recNo() >= 0 ? FDM_Edit1.fieldValue(column) : QVariant();
    };
    fields << StaffField{QStringLiteral("sex"), StaffField::Text, ui->Box_Sex->currentText(), loaded(QStringLiteral("sex"))};
    fields << StaffField{QStringLiteral("education"), StaffField::Text, ui->Box_EDU->currentText(),
                         loaded(QStringLiteral("education"))};
    const NullableDateEdit *dates[] = {ui->Edit_D1, ui->Edit_D2, ui->Edit_D3};
    for (int i = 0; i < 3; ++i) {
        const QString column = QString::fromLatin1(kDateColumns[i].column);
        const QString text = dates[i]->dateText();
        fields << StaffField{column, StaffField::Date, text.isEmpty() ? QVariant() : QVariant(text),
                             withLoaded ? QVariant(StoredDateText(FDM_Edit1, column)) : QVariant()};
    }
    return fields;
}

// On the UI thread, once the checks passed: the rights changes go into
// FDM_Right and the change set is built from the boxes.
void TFrm_AA_StaffEdit1::completeValues(EditorValues &values, SaveMode mode)
{
    // After the changes are written into FDM_Right, the grid is redrawn from marks.
    if (mayChangeRights_ && FDM_Right.isActive() && marks.HasRightChanges()) {
        marks.ApplyRightChanges(FDM_Right);
        ShowRightsPage();
    }
    StaffSaveRequest r;
    r.update = mode == SaveMode::UpdateAndClose;
    r.staffId = values.key.toLongLong();
    r.code = values.code;
    r.loadedCode = values.loadedCode;
    for (const EditorField &f : values.fields) {
        // The code travels in code and loadedCode, not in the field list.
        if (f.column == QLatin1String("tablecode"))
            continue;
        // The administrator flag is sent on its own; a null stored value counts as not an
        // administrator.
        if (f.column == QLatin1String("gly_flag")) {
            r.administratorFlag = f.value.toInt() != 0;
            r.loadedAdministratorFlag = !f.loaded.isNull() && f.loaded.toInt() != 0;
            continue;
        }
        // Any other bound column whose name ends in "flag", such as useflag or loginflag, is sent
        // as a Flag; the rest are sent as Text.
        const StaffField::Kind kind = f.column.endsWith(QLatin1String("flag")) ? StaffField::Flag : StaffField::Text;
        r.fields << StaffField{f.column, kind, f.value, f.loaded};
    }
    // Stored values for the unbound fields are added only when updating.
    r.fields << unboundFields(r.update);
    r.mayChangeRights = mayChangeRights_;
    r.operatorName = values.op.name;
    r.now = QDateTime::currentDateTime();
    pending_ = BuildStaffChangeSet(r, &FDM_Right);
}

// On the worker: the change set saved, the employee read back.
QString TFrm_AA_StaffEdit1::saveRecord(const EditorValues &values, SaveMode, MemTable &saved)
{
    const SaveReply reply = SaveChangeSet(pending_, values.op);
    // A failed save returns the reply's message as the error text; empty text means the save
    // succeeded.
    if (!reply.ok())
        return reply.msg;
    ReadSavedStaff(saved, reply.key);
    return {};
}

// ---------------------------------------------------------------- rights grid

void TFrm_AA_StaffEdit1::SetUpRightsGrid()
{
    QTableWidget *grid = ui->StringGrid1;
    grid->clear();
    grid->setColumnCount(kLastRightColumn + 1);
    grid->setRowCount(kRightModuleCount);
    // the widths fit the tab, so the row numbers and module names stay in view
    grid->setColumnWidth(0, 25);
    grid->setColumnWidth(1, 150);
    for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
        grid->setColumnWidth(c, 64);
    QStringList captions{QStringLiteral("序"), QStringLiteral("模块名称")};
    captions << RightColumnNames();
    grid->setHorizontalHeaderLabels(captions);
    const auto put = [grid](int row, int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // put takes the 1-based module row; module 1, for example, goes to table row 0.
        grid->setItem(row - 1, column, item);
    };
    for (int r = 1; r <= kRightModuleCount; ++r) {
        put(r, 0, QString::number(r));
        put(r, 1, RightModuleNames().at(r - 1));
        for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
            put(r, c, QString());
    }
    // marks are cleared so they match the empty cells.
    marks.clear();
}

// The spinner shows while LoadStaffRights runs on the worker. On success FDM_Right takes the rows,
// marks are rebuilt from each row's tablecode, the grid is redrawn and rightsLoaded_ is set; the
// last callback stops and hides the spinner.
void TFrm_AA_StaffEdit1::StartLoadRights(qint64 staffId)
{
    ui->AID_Right->show();
    ui->AID_Right->start();
    workers().load<MemTable>(
        QString(),
        [staffId](MemTable &rows) { LoadStaffRights(rows, staffId); },
        [this](MemTable &rows) {
            FDM_Right.swapContents(rows);
            FDM_Right.setCachedUpdates(true);
            QStringList codes;
            for (int r = 0; r < FDM_Right.rowCount(); ++r)
                codes << FDM_Right.value(r, u"tablecode").toString();
            marks.clear();
            marks.load(codes);
            ShowRightsPage();
            rightsLoaded_ = true;
        },
        [this] {
            ui->AID_Right->stop();
            ui->AID_Right->hide();
        });
}

void TFrm_AA_StaffEdit1::showCell(int row, int column)
{
    // Takes a module row; when there is no item there (row 0 or a row past the end), nothing is
    // drawn.
    if (QTableWidgetItem *item = ui->StringGrid1->item(row - 1, column))
        item->setText(marks.current(row, column) ? kRightMark : QString());
}

void TFrm_AA_StaffEdit1::ShowRightsPage()
{
    RightsPage = kRightsPage;
    for (int r = 1; r <= kRightModuleCount; ++r)
        for (int c = kFirstRightColumn; c <= kLastRightColumn; ++c)
            showCell(r, c);
}

void TFrm_AA_StaffEdit1::ToggleCell(int row, int column)
{
    // A press on the number column, the name column or a row out of range changes nothing.
    if (row < 1 || row > kRightModuleCount || column < kFirstRightColumn || column > kLastRightColumn)
        return;
    marks.toggle(row, column);
    showCell(row, column);
}

void TFrm_AA_StaffEdit1::MarkAllCells(bool granted)
{
    marks.markAll(granted);
    ShowRightsPage();
}

void TFrm_AA_StaffEdit1::MarkRowCells(bool granted)
{
    // CurRow 0 means there is no current cell.
    if (CurRow < 1)
        return;
    marks.markRow(CurRow, granted);
    ShowRightsPage();
}

void TFrm_AA_StaffEdit1::MarkColumnCells(bool granted)
{
    // Columns before kFirstRightColumn hold the number and the name, not marks.
    if (CurCol < kFirstRightColumn)
        return;
    marks.markColumn(CurCol, granted);
    ShowRightsPage();
}

bool TFrm_AA_StaffEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->StringGrid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        // only a left press on a mark cell toggles it; a right press opens the menu
        const auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex at = ui->StringGrid1->indexAt(e->position().toPoint());
        // indexAt gives a 0-based row, so at.row() + 1 is the module row.
        if (e->button() == Qt::LeftButton && at.isValid())
            ToggleCell(at.row() + 1, at.column());
        // Returning false lets the grid handle the press too, so the current cell still moves.
        return false;
    }
    if (watched == ui->Edit9 && event->type() == QEvent::FocusOut) {
        // Edit_D1 is overwritten only when a birth date can be read from the trimmed ID number;
        // otherwise it keeps its value.
        const QString birth = BirthDateFromIdCard(ui->Edit9->text().trimmed());
        if (!birth.isEmpty())
            ui->Edit_D1->setDateText(birth);
    }
    // Edit9's focus-out, like every other event, also goes on to the base filter.
    return EditorDialog::eventFilter(watched, event);
}
