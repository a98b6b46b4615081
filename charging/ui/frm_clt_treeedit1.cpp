/*
 * Adds or edits one node of a category table on the editor base. prepareToShow maps Mode onto the
 * base's edit flag and sets up the table, key, columns and rights. recordCondition chooses the row
 * that is read. saveRecord runs on a worker and records in written_ whether anything was stored.
 * afterSave turns written_ into Saved for the opener, and for 保存新增 either keeps the edited node
 * open or prepares the next sibling.
 */
#include "charging/ui/frm_clt_treeedit1.h"

#include "ui_TFrm_Clt_TreeEdit1.h"

#include "charging/categories.h"
#include "shell/dialogs/dialogstyle.h"

namespace {

const QString kNameRequired = QStringLiteral("名称不能为空！");
const QString kNameColumn = QStringLiteral("name");
const QString kCodeColumn = QStringLiteral("tablecode");

} // namespace

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *parent)
    : EditorDialog(parent), ui(std::make_unique<Ui::TFrm_Clt_TreeEdit1>())
{
    ui->setupUi(this);
    StyleFormDialog(this, ui->BitBtn2);
    bindText(ui->Edit1, kNameColumn);
    bindText(ui->Edit2, kCodeColumn);
}

TFrm_Clt_TreeEdit1::~TFrm_Clt_TreeEdit1() = default;

void TFrm_Clt_TreeEdit1::setNode(const QString &name, const QString &code)
{
    ui->Edit1->setText(name);
    ui->Edit2->setText(code);
}

void TFrm_Clt_TreeEdit1::prepareToShow()
{
    // To the base, modes 0 and 1 are both adds; only mode 2 edits an existing row.
    EditFlag = Mode == 2 ? 1 : 0;
    // Saved is reset on each show, so it reports only the saves made during this showing.
    Saved = false;
    EditorSetup s;
    s.table = TableName;
    s.key = KeyField;
    s.viewColumns = KeyField + QStringLiteral(",") + kNameColumn + QStringLiteral(",") + kCodeColumn;
    if (const std::optional<CategoryRights> rights = CategoryRightsFor(TableName)) {
        s.addRight = rights->add;
        s.editRight = rights->edit;
    }
    s.useStandardButtons(this);
    s.askOnClose = true;
    setUpEditor(s);
}

SqlCondition TFrm_Clt_TreeEdit1::recordCondition(const QVariant &) const
{
    // a new node reads no row; an edited one its own
    return SqlCondition(KeyField + QStringLiteral("=?"), {Mode == 2 ? NodeId : 0});
}

bool TFrm_Clt_TreeEdit1::checkBeforeSave(SaveMode)
{
    if (ui->Edit1->text().isEmpty())
        return refuse(ui->Edit1, kNameRequired);
    return true;
}

// On the worker: a new node through the category rules (its level code from
// its parent), an edited node only where it changed.
QString TFrm_Clt_TreeEdit1::saveRecord(const EditorValues &values, SaveMode, MemTable &)
{
    // The flag is reset before each save, so an unchanged or failed save does not report an
    // earlier write.
    written_ = false;
    const QString name = values.value(kNameColumn).toString();
    const QString code = values.value(kCodeColumn).toString();
    if (Mode != 2) {
        const QString result = InsertCategoryNode({TableName, KeyField, name, ParentId, code});
        // An empty result means the insert succeeded; any other text is the reason handed back to
        // the base.
        written_ = result.isEmpty();
        return result;
    }
    const EditorField *loadedName = values.field(kNameColumn);
    const EditorField *loadedCode = values.field(kCodeColumn);
    const CategoryNodeChange change{TableName,
                                    KeyField,
                                    NodeId,
                                    name,
                                    code,
                                    loadedName ? loadedName->loaded.toString() : QString(),
                                    loadedCode ? loadedCode->loaded.toString() : QString()};
    // When the name and code both equal the loaded ones, nothing is written and no error is
    // returned. written_ stays false.
    if (IsUnchanged(change))
        return QString();
    const QString result = UpdateCategoryNode(change);
    written_ = result.isEmpty();
    return result;
}

void TFrm_Clt_TreeEdit1::afterSave(SaveMode mode)
{
    // Once set, Saved stays true for the rest of this showing, even if later saves write nothing.
    if (written_)
        Saved = true;
    if (mode != SaveMode::SaveAndNew) {
        EditorDialog::afterSave(mode);
        return;
    }
    if (Mode == 2) {
        showRecord(true); // the node as saved is what is shown now; it stays open
        focusFirstField();
        return;
    }
    // the next node under the same parent: the name empty, the code kept
    const QString code = ui->Edit2->text();
    // The code was read before the base's afterSave runs. If the edit table is open, the code is
    // written into a freshly appended row, so the next sibling starts with the same code and an
    // empty name.
    EditorDialog::afterSave(mode);
    if (FDM_Edit1.isActive()) {
        FDM_Edit1.append();
        FDM_Edit1.setFieldValue(kCodeColumn, code);
        FDM_Edit1.post();
        showRecord(true);
    }
    focusFirstField();
}
