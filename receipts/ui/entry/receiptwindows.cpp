/*
 * Hosts the receipt entry frame in the two receipt windows and registers them with the shell. The
 * add window builds its frame on its first show, in new-receipt mode, and closes when the frame
 * asks. The edit dialog builds a frame once, and only for bill type 0; it passes SaleId and
 * ViewOnly to the frame and, on closing, copies the frame's Saved flag into Modified. Both windows
 * refuse to close while the frame is saving. OpenReceiptEditor runs the edit dialog modally and
 * returns Modified.
 */
#include "receipts/ui/entry/receiptwindows.h"

#include "receipts/ui/entry/frm_ss_saleinfo1.h"
#include "receipts/ui/styles/frm_pr_printcfglist.h"
#include "shell/main/windowregistry.h"
#include "shell/main/windowsizing.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

const QString kAddCaption = QStringLiteral("收据开单");

// Lays the frame edge to edge in the host and sets the mode first, because the caller then sets
// SaleId and calls PrepareReceipt, which depends on EditMode.
TFrm_SS_SaleInfo1 *HostFrame(QWidget *host, int editMode)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TFrm_SS_SaleInfo1(host);
    frame->EditMode = editMode;
    layout->addWidget(frame);
    return frame;
}

} // namespace

TFrm_AA_ModalAdd1::TFrm_AA_ModalAdd1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFrm_AA_ModalAdd1"));
    setWindowTitle(kAddCaption);
    // The window is sized to the main window's client area only when both dimensions are known,
    // that is, positive.
    if (gMainClientWidth > 0 && gMainClientHeight > 0)
        resize(gMainClientWidth, gMainClientHeight);
    Pop_CopyData = new QMenu(this);
    Pop_CopyData->setObjectName(QStringLiteral("Pop_CopyData"));
    QAction *N1 = Pop_CopyData->addAction(QStringLiteral("复制单据"));
    N1->setObjectName(QStringLiteral("N1"));
    // 复制单据 prepares the receipt again on the existing frame; it does nothing before the first show
    // has created one.
    connect(N1, &QAction::triggered, this, [this] {
        if (Frame)
            Frame->PrepareReceipt();
    });
}

void TFrm_AA_ModalAdd1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows keep the frame and the receipt in progress; only the first show builds it.
    if (Frame)
        return;
    Frame = HostFrame(this, 0);
    Frame->SaleId = 0;
    connect(Frame, &TFrm_SS_SaleInfo1::closeRequested, this, &TFrm_AA_ModalAdd1::closeWindow);
    Frame->PrepareReceipt();
}

void TFrm_AA_ModalAdd1::closeWindow()
{
    close(); // in the main window its sub-window and tab go with it
}

void TFrm_AA_ModalAdd1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    EnforceMinFormSize(this);
}

void TFrm_AA_ModalAdd1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFrm_AA_ModalAdd1::closeEvent(QCloseEvent *event)
{
    if (Frame && Frame->isSaving()) {
        event->ignore(); // the save's question may be open over it
        return;
    }
    QWidget::closeEvent(event);
}

TFrm_AA_ModalEdit1::TFrm_AA_ModalEdit1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_AA_ModalEdit1"));
    setWindowTitle(QStringLiteral("修改单据"));
}

void TFrm_AA_ModalEdit1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The shownOnce property also blocks a second build when no frame was made, as happens for a
    // bill type other than 0.
    if (Frame || property("shownOnce").toBool())
        return;
    setProperty("shownOnce", true);
    // For other bill types the dialog stays empty but still gets its title and size.
    if (BillType == 0) {
        Frame = HostFrame(this, 1);
        Frame->SaleId = SaleId;
        Frame->ViewOnly = ViewOnly;
        connect(Frame, &TFrm_SS_SaleInfo1::closeRequested, this, &QDialog::reject);
        Frame->PrepareReceipt();
    }
    setWindowTitle(ViewOnly != 0 ? QStringLiteral("单据明细") : QStringLiteral("修改单据"));
    SizeFormToMainWindow(this);
}

void TFrm_AA_ModalEdit1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnforceMinFormSize(this);
}

void TFrm_AA_ModalEdit1::done(int result)
{
    if (Frame && Frame->isSaving())
        return; // the save's question may be open over it
    // Modified takes the frame's Saved flag, which is 1 only once a modification was saved; it is
    // left unchanged without a frame.
    if (BillType == 0 && Frame)
        Modified = Frame->Saved;
    QDialog::done(result);
}

int OpenReceiptEditor(QWidget *owner, int saleId, int billType, int viewOnly)
{
    // The dialog lives on the stack, so exec blocks until it closes and Modified is read
    // afterwards.
    TFrm_AA_ModalEdit1 w(owner);
    w.SaleId = saleId;
    w.BillType = billType;
    w.ViewOnly = viewOnly;
    w.exec();
    return w.Modified;
}

void RegisterReceiptWindows()
{
    // The add window opens as a child window under the key B_Y_NewShd; B_T_Dypz opens the print
    // style list as a dialog.
    RegisterChildWindow(QStringLiteral("B_Y_NewShd"), [](QWidget *parent) { return new TFrm_AA_ModalAdd1(parent); });
    RegisterDialog(QStringLiteral("B_T_Dypz"), RunPrintStyleList);
}
