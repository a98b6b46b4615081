/*
 * Registers the charging commands with the window registry and supplies the editors behind the
 * lookups' 新增. Two commands open category trees built by CategoryTreeRunner, and the charge-item
 * list opens as a child window. The dictionary list and the step-plans window run as modal dialogs
 * whose runners return false once closed. Charge-item and dictionary lookups get editors filled
 * from the LookupAddRequest. RegisterChargingWindows has to run before the main window runs these
 * commands, as the step-plans test does.
 */
#include "charging/ui/chargingwindows.h"

#include "charging/dictionarykinds.h"
#include "charging/ui/frm_aa_baseedit1.h"
#include "charging/ui/frm_aa_baselist.h"
#include "charging/ui/frm_clt_chargeitemedit1.h"
#include "charging/ui/frm_clt_chargeitemlist.h"
#include "charging/ui/frm_clt_stepitemlist.h"
#include "charging/ui/frm_clt_treelist.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/main/windowregistry.h"

namespace {

// A category tree in upkeep use, modal.
DialogRunner CategoryTreeRunner(const QString &table, const QString &keyField, const QString &caption)
{
    // The strings are captured by value because the runner is called after this function has
    // returned.
    return [table, keyField, caption](QWidget *owner) {
        TFrm_Clt_TreeList w(owner);
        w.TableName = table;
        w.KeyField = keyField;
        w.setWindowTitle(caption);
        w.exec();
        return false;
    };
}

// The dictionary entry editor in add mode for a lookup's list: the search
// text is the new name, the saved entry goes into the lookup's list.
void RunDictionaryEditorForLookup(QWidget *owner, const LookupAddRequest &request)
{
    TFrm_AA_BaseEdit1 editor(owner);
    editor.TableName = request.table;
    editor.KeyField = request.keyField;
    // An empty nameField keeps the editor's default name column.
    if (!request.nameField.isEmpty())
        editor.NameField = request.nameField;
    editor.KindCaption = request.itemLabel;
    editor.KindName = request.listName;
    // Only a list named as a dictionary kind gets a type flag. Otherwise TypeFlag stays -1 and the
    // name check covers the whole table.
    if (const DictionaryKind *kind = DictionaryKindNamed(request.listName))
        editor.TypeFlag = kind->typeFlag;
    editor.PresetName = request.presetName;
    // EditFlag 0 opens a new entry, which takes PresetName as its name.
    editor.EditFlag = 0;
    // qobject_cast yields null when the lookup's view is not a DataGrid.
    editor.setTarget(request.listTable, qobject_cast<DataGrid *>(request.listView));
    editor.exec();
}

} // namespace

void RegisterChargingWindows()
{
    RegisterDialog(QStringLiteral("B_B_ChargeType"),
                   CategoryTreeRunner(QStringLiteral("aa_chargeitemtype"), QStringLiteral("chargeitemtypeid"),
                                      QStringLiteral("收费分类")));
    RegisterDialog(QStringLiteral("B_B_GoodsType"),
                   CategoryTreeRunner(QStringLiteral("aa_housetype"), QStringLiteral("housetypeid"),
                                      QStringLiteral("业主分类")));
    // The charge-item list is created with new under the parent and is not run modally like the
    // dialogs here.
    RegisterChildWindow(QStringLiteral("B_B_ChargeList"),
                        [](QWidget *parent) { return new TFrm_Clt_ChargeitemList(parent); });
    // the lookup's 新增: a new item named by the search text, no category,
    // saved into the lookup's list
    RegisterLookupEditor(LookupEditor::ChargeItem, [](QWidget *owner, const LookupAddRequest &request) {
        RunChargeItemEditor(owner, request.listTable, qobject_cast<DataGrid *>(request.listView), true, 0, {},
                            request.presetName);
    });
    RegisterDialog(QStringLiteral("B_B_BaseList"), [](QWidget *owner) {
        TFrm_AA_BaseList window(owner);
        window.exec();
        return false;
    });
    RegisterDialog(QStringLiteral("B_B_StepItemList"), [](QWidget *owner) {
        TFrm_Clt_StepItemList window(owner);
        window.exec();
        return false;
    });
    // Dictionary lookups use RunDictionaryEditorForLookup above.
    RegisterLookupEditor(LookupEditor::Dictionary, RunDictionaryEditorForLookup);
}
