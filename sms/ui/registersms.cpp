/*
 * Connects the SMS code to the program through callbacks: the receipt notice, the sender start and
 * the balance query, and a factory for each SMS window.
 */
#include "sms/ui/registersms.h"

#include "core/save/savechangeset.h"
#include "shell/main/windowregistry.h"
#include "shell/welcome/frm_xt_warnlist.h"
#include "sms/smsgatewayclient.h"
#include "sms/smsqueue.h"
#include "sms/smssender.h"
#include "sms/ui/frm_clt_sm_query1.h"
#include "sms/ui/frm_clt_sm_send1.h"
#include "sms/ui/frm_sm_cfg.h"
#include "sms/ui/frm_sm_send2.h"

void RegisterSmsNotices()
{
    SetQueueReceiptSmsHandler(QueueReceiptSms);
    Extensions().startSmsSender = StartSmsSender;
    // Adapts the reference that the hook passes to the pointer that QuerySmsBalance takes.
    Extensions().smsBalanceQuery = [](Interruption &stop) { return QuerySmsBalance(&stop); };
}

void RegisterSmsWindows()
{
    RegisterDialog(QStringLiteral("B_D_Cspz"), [](QWidget *owner) {
        TFrm_SM_Cfg w(owner);
        w.exec();
        // True only when the settings were saved, which tells the main window to apply the SMS
        // state.
        return w.SavedFlag == 1;
    });
    RegisterDialog(QStringLiteral("B_D_Fsdx"), [](QWidget *owner) {
        TFrm_Clt_SM_Send1 w(owner);
        w.exec();
        // Sending never asks the main window to apply anything.
        return false;
    });
    RegisterChildWindow(QStringLiteral("B_D_Dxcx"), [](QWidget *parent) { return new TFrm_Clt_SM_Query1(parent); });
    RegisterReminderSmsWindow([](QWidget *owner, DataGrid *grid, MemTable *table, int kind) {
        TFrm_SM_Send2 w(owner);
        w.SourceKind = kind;
        // The rows are taken from the opener's grid before the window is built, while its
        // selection still stands.
        w.SourceRows = SelectedSmsSourceRows(grid, *table, kind);
        w.exec();
    });
}
