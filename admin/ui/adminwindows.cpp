/*
 * Binds the admin command names to the routines that open their windows, and fills the shell's
 * extension hooks with the backup, upgrade and compaction routines. RegisterDialog entries run a
 * modal routine and hand back a bool, RegisterChildWindow entries build a window under the given
 * parent, and the Extensions() hooks are callables the shell calls later.
 */
#include "admin/ui/adminwindows.h"

#include "admin/backupengine.h"
#include "admin/compaction.h"
#include "admin/ui/frm_clt_bakcfg.h"
#include "admin/ui/frm_clt_baklog.h"
#include "admin/ui/frm_clt_oplog.h"
#include "admin/ui/frm_clt_syscfg.h"
#include "admin/ui/frm_clt_syslog.h"
#include "admin/ui/frm_clt_updatelog.h"
#include "admin/ui/frm_pc_updatever.h"
#include "admin/ui/frm_clt_restorefile.h"
#include "admin/ui/frm_clt_userinfo.h"
#include "admin/ui/manualbackup.h"
#include "core/db/datamodule.h"
#include "shell/main/windowregistry.h"

void RegisterAdminWindows()
{
    RegisterDialog(QStringLiteral("B_S_ConCfg"), [](QWidget *owner) { return RunCompanyInfoDialog(owner, false); });
    // Restore, backup log and update hand back false whatever their window did; the other dialogs
    // pass on their routine's result.
    RegisterDialog(QStringLiteral("B_T_Hfsj"), [](QWidget *owner) {
        RunRestoreDialog(owner);
        return false;
    });
    RegisterDialog(QStringLiteral("B_T_Bfpz"), [](QWidget *owner) { return RunBackupSettingsDialog(owner); });
    RegisterDialog(QStringLiteral("B_T_Bfrz"), [](QWidget *owner) {
        RunBackupLogDialog(owner);
        return false;
    });
    RegisterDialog(QStringLiteral("B_S_SysSet"), [](QWidget *owner) { return RunSystemSettingsDialog(owner); });
    RegisterChildWindow(QStringLiteral("B_S_SysLog"), [](QWidget *parent) { return new TFrm_Clt_SysLog(parent); });
    RegisterChildWindow(QStringLiteral("B_M_Updatelog"),
                        [](QWidget *parent) { return new TFrm_Clt_UpdateLog(parent); });
    RegisterDialog(QStringLiteral("B_M_Update"), [](QWidget *owner) {
        RunUpdateDialog(owner);
        return false;
    });
    ShellExtensions &x = Extensions();
    x.showBillOpLog = [](int billId, int logFlag) { RunBillOpLog(billId, logFlag); };
    x.startUpgrader = [] { StartDownloadedUpgrader(); };
    x.loadBackupSettings = [] {
        // With no data module yet, the reload after a backup settings save does nothing.
        if (Clt_DM1)
            Clt_DM1->LoadBackupSettings();
    };
    x.backupOnExit = [](TransferControl &transfer) { BackupOnExit(&transfer); };
    x.manualBackup = [](QWidget *owner) { ManualBackup(owner); };
    // The interruption, like the transfer above, is passed on by address, and the compaction's
    // result goes back to the caller.
    x.compactMainDatabase = [](Interruption &stop) { return CompactMainDatabase(&stop); };
}
