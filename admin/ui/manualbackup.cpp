#include "admin/ui/manualbackup.h"

#include "admin/backupengine.h"
#include "core/auth/operator.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings/systemsettings.h"
#include "core/util/infobox.h"
#include "shell/main/frm_main.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

QString StartFolder(const BackupSettings &settings)
{
    if (!settings.B_path.isEmpty() && QFileInfo(settings.B_path).isDir())
        return settings.B_path;
    return QFileInfo(DefaultBackupFolder()).isDir() ? DefaultBackupFolder() : ProgramFolder();
}

} // namespace

void ManualBackup(QWidget *owner)
{
    BackupRequest request;
    request.kind = kBackupManual;
    request.time = QDateTime::currentDateTime();
    request.operatorName = gOperatorName;
    request.companyName = CurrentSettings().companyName;
    if (Clt_DM1) {
        Clt_DM1->ManualBakTime = request.time;
        request.settings = Clt_DM1->backupSettings();
    }

    ProgramFileDialog dialog(owner, QStringLiteral("备份文件"), StartFolder(request.settings));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("备份文件 (*.zip *.ZIP)"));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.selectFile(BackupNameStem(kBackupManual, request.time, request.operatorName) + QStringLiteral(".zip"));
    // the dialog's own question would name the name typed, not the archive's
    // (".zip" added), and 是 would not replace: asked here instead
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        request.target = dialog.selectedFiles().constFirst();
        // Never over a file the program lives on, nor into its work folder:
        // refused before anything is written.
        if (const QString refusal = ManualBackupTargetRefusal(request.target); !refusal.isEmpty()) {
            ShowInfoBox(refusal);
            return;
        }
        const QString question = ManualBackupReplaceQuestion(request.target);
        if (question.isEmpty())
            break;
        if (AskYesNo(owner, question)) {
            request.replace = true;
            break;
        } // 否: the name is chosen again
    }
    if (Clt_DM1)
        Clt_DM1->ManualBakFile = ManualBackupArchivePath(request.target);

    const auto backUp = [request] {
        try {
            return BackupData(request);
        } catch (const std::exception &e) {
            return QStringLiteral("备份失败！详细信息：") + QString::fromUtf8(e.what());
        }
    };
    TFrm_Main *main = qobject_cast<TFrm_Main *>(owner);
    if (!main)
        main = MainWindow();
    if (!main) { // no window to wait behind (tools that back up without one)
        ShowInfoBox(backUp());
        return;
    }
    main->runTool(gWaitTextBackup, backUp);
}
