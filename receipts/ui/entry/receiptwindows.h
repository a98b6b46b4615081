#pragma once
#include <QDialog>
#include <QWidget>

class QMenu;
class TFrm_SS_SaleInfo1;

// The add window 收据开单: a child window of the main window in which
// receipts are issued one after another (at most one is open). Its menu
// Pop_CopyData holds 复制单据, which the main window triggers to take up a
// pending pre-fill request.
class TFrm_AA_ModalAdd1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalAdd1(QWidget *parent = nullptr);
    TFrm_SS_SaleInfo1 *Frame = nullptr;
    QMenu *Pop_CopyData = nullptr;
    // Closes the window (and its tab).
    void closeWindow();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // not while a save runs
    void closeEvent(QCloseEvent *event) override;
};

// The edit window 修改单据 (单据明细 when ViewOnly): one saved receipt,
// modal. The frame is hosted only for BillType 0; Modified is the frame's
// Saved when the window closes.
class TFrm_AA_ModalEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalEdit1(QWidget *parent = nullptr);
    int SaleId = 0;
    int BillType = 0;
    int ViewOnly = 0;
    int Modified = 0;
    TFrm_SS_SaleInfo1 *Frame = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override; // not while a save runs
};

// Opens the edit window for a receipt modally; answers Modified.
int OpenReceiptEditor(QWidget *owner, int saleId, int billType, int viewOnly);

// 收据开单 (B_Y_NewShd) opens the add window, 打印配置 (B_T_Dypz) the print-style
// list.
void RegisterReceiptWindows();
