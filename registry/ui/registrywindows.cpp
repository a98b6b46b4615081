/*
 * Registers the registry's windows with the shell. The department list is registered as a modal
 * dialog, and the staff and house lists as child windows created under the given parent. The two
 * import commands are dialogs that run the import wizard in mode 0 (owners) or 2 (receipts). The
 * department, staff and house lookups each get an editor runner, built per editor type by
 * AddFromLookup, which runs that editor modally whenever the lookup adds a row.
 */
#include "registry/ui/registrywindows.h"

#include "registry/ui/frm_aa_houseedit1.h"
#include "registry/ui/frm_aa_houselist.h"
#include "registry/ui/frm_aa_inputdata1.h"
#include "registry/ui/frm_aa_staffedit1.h"
#include "registry/ui/frm_clt_departmentedit1.h"
#include "registry/ui/frm_clt_departmentlist.h"
#include "registry/ui/frm_clt_stafflist.h"
#include "shell/grid/datagrid.h"
#include "shell/lookup/lookupeditors.h"
#include "shell/main/windowregistry.h"

namespace {

// A lookup's 新增: the editor in add mode with the search text as the new
// name, the saved row into the lookup's list.
template <class Editor> LookupEditorRunner AddFromLookup()
{
    return [](QWidget *owner, const LookupAddRequest &request) {
        Editor editor(owner);
        editor.EditFlag = 0;
        editor.PresetName = request.presetName;
        // setTarget gives the editor the lookup's table and grid for the saved row; qobject_cast
        // yields null when the lookup's view is not a DataGrid.
        editor.setTarget(request.listTable, qobject_cast<DataGrid *>(request.listView));
        editor.exec();
    };
}

} // namespace

void RegisterRegistryWindows()
{
    RegisterDialog(QStringLiteral("B_B_DepartmentList"), [](QWidget *owner) {
        TFrm_Clt_DepartmentList list(owner);
        list.exec();
        return false;
    });
    RegisterLookupEditor(LookupEditor::Department, AddFromLookup<TFrm_Clt_DepartmentEdit1>());
    RegisterChildWindow(QStringLiteral("B_B_StaffList"),
                        [](QWidget *parent) -> QWidget * { return new TFrm_Clt_StaffList(parent); });
    RegisterLookupEditor(LookupEditor::Staff, AddFromLookup<TFrm_AA_StaffEdit1>());
    RegisterChildWindow(QStringLiteral("B_B_HouseList"),
                        [](QWidget *parent) -> QWidget * { return new TFrm_AA_HouseList(parent); });
    // (OpenMode 0: a new house, no category)
    RegisterLookupEditor(LookupEditor::House, AddFromLookup<TFrm_AA_HouseEdit1>());
    RegisterDialog(QStringLiteral("B_B_Input_Goods"), [](QWidget *owner) {
        RunImportWizard(owner, 0); // owners
        return false;
    });
    RegisterDialog(QStringLiteral("B_Y_Input_Bill"), [](QWidget *owner) {
        RunImportWizard(owner, 2); // receipts
        return false;
    });
}
