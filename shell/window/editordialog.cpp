/*
 * A base record editor dialog that binds form controls to the columns of one table. A subclass
 * binds its controls and then calls setUpEditor with the buttons, key and table names. The first
 * show loads the record by key on a worker into FDM_Edit1 and fills the controls, and a snapshot
 * of the shown values then decides whether closing should ask. Saving gathers the controls into
 * EditorValues and passes them through the subclass's check and completion hooks. It writes them
 * on a worker through InsertRecord or UpdateRecord, then copies the row read back into the target
 * table at the grid's row. Every way of closing passes through done(), which may offer to save
 * first.
 */
#include "shell/window/editordialog.h"

#include "core/auth/operator.h"
#include "core/db/records.h"
#include "core/globals.h"
#include "core/save/changeset.h"
#include "core/util/datetext.h"
#include "core/util/infobox.h"
#include "core/util/numbertext.h"
#include "core/util/textutil.h"
#include "shell/dialogs/activityindicator.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/entermovesfocus.h"
#include "shell/dialogs/nullabledateedit.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridlayout.h"
#include "shell/grid/labelcaptions.h"
#include "shell/lookup/lookuppopup.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// Null and empty text both count as empty, so a skipWhenEmpty column is left out of an insert
// either way.
bool IsEmptyValue(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty();
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    return !EditedValueDiffers(a, b);
}

} // namespace

// One bound control. kind selects how the value is read and written, and textColumn names the
// field holding a pick box's display text. empty is the value shown for a new record. control is a
// QPointer, so a control destroyed before the dialog reads as null and is skipped.
struct EditorDialog::Binding {
    enum Kind { Text, Memo, Number, Index, Flag, Date, Pick, NullDate, Choice };
    Kind kind = Text;
    QPointer<QWidget> control;
    QString column;
    QString textColumn;
    QVariant empty;
    bool skipWhenEmpty = false;
};

bool EditorField::changed() const
{
    // always marks a value set through EditorValues::set; such a value is written even when it
    // equals the loaded one.
    return always || !SameValue(value, loaded);
}

const EditorField *EditorValues::field(const QString &column) const
{
    // Columns match case-insensitively and the first match wins.
    for (const EditorField &f : fields)
        if (f.column.compare(column, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QVariant EditorValues::value(const QString &column) const
{
    const EditorField *f = field(column);
    // An unknown column yields an invalid QVariant.
    return f ? f->value : QVariant();
}

// An existing field keeps its loaded value and takes only the new value; a new one is appended
// without a loaded value. Either way it is forced into an update.
void EditorValues::set(const QString &column, const QVariant &value)
{
    for (EditorField &f : fields) {
        if (f.column.compare(column, Qt::CaseInsensitive) == 0) {
            f.value = value;
            f.always = true;
            return;
        }
    }
    EditorField f;
    f.column = column;
    f.value = value;
    f.always = true;
    fields << f;
}

// ---------------------------------------------------------------- life

EditorDialog::EditorDialog(QWidget *parent) : WorkerDialog(parent) {}

EditorDialog::~EditorDialog()
{
    // Waits for the load, label and save workers, whose callbacks use the dialog's members.
    workers().cancelAndWait();
}

void EditorDialog::setTarget(MemTable *table, DataGrid *grid)
{
    target_ = table;
    targetGrid_ = grid;
}

void EditorDialog::setUpEditor(const EditorSetup &setup)
{
    // setUpEditor must follow every bind call and enter-order change, because the Enter chain
    // below is wired from enterOrder_ as it stands now.
    setup_ = setup;
    if (setup_.privateBusyWindow)
        workers().usePrivateBusyWindow();
    // The label spinner stays hidden until a label load starts in showEvent.
    if (setup_.labelIndicator)
        setup_.labelIndicator->hide();
    if (setup_.saveNew)
        connect(setup_.saveNew, &QAbstractButton::clicked, this, &EditorDialog::SaveNewClick);
    if (setup_.saveClose)
        connect(setup_.saveClose, &QAbstractButton::clicked, this, &EditorDialog::SaveCloseClick);
    if (setup_.cancel)
        connect(setup_.cancel, &QAbstractButton::clicked, this, [this] {
            closing_ = true; // 取消退出: nothing is asked
            reject();
        });
    // Enter walks the controls in binding order, the last one to the buttons.
    for (qsizetype i = 0; i + 1 < enterOrder_.size(); ++i)
        MoveFocusOnEnter(enterOrder_[i], enterOrder_[i + 1]);
    // (a description box keeps its Enter for new lines)
    if (!enterOrder_.isEmpty() && !qobject_cast<QTextEdit *>(enterOrder_.last())) {
        QWidget *last = enterOrder_.last();
        // From the last control, Enter goes on to the Save and New, Save and Close and Cancel
        // buttons.
        MoveFocusOnEnter(last, QList<QWidget *>{setup_.saveNew, setup_.saveClose, setup_.cancel});
    }
}

void EditorSetup::useStandardButtons(QWidget *dialog)
{
    // The buttons are found by the object names BitBtn1, BitBtn2 and BitBtn3 among the dialog's
    // children; one that is not found stays null and is not connected by setUpEditor.
    saveNew = dialog->findChild<QAbstractButton *>(QStringLiteral("BitBtn1"));
    saveClose = dialog->findChild<QAbstractButton *>(QStringLiteral("BitBtn2"));
    cancel = dialog->findChild<QAbstractButton *>(QStringLiteral("BitBtn3"));
}

void EditorDialog::prepareToShow() {}

void EditorDialog::showEvent(QShowEvent *event)
{
    // prepareToShow runs before the base show, and only on the first show, so a subclass can set
    // things up before the window appears.
    if (!started_)
        prepareToShow();
    WorkerDialog::showEvent(event);
    // Later shows, after the dialog was hidden, do nothing more: the record and the labels load
    // once.
    if (started_)
        return;
    started_ = true;
    // A button is disabled by rights only when the setup names a right; with none, it stays as the
    // form left it.
    if (setup_.saveNew && !setup_.addRight.isEmpty())
        setup_.saveNew->setEnabled(HasRight(setup_.addRight));
    if (setup_.saveClose && !setup_.editRight.isEmpty())
        setup_.saveClose->setEnabled(HasRight(setup_.editRight));
    // Only an edit (EditFlag 1) with a current target row takes a key. A new record keeps key_
    // invalid, which recordCondition turns into 0.
    if (EditFlag == 1 && target_ && target_->isActive() && target_->recNo() >= 0) {
        // The grid's current source row is preferred to the table's own position; the table's
        // recNo is used without a grid or when the grid has no current row.
        int row = targetGrid_ ? targetGrid_->currentSourceRow() : -1;
        if (row < 0)
            row = target_->recNo();
        key_ = target_->value(row, setup_.key);
    }
    startLoad();
    if (!setup_.labelGrid.isEmpty()) {
        if (auto *spinner = qobject_cast<ActivityIndicator *>(setup_.labelIndicator)) {
            spinner->show();
            spinner->start();
        }
        // The grid name and session are copied for the worker, which does not touch the dialog.
        const QString grid = setup_.labelGrid;
        const Session session = CurrentSession();
        workers().load<MemTable>(
            QString(), [grid, session](MemTable &labels) { LoadLabelConfig(session, grid, labels); },
            [this](MemTable &labels) {
                // Without listed panels the captions are applied over the whole dialog; with
                // panels, only inside them.
                if (setup_.labelPanels.isEmpty())
                    ApplyLabelCaptions(this, labels);
                for (QWidget *panel : setup_.labelPanels)
                    ApplyLabelCaptions(panel, labels);
            },
            [this] {
                // The last step stops the spinner whether or not the labels loaded.
                if (auto *spinner = qobject_cast<ActivityIndicator *>(setup_.labelIndicator)) {
                    spinner->stop();
                    spinner->hide();
                }
            });
    }
}

// ---------------------------------------------------------------- binding

void EditorDialog::bind(Binding b)
{
    // Every bound control joins the Enter order in binding order. The control is taken before b is
    // moved into the list, since the moved-from binding would be empty.
    enterOrder_ << b.control.data();
    bindings_ << std::move(b);
}

void EditorDialog::bindText(QLineEdit *edit, const QString &column, const QString &empty, bool skipWhenEmpty)
{
    bind({Binding::Text, edit, column, {}, empty, skipWhenEmpty});
}

void EditorDialog::bindText(QTextEdit *edit, const QString &column, bool skipWhenEmpty)
{
    bind({Binding::Memo, edit, column, {}, QString(), skipWhenEmpty});
}

void EditorDialog::bindNumber(QLineEdit *edit, const QString &column, double empty)
{
    bind({Binding::Number, edit, column, {}, empty, false});
}

void EditorDialog::bindIndex(QComboBox *box, const QString &column, int empty)
{
    bind({Binding::Index, box, column, {}, empty, false});
}

void EditorDialog::bindFlag(QCheckBox *box, const QString &column, bool empty)
{
    // A flag's empty value is stored as 1 or 0, the same form controlValue reads back, so an
    // untouched new record compares equal.
    bind({Binding::Flag, box, column, {}, empty ? 1 : 0, false});
}

void EditorDialog::bindDate(QDateEdit *edit, const QString &column)
{
    // A plain date has a null empty value, which setControlValue turns into today.
    bind({Binding::Date, edit, column, {}, QVariant(), false});
}

void EditorDialog::bindDate(NullableDateEdit *edit, const QString &column)
{
    // A nullable date is marked skipWhenEmpty, so when it is cleared it is left out of an insert.
    bind({Binding::NullDate, edit, column, {}, QVariant(), true});
}

void EditorDialog::bindChoice(QComboBox *box, const QString &column, const QString &empty, bool skipWhenEmpty)
{
    bind({Binding::Choice, box, column, {}, empty, skipWhenEmpty});
}

void EditorDialog::bindPick(PopupEditBox *box, const QString &column, const QString &textColumn)
{
    // A pick's empty value is tag 0; when a row is loaded, textColumn supplies the text shown for
    // the tag.
    bind({Binding::Pick, box, column, textColumn, 0, false});
}

void EditorDialog::addToEnterOrder(QWidget *control)
{
    enterOrder_ << control;
}

void EditorDialog::leaveOutOfEnterOrder(QWidget *control)
{
    enterOrder_.removeAll(control);
}

void EditorDialog::setEnterOrder(const QList<QWidget *> &controls)
{
    enterOrder_ = controls;
}

QVariant EditorDialog::controlValue(const Binding &b) const
{
    // A destroyed control reads as an invalid value.
    QWidget *w = b.control;
    if (!w)
        return {};
    switch (b.kind) {
    case Binding::Text:
        return static_cast<QLineEdit *>(w)->text();
    case Binding::Memo:
        return static_cast<QTextEdit *>(w)->toPlainText();
    case Binding::Number:
        return ReadTypedNumber(static_cast<QLineEdit *>(w)->text());
    case Binding::Index:
        return static_cast<QComboBox *>(w)->currentIndex();
    case Binding::Flag:
        return static_cast<QCheckBox *>(w)->isChecked() ? 1 : 0;
    case Binding::Date:
        // Dates are read as text in the program's date form, and so are compared and saved that
        // way.
        return DateText(static_cast<QDateEdit *>(w)->date());
    case Binding::Pick:
        return static_cast<PopupEditBox *>(w)->tag();
    case Binding::NullDate: {
        const QString text = static_cast<NullableDateEdit *>(w)->dateText();
        // A cleared nullable date gives a null value, not an empty string.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Binding::Choice:
        // A choice yields the shown text, not the index.
        return static_cast<QComboBox *>(w)->currentText();
    }
    return {};
}

void EditorDialog::setControlValue(const Binding &b, const QVariant &value, const QVariant &text)
{
    QWidget *w = b.control;
    if (!w)
        return;
    switch (b.kind) {
    case Binding::Text:
        static_cast<QLineEdit *>(w)->setText(value.toString());
        break;
    case Binding::Memo:
        static_cast<QTextEdit *>(w)->setPlainText(value.toString());
        break;
    case Binding::Number:
        // plain decimal, so that the shown text reads back as the same number
        static_cast<QLineEdit *>(w)->setText(GeneralNumberText(value.toDouble()));
        break;
    case Binding::Index:
        static_cast<QComboBox *>(w)->setCurrentIndex(value.toInt());
        break;
    case Binding::Flag:
        static_cast<QCheckBox *>(w)->setChecked(value.toInt() != 0);
        break;
    case Binding::Date: {
        // Both a null value and text that does not parse fall back to today.
        const QDate d = value.isNull() ? QDate::currentDate() : ParseDateText(value.toString());
        static_cast<QDateEdit *>(w)->setDate(d.isValid() ? d : QDate::currentDate());
        break;
    }
    case Binding::Pick:
        // The pick box takes the key as its tag and the display text from textColumn; for a new
        // record that text is empty.
        static_cast<PopupEditBox *>(w)->setTag(value.toInt());
        static_cast<PopupEditBox *>(w)->setText(text.toString());
        break;
    case Binding::NullDate:
        static_cast<NullableDateEdit *>(w)->setDateText(value.toString());
        break;
    case Binding::Choice: {
        auto *box = static_cast<QComboBox *>(w);
        // Text that is not among the items gives -1 from findText, which leaves the box with no
        // selection.
        box->setCurrentIndex(box->findText(value.toString()));
        break;
    }
    }
}

void EditorDialog::showRecord(bool fill)
{
    // With fill false, as after Save and New, the empty values are shown even if FDM_Edit1 still
    // holds a row.
    const bool hasRow = fill && FDM_Edit1.isActive() && FDM_Edit1.recNo() >= 0;
    for (const Binding &b : bindings_) {
        if (hasRow) {
            setControlValue(b, FDM_Edit1.fieldValue(b.column),
                            b.textColumn.isEmpty() ? QVariant() : FDM_Edit1.fieldValue(b.textColumn));
        } else {
            setControlValue(b, b.empty, QString());
        }
    }
    // The hook learns whether a real row was shown and may change the controls before the snapshot
    // is taken, so its changes do not count as edits.
    afterShowRecord(hasRow);
    remember();
}

void EditorDialog::remember()
{
    // shown_ is indexed like bindings_, one value per binding.
    shown_.clear();
    for (const Binding &b : bindings_)
        shown_ << controlValue(b);
}

bool EditorDialog::hasChanges() const
{
    // Each binding's current value is compared with the snapshot taken by remember after the last
    // fill.
    for (qsizetype i = 0; i < bindings_.size(); ++i)
        if (!SameValue(controlValue(bindings_[i]), shown_.value(i)))
            return true;
    return false;
}

EditorValues EditorDialog::currentValues() const
{
    EditorValues v;
    // Loaded values exist only for an edit with a row; on a new record each field's loaded value
    // is invalid.
    const bool hasRow = EditFlag == 1 && FDM_Edit1.isActive() && FDM_Edit1.recNo() >= 0;
    for (const Binding &b : bindings_) {
        EditorField f;
        f.column = b.column;
        f.value = controlValue(b);
        f.loaded = hasRow ? FDM_Edit1.fieldValue(b.column) : QVariant();
        f.skipWhenEmpty = b.skipWhenEmpty;
        v.fields << f;
    }
    // The key goes with the values only for an edit; a new record carries none.
    if (EditFlag == 1)
        v.key = key_;
    v.op = CurrentOperator();
    if (!setup_.codeColumn.isEmpty()) {
        // code is the current value of the bound code column, and loadedCode is the row's text of
        // it; the update compares the two to decide whether to check for a duplicate.
        v.code = v.value(setup_.codeColumn).toString();
        v.loadedCode = hasRow ? FDM_Edit1.fieldText(setup_.codeColumn) : QString();
    }
    return v;
}

// ---------------------------------------------------------------- load

SqlCondition EditorDialog::recordCondition(const QVariant &key) const
{
    // An invalid key becomes 0, so a new record is queried with key 0.
    return SqlCondition(setup_.key + QStringLiteral("=?"), {key.isValid() ? key : QVariant(0)});
}

void EditorDialog::startLoad()
{
    const SqlCondition condition = recordCondition(key_);
    // The view, when set, is read instead of the table, both here and when a saved row is read
    // back.
    const QString from = setup_.viewFrom.isEmpty() ? setup_.table : setup_.viewFrom;
    const QString columns = setup_.viewColumns;
    const QString order = setup_.key + QStringLiteral(" asc");
    workers().start(
        gWaitTextLoading,
        [this, condition, from, columns, order](const WorkerLink &link) {
            MemTable record;
            const QueryCounts counts =
                OpenQueryToMemTable(record, kQueryAll, from, columns, order, 1, condition.sql, condition.params);
            // The swap and the fill run on the UI thread before any error is thrown, so the
            // controls are set even when the query failed.
            link.ui([&] {
                FDM_Edit1.swapContents(record);
                showRecord(true); // a new record finds no row and is reset
            });
            if (!counts.error.isEmpty())
                throw WorkerFailure(QStringLiteral("加载数据失败！\r\n") + counts.error, true);
        },
        [this] { focusFirstField(); });
}

void EditorDialog::afterShowRecord(bool) {}

void EditorDialog::focusFirstField()
{
    // An explicit firstField wins; otherwise the first control of the Enter order is used, and
    // nothing when that order is empty.
    QWidget *first = setup_.firstField ? setup_.firstField : enterOrder_.value(0);
    if (first)
        FocusAtEnd(first);
}

// ---------------------------------------------------------------- save

bool EditorDialog::checkBeforeSave(SaveMode)
{
    return true;
}

void EditorDialog::completeValues(EditorValues &, SaveMode) {}

bool EditorDialog::refuse(QWidget *field, const QString &text)
{
    // refuse always returns false, so a check can end with return refuse(...).
    ShowInfoBox(text);
    if (field)
        FocusAtEnd(field);
    return false;
}

bool EditorDialog::requireFilled(QWidget *field, const QLabel *label)
{
    QString text;
    bool pick = false;
    // A line edit that is also a PopupEditBox gets the 请重新选择 wording, as a combo box does.
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        text = edit->text();
        pick = qobject_cast<PopupEditBox *>(field) != nullptr;
    } else if (auto *memo = qobject_cast<QTextEdit *>(field)) {
        text = memo->toPlainText();
    } else if (auto *box = qobject_cast<QComboBox *>(field)) {
        text = box->currentText();
        pick = true;
    }
    // Text made only of blanks counts as empty.
    if (!TrimBlanks(text).isEmpty())
        return true;
    // The caption is the label's text without its last character (DropLastChar), to which the
    // message is appended.
    const QString caption = label ? DropLastChar(label->text()) : QString();
    return refuse(field, caption + (pick ? QStringLiteral("不能为空，请重新选择！") : QStringLiteral("不能为空，请重新输入！")));
}

bool EditorDialog::requireNumber(QLineEdit *field, const QLabel *label, int rules)
{
    // A read-only field is not checked at all.
    if (field->isReadOnly())
        return true;
    const QString text = field->text().trimmed();
    // rules is a bit mask; empty text passes here only with AllowEmpty.
    if (text.isEmpty() && (rules & AllowEmpty))
        return true;
    const QString caption = label ? DropLastChar(label->text()) : QString();
    double value = 0;
    if (!ReadNumberText(text, &value))
        return refuse(field, caption + QStringLiteral("不是有效的数字，请重新输入！"));
    // Zero passes without AllowNegative; only values below zero are refused.
    if (value < 0 && !(rules & AllowNegative))
        return refuse(field, caption + QStringLiteral("不能为负数，请重新输入！"));
    return true;
}

void EditorDialog::SaveNewClick()
{
    // A click while a worker runs, or on a button disabled by rights, is ignored.
    if (isBusy() || (setup_.saveNew && !setup_.saveNew->isEnabled()))
        return;
    startSave(SaveMode::SaveAndNew);
}

void EditorDialog::SaveCloseClick()
{
    if (isBusy() || (setup_.saveClose && !setup_.saveClose->isEnabled()))
        return;
    // Save and Close inserts for a new record and updates for an edit.
    startSave(EditFlag == 1 ? SaveMode::UpdateAndClose : SaveMode::InsertAndClose);
}

void EditorDialog::startSave(SaveMode mode)
{
    // The mode is recorded even when the check below refuses the save.
    lastSaveMode_ = mode;
    if (!checkBeforeSave(mode))
        return;
    EditorValues values = currentValues();
    // completeValues lets a subclass add or override values; values set through EditorValues::set
    // are forced into an update.
    completeValues(values, mode);
    struct Outcome {
        QString result;
        MemTable saved;
    };
    // The outcome is shared between the worker and the UI step, so the table read back outlives
    // the worker's function and is handed over in one piece.
    auto outcome = std::make_shared<Outcome>();
    workers().start(
        gWaitTextSaving,
        [this, values, mode, outcome](const WorkerLink &) { outcome->result = saveRecord(values, mode, outcome->saved); },
        [this, values, mode, outcome] {
            // A non-empty result is error text: the dialog stays open with focus on the first
            // field.
            if (!outcome->result.isEmpty()) {
                refuse(setup_.firstField ? setup_.firstField : enterOrder_.value(0), outcome->result);
                return;
            }
            takeSaved(outcome->saved, values, mode);
        });
}

// The default save of one table: a new record is inserted with its bound
// columns (an empty code numbered when the setup names a scheme), an
// existing one updated in the columns that changed; both read the row back
// through the view.
QString EditorDialog::saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved)
{
    const RecordReload reload{&saved, setup_.viewFrom.isEmpty() ? setup_.table : setup_.viewFrom,
                              setup_.viewColumns};
    const bool hasCode = !setup_.codeColumn.isEmpty();
    const auto isCode = [&](const QString &column) {
        return hasCode && column.compare(setup_.codeColumn, Qt::CaseInsensitive) == 0;
    };
    // Save and New and Insert and Close both insert; only UpdateAndClose updates.
    if (mode != SaveMode::UpdateAndClose) {
        InsertRecordRequest r;
        r.table = setup_.table;
        r.keyColumn = setup_.key;
        r.caption = setup_.codeCaption;
        r.op = values.op;
        r.reload = reload;
        for (const EditorField &f : values.fields) {
            // The code column is skipped here and added last; empty values of skipWhenEmpty
            // bindings are left out.
            if (isCode(f.column) || (f.skipWhenEmpty && IsEmptyValue(f.value)))
                continue;
            r.columns << f.column;
            r.values << f.value;
        }
        // The setup's fixed values are added to every new record after the bound ones.
        for (const auto &[column, value] : setup_.newRecordValues) {
            r.columns << column;
            r.values << value;
        }
        if (hasCode) {
            r.columns << setup_.codeColumn; // last: numbering appends its value
            // A typed code is written as it is; an empty code is numbered only when a scheme above
            // 0 is set, and is otherwise written empty.
            if (!values.code.isEmpty() || setup_.numberingScheme <= 0)
                r.values << values.code;
            else
                r.codeScheme = setup_.numberingScheme;
        }
        // With a code column, the duplicate condition is the same code within the setup's scope;
        // without one, it is key<0.
        r.duplicate = hasCode ? AndConditions(SqlCondition(setup_.codeColumn + QStringLiteral("=?"), {values.code}),
                                              setup_.duplicateScope)
                              : SqlCondition(setup_.key + QStringLiteral("<0"));
        return InsertRecord(r);
    }
    UpdateRecordRequest r;
    r.table = setup_.table;
    r.keyColumn = setup_.key;
    r.reload = reload;
    for (const EditorField &f : values.fields) {
        // Only changed fields, forced ones included, go into the update.
        if (!f.changed())
            continue;
        r.columns << f.column;
        r.values << f.value;
    }
    if (r.columns.isEmpty())
        return QString(); // nothing changed: nothing to write
    // The same key condition both checks that the row still exists and selects the row to update.
    r.existence = r.where = SqlCondition(setup_.key + QStringLiteral("=?"), {values.key});
    // The code is checked for a duplicate only when it changed, and the row itself is excluded by
    // key<>?.
    r.duplicate = hasCode && values.code != values.loadedCode
                      ? AndConditions(SqlCondition(setup_.codeColumn + QStringLiteral("=? and ") + setup_.key +
                                                       QStringLiteral("<>?"),
                                                   {values.code, values.key}),
                                      setup_.duplicateScope)
                      : SqlCondition(setup_.key + QStringLiteral("<0"));
    return UpdateRecord(r);
}

void EditorDialog::takeSaved(MemTable &saved, const EditorValues &values, SaveMode mode)
{
    // saved_ records that a save succeeded, even when the dialog stays open for another new
    // record.
    saved_ = true;
    // A row read back replaces the buffer; otherwise the form's own values are posted into it.
    if (saved.isActive() && saved.rowCount() > 0) {
        FDM_Edit1.swapContents(saved);
        FDM_Edit1.first();
    } else if (FDM_Edit1.isActive()) {
        // nothing read back: the form's values stand for the row
        if (FDM_Edit1.isEmpty())
            FDM_Edit1.append();
        else
            FDM_Edit1.edit();
        // Fields that the buffer lacks are skipped.
        for (const EditorField &f : values.fields)
            if (FDM_Edit1.hasField(f.column))
                FDM_Edit1.setFieldValue(f.column, f.value);
        FDM_Edit1.post();
    }
    copyToTarget(mode);
    afterSave(mode);
}

void EditorDialog::copyToTarget(SaveMode mode)
{
    MemTable *t = target_;
    if (!t || !t->isActive() || !FDM_Edit1.isActive() || FDM_Edit1.recNo() < 0)
        return;
    // Every mode except an update appends a new row to the target.
    const bool append = mode != SaveMode::UpdateAndClose;
    int row = -1;
    if (!append) {
        // The grid's current source row is the one replaced; a row out of range skips the copy.
        row = targetGrid_ ? targetGrid_->currentSourceRow() : t->recNo();
        if (row < 0 || row >= t->rowCount())
            return;
    }
    // Controls stay disabled for the whole copy and are re-enabled on both the failure and the
    // success path.
    t->disableControls();
    try {
        if (append) {
            t->append();
        } else {
            t->setRecNo(row);
            t->edit();
        }
        // Values are copied by name, in the target's own field order.
        for (int c = 0; c < t->fieldCount(); ++c) {
            const QString name = t->field(c).name;
            if (!FDM_Edit1.hasField(name))
                break; // the copy stops at the first field the record lacks
            t->setFieldValue(c, FDM_Edit1.fieldValue(name));
        }
        t->post();
    } catch (const std::exception &e) {
        // A failed copy cancels the half-filled append or edit before the message is shown.
        if (t->state() != MemTable::State::Browse)
            t->cancel();
        t->enableControls();
        ShowInfoBox(QString::fromUtf8(e.what()));
        return;
    }
    // The row reached is read before the controls are enabled again, then made current in the
    // grid.
    const int at = t->recNo();
    t->enableControls();
    if (targetGrid_ && at >= 0)
        targetGrid_->setCurrentSourceRow(at);
}

void EditorDialog::afterSave(SaveMode mode)
{
    // Both close modes accept the dialog; closing_ keeps done() from asking again.
    if (mode != SaveMode::SaveAndNew) {
        closing_ = true;
        accept();
        return;
    }
    // ready for the next new record, whatever the editor was opened for
    EditFlag = 0;
    // Save and New turns an edit into a new-record editor: the key is cleared, the buffer is
    // emptied, the controls show their empty values and a fresh snapshot is taken.
    key_ = QVariant();
    FDM_Edit1.clearRows();
    showRecord(false);
    focusFirstField();
}

// ---------------------------------------------------------------- closing

bool EditorDialog::askBeforeClosing()
{
    // The dialog closes without asking when closing is already decided, when the setup does not
    // ask, when a worker runs, or when nothing changed since the last fill.
    if (closing_ || !setup_.askOnClose || isBusy() || !hasChanges())
        return true;
    // The deciding button is Save and Close for an edit, otherwise Save and New, or Save and Close
    // when there is no Save and New; if rights disabled it, there is no question.
    QAbstractButton *decides = EditFlag == 1 ? setup_.saveClose : (setup_.saveNew ? setup_.saveNew : setup_.saveClose);
    if (decides && !decides->isEnabled())
        return true; // nothing could be saved anyway
    switch (AskYesNoCancel(this, kEditorCloseQuestion)) {
    case QuestionAnswer::Yes:
        // saved and closed once the save has succeeded; a failure keeps it open
        startSave(EditFlag == 1 ? SaveMode::UpdateAndClose : SaveMode::InsertAndClose);
        // Returning false keeps the dialog open; afterSave accepts it once the save succeeds.
        return false;
    case QuestionAnswer::No:
        return true;
    case QuestionAnswer::Cancel:
        return false;
    }
    return false;
}

void EditorDialog::done(int result)
{
    // Only a rejection (Esc, the close button, Cancel) may ask; an accept goes straight through.
    if (result == QDialog::Rejected && !askBeforeClosing())
        return;
    // The flag is reset so that a dialog shown again asks anew, and running workers are cancelled
    // before the dialog closes.
    closing_ = false;
    workers().cancel();
    QDialog::done(result);
}

void EditorDialog::reject()
{
    QDialog::reject(); // through done(), which asks and cancels
}

void EditorDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event); // through reject()
}
