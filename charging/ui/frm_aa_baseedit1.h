#pragma once
#include "shell/window/eventfilterguard.h"
#include "shell/window/editordialog.h"

#include <memory>

struct DictionaryKind;

namespace Ui {
class TFrm_AA_BaseEdit1;
}

// The editor of one entry of a dictionary list (物业状态, 阶梯名称, 收费公式,
// 收款方式, 收费区间, 收据备注, 收据说明, 常用短信): its name, mnemonic code,
// 默认标志 and 停用标志. On the editor base: loads and saves on workers, the
// name unique within the list ("<KindCaption>重复！", on a rename
// "保存失败！该资料已存在！"), the saved row copied into the opener's list.
// A formula's name is its text and comes only from the formula editor
// (编辑收费公式).
//
//   TFrm_AA_BaseEdit1 e(this);
//   e.setKind(*DictionaryKindNamed(QStringLiteral("物业状态")));
//   e.EditFlag = 0;
//   e.TargetView = ui->cxGrid1;
//   e.exec();
//
// The numbered controls of forms/TFrm_AA_BaseEdit1.ui:
//   BitBtn4    编辑收费公式 -> onEditFormula
//   CheckBox1  默认标志 column defaultflag
//   CheckBox2  停用标志 column useflag
//   Edit1      单位 column name (box)
//   Edit2      助记码 column namecode (box)
//   Label1     单位：
class TFrm_AA_BaseEdit1 : public EditorDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseEdit1(QWidget *parent = nullptr);
    ~TFrm_AA_BaseEdit1() override;

    // Set by the opener before showing (setKind fills the first five).
    QString TableName;
    QString NameField = QStringLiteral("name");
    QString KeyField;
    QString KindCaption; // "状态": caption, name label, messages
    QString KindName;    // "物业状态"
    int TypeFlag = -1;   // aa_remark: 0 收据备注, 1 收据说明
    QString PresetName;  // the name of a new entry (a lookup's search text)
    // The opener's grid; its table gets the saved row (or setTarget()).
    DataGrid *TargetView = nullptr;
    void setKind(const DictionaryKind &kind);

    // The key of the entry shown; 0 for a new one (also after 保存新增).
    int RecordId = 0;

    // 编辑收费公式: the formula editor on the name; a confirmed text becomes
    // the name.
    void onEditFormula();

protected:
    void prepareToShow() override; // the kind's captions, lengths and setup
    bool checkBeforeSave(SaveMode mode) override; // the name must not be empty
    void afterShowRecord(bool fill) override;

private:
    std::unique_ptr<Ui::TFrm_AA_BaseEdit1> ui;
    EventFilterGuard filterGuard_{this}; // the last member: see eventfilterguard.h
};
