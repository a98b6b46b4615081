#pragma once
// The editor base: what every modal add/edit window does, in one place.
//
// An editor derives from EditorDialog, binds its controls to the columns of
// its record in the constructor (after setupUi), fills an EditorSetup and
// calls setUpEditor(). The base then
// - loads the record on a worker into FDM_Edit1 (the row the opener's
//   current row names, or no row for a new record) and shows it in the
//   bound controls, or resets them for a new record;
// - loads the label captions of the list's grid layout on a worker and puts
//   them on the labels of the given panels;
// - moves the focus on Enter along the bound controls (the last one to the
//   first enabled save button);
// - enables 保存新增 and 保存退出 by the add and edit rights;
// - saves on a worker behind the busy window: by default through
//   InsertRecord / UpdateRecord (only the changed columns), reading the row
//   back through the view; an editor with details overrides saveRecord()
//   and saves a change set instead; a failure is shown and the editor stays;
// - copies the saved row into the opener's table (appended for a new
//   record, the current row for an existing one), so the list keeps its
//   place without reloading;
// - after 保存新增 is ready for the next new record (in add mode, whatever it
//   was opened for); after 保存退出 it closes;
// - asks "当前数据已更改，是否保存？" (Yes, No, Cancel) when it is closed with
//   changes, if the setup asks for that.
//
// A minimal editor:
//
//   TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(QWidget *parent)
//       : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_DepartmentEdit1>())
//   {
//       ui->setupUi(this);
//       bindText(ui->Edit1, QStringLiteral("name"));
//       bindText(ui->Edit2, QStringLiteral("tablecode"));
//       bindText(ui->Memo1, QStringLiteral("remark"));
//       EditorSetup s;
//       s.table = QStringLiteral("aa_department");
//       s.key = QStringLiteral("departmentid");
//       s.viewFrom = QStringLiteral("aa_department");
//       s.codeColumn = QStringLiteral("tablecode");
//       s.codeCaption = QStringLiteral("部门编号");
//       s.addRight = QStringLiteral("0101903");
//       s.editRight = QStringLiteral("0101904");
//       s.useStandardButtons(this); // BitBtn1 保存新增, BitBtn2 保存退出, BitBtn3 取消退出
//       s.askOnClose = true;
//       setUpEditor(s);
//   }
//   bool TFrm_Clt_DepartmentEdit1::checkBeforeSave(SaveMode) { return requireFilled(ui->Edit1, ui->Label1); }
//
// and the list opens it with
//
//   TFrm_Clt_DepartmentEdit1 editor(this);
//   editor.EditFlag = adding ? 0 : 1;
//   editor.setTarget(&FDM_Master1, ui->cxGrid1);
//   editor.exec();
//
// See shell/README.md.

#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/memtable.h"
#include "shell/dialogs/workerdialog.h"
#include "shell/grid/datagrid.h"
#include "shell/window/windowworkers.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

class NullableDateEdit;
class PopupEditBox;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTextEdit;

inline const QString kEditorCloseQuestion = QStringLiteral("当前数据已更改，是否保存？");

// What an editor tells its base once.
struct EditorSetup {
    QString table;       // the written table: "aa_chargeitem"
    QString key;         // its key column: "chargeitemid"
    QString viewFrom;    // what FDM_Edit1 holds: the table, or a view with its names (gChargeItemViewFrom)
    QString viewColumns = QStringLiteral("*");
    // Duplicate check and numbering of new records: the code column, its
    // caption for "<caption>重复！", and the numbering scheme that gives an
    // empty code its number (0: an empty code stays empty).
    QString codeColumn;
    QString codeCaption;
    int numberingScheme = 0;
    // A further condition of both duplicate checks: the part of the table
    // the code must be unique in ("typeflag=?" of a list that shares its
    // table with another).
    SqlCondition duplicateScope{};
    // Columns a new record gets besides its bound ones (the typeflag of such
    // a list); an update leaves them alone.
    QList<QPair<QString, QVariant>> newRecordValues{};

    // The grid layout whose captions the labels take, and where they are.
    QString labelGrid;
    QList<QWidget *> labelPanels; // empty: the whole dialog
    QWidget *labelIndicator = nullptr; // an ActivityIndicator shown while the labels load

    QString addRight;  // enables 保存新增
    QString editRight; // enables 保存退出
    QAbstractButton *saveNew = nullptr;   // BitBtn1 "保存新增(&S)"
    QAbstractButton *saveClose = nullptr; // BitBtn2 "保存退出(&A)" (or "保存(&S)")
    QAbstractButton *cancel = nullptr;    // BitBtn3 "取消退出(&C)" (closes without saving)
    // The three buttons found by their form names BitBtn1, BitBtn2, BitBtn3.
    void useStandardButtons(QWidget *dialog);

    // The control that takes the focus after a load, a reset and a failed
    // save (the caret after its text). Default: the first bound control.
    QWidget *firstField = nullptr;
    // Closing with changes asks kEditorCloseQuestion.
    bool askOnClose = false;
    // A busy window of the editor's own (editors shown before the main
    // window exists).
    bool privateBusyWindow = false;
};

// One bound column as the save step gets it: the value in the control now
// and the value loaded (null for a new record).
struct EditorField {
    QString column;
    QVariant value;
    QVariant loaded;
    bool skipWhenEmpty = false; // a new record leaves the column out while it is empty
    bool always = false;        // written by every save (stamps)
    bool changed() const;
};

// What the save step works with: a copy taken on the UI thread before the
// worker starts.
struct EditorValues {
    QList<EditorField> fields;
    QVariant key;         // the edited record's key; null for a new one
    QString code;         // the code column's value ("" when none)
    QString loadedCode;   // the code as loaded
    OperatorSnapshot op;  // the operator who saves (numbering, operation logs, stamps)

    const EditorField *field(const QString &column) const;
    QVariant value(const QString &column) const;
    // Extra columns (stamps such as updatetime and updateop): written in
    // both modes, always counted as changed.
    void set(const QString &column, const QVariant &value);
};

// The editor base is a WorkerDialog: its load and save run on the dialog's
// workers, behind the busy window, with the dialog disabled meanwhile.
class EditorDialog : public WorkerDialog {
    Q_OBJECT
public:
    // How a save ends: 保存新增 inserts and starts a further new record,
    // 保存退出 inserts (new record) or updates (existing record) and closes.
    enum class SaveMode { SaveAndNew = 0, InsertAndClose = 1, UpdateAndClose = 2 };
    // What requireNumber lets pass besides a number of at least 0 (flags).
    enum NumberRule { NonNegative = 0, AllowNegative = 1, AllowEmpty = 2 };

    explicit EditorDialog(QWidget *parent = nullptr);
    ~EditorDialog() override;

    // Set by the opener before showing: 0 a new record, 1 the record that
    // the target's current row names. After a 保存新增 the editor is in add
    // mode (0).
    int EditFlag = 0;
    // The opener's list: its current row names the record, and the saved row
    // goes into it. Both may be null (an editor without a list).
    void setTarget(MemTable *table, DataGrid *grid = nullptr);
    MemTable *targetTable() const { return target_; }

    MemTable FDM_Edit1; // the record as loaded or saved (one row of the view)
    // Set after a successful save.
    bool saved() const { return saved_; }
    // The key of the record shown (null for a new record).
    QVariant recordKey() const { return key_; }
    // The save running or last started (0 保存新增, 1 insert and close, 2
    // update and close: the numbers of SaveMode).
    SaveMode lastSaveMode() const { return lastSaveMode_; }
    // The bound controls differ from the record as shown last.
    bool hasChanges() const;
    // The values of the bound controls now.
    EditorValues currentValues() const;

    // The two save buttons (also for tests and keyboard users).
    void SaveNewClick();
    void SaveCloseClick();

    // Every way of closing ends here: with askOnClose and changes it asks
    // first; work still running is cancelled.
    void done(int result) override;
    // Esc and 取消退出 close also while a load of the labels runs.
    void reject() override;

protected:
    // --- binding (constructor) ----------------------------------------------
    // Each bound control shows and edits one column of FDM_Edit1; the order
    // of binding is the Enter order. `empty` is the value of a new record.
    void bindText(QLineEdit *edit, const QString &column, const QString &empty = {}, bool skipWhenEmpty = false);
    void bindText(QTextEdit *edit, const QString &column, bool skipWhenEmpty = false);
    // A number typed as text, read by ReadTypedNumber (what cannot be read
    // is 0); shown and written as a number (up to 15 digits).
    void bindNumber(QLineEdit *edit, const QString &column, double empty = 0);
    // The item index is the stored value.
    void bindIndex(QComboBox *box, const QString &column, int empty = 0);
    // Ticked is 1.
    void bindFlag(QCheckBox *box, const QString &column, bool empty = false);
    // "yyyy-mm-dd"; a new record gets today.
    void bindDate(QDateEdit *edit, const QString &column);
    // "yyyy-mm-dd" or null for an empty box; a new record starts empty and
    // leaves the column out while it is empty.
    void bindDate(NullableDateEdit *edit, const QString &column);
    // A combo box whose item text is the stored value (a text no item has
    // shows no item); `empty` is the text of a new record.
    void bindChoice(QComboBox *box, const QString &column, const QString &empty = {}, bool skipWhenEmpty = false);
    // A pick box: the tag is the stored id, the text the name the view
    // gives in `textColumn`.
    void bindPick(PopupEditBox *box, const QString &column, const QString &textColumn);
    // A control in the Enter order that holds no column (a button, say).
    void addToEnterOrder(QWidget *control);
    // A bound control that Enter does not reach (a remark box below the
    // last field, a check box); call before setUpEditor.
    void leaveOutOfEnterOrder(QWidget *control);
    // The Enter order instead of the binding order (before setUpEditor):
    // bound controls left out are skipped by Enter.
    void setEnterOrder(const QList<QWidget *> &controls);
    void setUpEditor(const EditorSetup &setup);

    // --- hooks ----------------------------------------------------------------
    // Once, at the first show, before the rights and the load: an editor
    // whose setup depends on what the opener set (table, plan, target view)
    // calls setUpEditor() (and setTarget()) here.
    virtual void prepareToShow();
    // Before the save worker starts (UI thread): false stops the save; show
    // why with refuse() or requireFilled().
    virtual bool checkBeforeSave(SaveMode mode);
    // Adds to what is saved (UI thread): stamps, values of unbound controls.
    virtual void completeValues(EditorValues &values, SaveMode mode);
    // The save itself, on the worker: "" or the failure text to show. On
    // success `saved` holds the row as the view gives it (to copy into the
    // list); left closed, the form's values are copied instead. The default
    // inserts or updates the table (see the header comment).
    virtual QString saveRecord(const EditorValues &values, SaveMode mode, MemTable &saved);
    // The condition that finds the record (default: key = the target's
    // current key).
    virtual SqlCondition recordCondition(const QVariant &key) const;
    // After the record was shown (fill: a loaded record) or reset; for
    // controls that depend on the mode (fields locked for saved records).
    virtual void afterShowRecord(bool fill);
    // After a successful save, once the busy window is gone. The default
    // starts the next new record (保存新增) or closes.
    virtual void afterSave(SaveMode mode);

    // --- helpers for the hooks --------------------------------------------------
    // Shows the text and puts the focus on the field; answers false.
    bool refuse(QWidget *field, const QString &text);
    // A required field: empty (after TrimBlanks) is refused with the label's
    // caption without its last character + "不能为空，请重新输入！" (a pick box:
    // "…请重新选择！").
    bool requireFilled(QWidget *field, const QLabel *label);
    // A number field read by the strict reader (ReadNumberText, blanks at
    // both ends ignored): a text it cannot read ("1e3", "abc", "1e400",
    // "inf") is refused with the label's caption without its last character
    // + "不是有效的数字，请重新输入！", a negative number (unless allowed) with
    // + "不能为负数，请重新输入！". An empty field passes when `allowEmpty`
    // (it is then 0). A read-only field passes: it holds what was stored.
    bool requireNumber(QLineEdit *field, const QLabel *label, int rules = NonNegative);
    void focusFirstField();
    // The record shown again: from FDM_Edit1 (fill) or emptied for a new one.
    void showRecord(bool fill);
    const EditorSetup &editorSetup() const { return setup_; }

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Binding;
    void bind(Binding b);
    void startLoad();
    void startSave(SaveMode mode);
    void takeSaved(MemTable &saved, const EditorValues &values, SaveMode mode);
    void copyToTarget(SaveMode mode);
    void remember();
    QVariant controlValue(const Binding &b) const;
    void setControlValue(const Binding &b, const QVariant &value, const QVariant &text);
    bool askBeforeClosing();

    QList<Binding> bindings_;
    QList<QWidget *> enterOrder_;
    EditorSetup setup_;
    MemTable *target_ = nullptr;
    QPointer<DataGrid> targetGrid_;
    QVariant key_;
    QList<QVariant> shown_; // the bound values as shown last
    SaveMode lastSaveMode_ = SaveMode::SaveAndNew;
    bool saved_ = false;
    bool started_ = false;
    bool closing_ = false;
};