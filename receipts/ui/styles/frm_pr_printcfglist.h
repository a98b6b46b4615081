#pragma once
#include "core/db/memtable.h"
#include "shell/window/listcontroller.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_PR_PrintCfgList;
}

// 打印配置: the print styles of a kind (the tree: 收据, 收押金, 退押金) in list
// order, the default styles first. 编辑样式 opens the designer on a style's
// template, 预览样式 previews it empty with its title; 新增样式 (from the
// kind's sample) and 导入样式 (from a template file) open the editor in add
// mode, 修改抬头 in edit mode; 导出样式 copies the template out, 恢复默认样式
// puts the kind's sample back over it, 删除样式 deletes the selected styles
// with their files. Rights 0101803-0101806.
//
// The numbered controls of forms/TFrm_PR_PrintCfgList.ui:
//   BitBtn1    编辑样式 -> onDesignStyle
//   BitBtn2    新增样式
//   BitBtn3    退出(&C)
//   BitBtn4    导出样式 -> onExportStyle
//   BitBtn5    预览样式 -> onPreviewStyle
//   BitBtn7    删除样式 -> onDeleteStyles
//   BitBtn8    修改抬头
//   BitBtn9    恢复默认样式 -> onRestoreFactoryStyle
//   BitBtn10   导入样式 -> onImportStyle
//   TreeView1  tree -> onKindChosen
//   cxGrid1    grid
class TFrm_PR_PrintCfgList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgList(QWidget *parent = nullptr);
    ~TFrm_PR_PrintCfgList() override;

    int Kind = 0; // the tree node's index: 0 收据, 1 收押金, 2 退押金
    MemTable FDM_Master1;
    ListController &list() { return list_; }
    bool isBusy() const { return list_.isBusy() || workers_.isBusy(); }

    void onKindChosen();
    void onDesignStyle();         // 编辑样式
    void onPreviewStyle();        // 预览样式
    void onImportStyle();         // 导入样式
    void onExportStyle();         // 导出样式
    void onRestoreFactoryStyle(); // 恢复默认样式
    void onDeleteStyles();        // 删除样式

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool allowed(const QString &right, const QString &action) const;
    // The current row's column ("" without a row).
    QString current(const QString &column) const;
    // The current style's template for 编辑样式 / 预览样式: its key, or 0
    // after the refusal was shown.
    int styleToOpen(const QString &noRowText);
    void openEditor(bool adding, const QString &source = {});

    std::unique_ptr<Ui::TFrm_PR_PrintCfgList> ui;
    ListController list_{this, FDM_Master1};
    // 导出样式, 恢复默认样式 and 删除样式 (the list's own workers would make the
    // first row current when they end)
    WindowWorkers workers_{this};
    ListRights rights_;
    bool sized_ = false;
};

// 打印配置 (B_T_Dypz): the list, modal, a new one at each opening.
bool RunPrintStyleList(QWidget *owner);
