#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class TFrm_Clt_TreeEdit1;
}

// 分类资料: adds a node to a category tree as a sibling or a child of the
// tree window's selected node, or renames and recodes one. Opened modally
// by the category tree window, which reloads its tree when Saved is set.
// Its database work runs on the UI thread (short single-row statements).
class TFrm_Clt_TreeEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeEdit1(QWidget *parent = nullptr);
    ~TFrm_Clt_TreeEdit1() override;

    // Set by the opener before showing.
    int Mode = 0;       // 0 new sibling, 1 new child, 2 edit
    int ParentId = -1;  // -1: the top level
    int NodeId = 0;     // mode 2: the edited node
    QString TableName;  // aa_chargeitemtype or aa_housetype
    QString KeyField;   // chargeitemtypeid or housetypeid
    // Mode 2: the node's name and code into the boxes.
    void setNode(const QString &name, const QString &code);

    // The name and code as last shown or saved.
    QString LoadedName;
    QString LoadedCode;
    bool Saved = false;     // a save has written something
    bool Cancelled = false; // closed with 取消退出

    // Validates and writes; true when written or when there was nothing to
    // write. A new node empties the name box for the next one.
    bool SaveNode();
    // Whether the dialog may close now (asks about unsaved changes).
    bool ConfirmClose();

    void BitBtn1Click(); // 保存新增(&S): save, stay open
    void BitBtn2Click(); // 保存退出(&A): save, close
    void BitBtn3Click(); // 取消退出(&C)

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc, the close box and close() ask ConfirmClose

private:
    std::unique_ptr<Ui::TFrm_Clt_TreeEdit1> ui;
};
