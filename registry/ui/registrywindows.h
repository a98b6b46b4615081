#pragma once
#include <QString>

#include <optional>

class DataGrid;
class MemTable;
class QWidget;

// Attaches the windows of houses, owners, staff and departments to the main
// window's commands and to the lookups' 新增 buttons (called once at
// start-up): 业主目录 (B_B_HouseList) opens the house list, the house
// lookup's 新增 the house editor.
void RegisterRegistryWindows();

// How the house editor is opened (the house list's 新增 and 修改, the house
// lookup's 新增).
struct HouseEditorRequest {
    int openMode = 0;            // 0 a new house, 1 the house of the list's current row
    MemTable *list = nullptr;    // the opener's rows: the saved house is copied there
    DataGrid *grid = nullptr;    // the grid that shows them (its current row names the house)
    int defaultTypeId = 0;       // category of a new house (0: none)
    QString defaultTypeName{};
    QString presetName{};        // owner name of the first new house
    bool hideSaveNew = false;    // 修改 offers no 保存新增
};
// Shows the editor modally owned by `owner`; true when a save succeeded.
bool OpenHouseEditor(QWidget *owner, const HouseEditorRequest &request);

// The value of a batch update of the house list chosen by the operator:
// mode 2 a house state (its key, its name, "housestatus_name"), mode -12 the
// use flag (0 启用 or 1 停用, its name, ""), through the batch-update chooser
// TFrm_AA_PatchEdit1. Nothing when the operator cancelled.
struct HousePatchChoice {
    int value = 0;
    QString text;
    QString textField;
};
std::optional<HousePatchChoice> ChooseHousePatchValue(QWidget *owner, int mode);
