#pragma once
// 导入数据: the three-page import wizard. Page 1 chooses the category (the
// one the wizard was opened with), the workbook and its sheet; page 2 maps
// the category's rows onto the sheet's columns; page 3 runs the import on a
// worker and lists what was imported and what failed. What a row does
// belongs to the category (registry/importrows.h).
#include "registry/importrows.h"
#include "shell/dialogs/workerdialog.h"

#include <memory>

class ImportMappingEditor;
class QMenu;
class QTreeWidget;
namespace Ui {
class TFrm_AA_InputData1;
}

// The numbered controls of forms/TFrm_AA_InputData1.ui and of the menus made here:
//   PopupMenu1        menu
//   BitBtn1           上一步(&P) -> onPreviousStep
//   BitBtn2           下一步(&N) -> onNextStep
//   BitBtn4           退出(&C)
//   Edit1             2、请选择文件 (box)
//   Label5            查看导入模板 -> onShowTemplate
//   ListView2         tree
//   ListView3         tree
//   N1                导出成功信息(Txt) -> onExportSuccesses
//   N2                导出错误信息(Txt) -> onExportErrors
//   N3                -
//   PageControl1      page (tabs)
//   ProgressBar1      progress bar
//   SpeedButton1      选择文件 -> onChooseFile
//   ValueListEditor1  table
class TFrm_AA_InputData1 : public WorkerDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_InputData1(QWidget *owner = nullptr);
    ~TFrm_AA_InputData1() override;

    // The import category, set before the window is shown: 0 owners, 2 receipts.
    int Category = 0;
    // The table column of each mapping row (owners: the aa_house columns),
    // the wizard's own list, handed to its worker with the mapping.
    QStringList gImportFieldNames;

    Ui::TFrm_AA_InputData1 *form() const { return ui.get(); }
    ImportMappingEditor *mapping() const { return mapping_; }
    // The sheet the import reads (after 下一步 on page 1).
    const WorkbookTable *sheet() const { return sheet_.get(); }

    void onChooseFile();                      // 选择文件
    void ChooseWorkbook(const QString &path); // what follows the file dialog
    void onShowTemplate();                    // 查看导入模板
    void onNextStep();                        // 下一步(&N)
    void onPreviousStep();                    // 上一步(&P)
    void onExportSuccesses();                 // 导出成功信息(Txt)
    void onExportErrors();                    // 导出错误信息(Txt)

    // Starts the import of the loaded sheet with the current mapping.
    void StartImport();
    void SetProgress(int kind); // 0 start (maximum: the sheet's rows), 1 one step, 2 end
    void AddResultLine(int failed, int number, const QString &message);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowPage(int page);
    bool CheckFileChoice();
    void LoadSheetAndMap(const QString &path, int sheetIndex);
    void ExportList(QTreeWidget *list, const QString &fileName);
    const ImportCategory *category() const { return FindImportCategory(Category); }

    std::unique_ptr<Ui::TFrm_AA_InputData1> ui;
    ImportMappingEditor *mapping_ = nullptr;
    QMenu *PopupMenu1 = nullptr;
    std::shared_ptr<const WorkbookTable> sheet_;
    int rowTotal_ = 0;
    bool shownOnce_ = false;
};

// Opens the wizard modally with an import category (the main window's
// commands) and destroys it.
void RunImportWizard(QWidget *owner, int category);
