#include "app/startup.h"

#include "admin/backuptemporaries.h"
#include "admin/companyinfo.h"
#include "admin/restore.h"
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_userinfo.h"
#include "admin/upgradebackup.h"
#include "app/firstidle.h"
#include "charging/ui/chargingwindows.h"
#include "registry/ui/registrywindows.h"
#include "core/auth/login.h"
#include "core/auth/operator.h"
#include "core/db/dataaccess.h"
#include "core/db/datamodule.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings/runtimestate.h"
#include "core/startup/programstart.h"
#include "core/startup/startupchecks.h"
#include "core/upgrade/upgradereport.h"
#include "core/util/errorlog.h"
#include "core/util/infobox.h"
#include "receipts/housestate.h"
#include "receipts/upgrade/upgradesteps.h"
#include "receipts/printtemplates.h"
#include "receipts/ui/entry/receiptwindows.h"
#include "reports/ui/reportwindows.h"
#include "shell/dialogs/desktopopen.h"
#include "shell/dialogs/infobox.h"
#include "shell/dialogs/lineboxpaste.h"
#include "shell/dialogs/waitloading.h"
#include "shell/login/loginwindows.h"
#include "shell/main/frm_main.h"
#include "shell/main/ribbon.h"
#include "shell/main/windowplacement.h"
#include "shell/welcome/frm_xt_welcome.h"
#include "sms/smssender.h"
#include "sms/ui/registersms.h"

#include "shell/dialogs/messageboxwidth.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace {

bool EchoMessages()
{
    static const bool on = qEnvironmentVariableIntValue("PROPFEE_ECHO_MESSAGES") == 1;
    return on;
}

void EchoLine(const QString &line)
{
    if (!EchoMessages())
        return;
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// The first company name of xt_userinfo, loaded into the data module's table.
QString FirstCompanyName()
{
    MemTable &names = Clt_DM1->FDM_UserInfo;
    OpenQueryToMemTable(names, kQueryAll, QStringLiteral("xt_userinfo"), QStringLiteral("username"),
                        QStringLiteral("userinfoid asc"), 1, QString());
    return names.isEmpty() ? QString() : names.value(0, u"username").toString();
}

} // namespace

void ShowUpgradeNotice()
{
    UpgradeNotice notice;
    try {
        SqlConnection data(gDbConnDefName);
        notice = PendingUpgradeNotice(data);
        if (!notice.due)
            return;
        // an entry the upgrade could not write into the log is tried again,
        // and its failure told with the notice
        WritePendingUpgradeLog(data, &notice.logUnwritten);
        ShowInfoBox(UpgradeNoticeText(notice));
        MarkUpgradeNoticeShown(data);
    } catch (const std::exception &e) {
        // shown again at the next login
        WriteErrorLog(0, -1, -1, QStringLiteral("U_10002"), QStringLiteral("升级提示未能记为已显示：") + ExceptionText(e));
    }
}

void EchoStartupStage(const char *stage)
{
    EchoLine(QStringLiteral("[startup] ") + QString::fromUtf8(stage));
}

bool LoadQtTranslation(QApplication &app, const QString &folder)
{
    // Loading maps the file: cheap enough for the start.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

void PrepareProcess(QApplication &app)
{
    InitGlobalDefaults();
    InitExeDir();
    app.setApplicationName(QStringLiteral("PropFee"));
    // No display name: the window system would add it to every title
    // (the main window's caption twice, "提示 — …" on each message box).
    LoadQtTranslation(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Chinese whatever the system's locale (a C locale, say): what Qt writes
    // in the program's language (the file dialogs' dates and file types)
    // follows the program's texts.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    app.setWindowIcon(ApplicationIcon());
    InstallInfoBox();
    InstallLineBoxPasteCut(); // a paste a one-line box cuts is told
    InstallWindowPlacement();
    RegisterHouseStateRepair(); // before the login's upgrade
    RegisterUpgradeBackup();
    SetPrintStyleCheck(TemplateFileProblem); // a restore takes only styles printing loads
    InstallDesktopOpener();
    if (EchoMessages()) {
        const int timeoutMs = qEnvironmentVariableIntValue("PROPFEE_MESSAGE_TIMEOUT_MS");
        InfoBoxHandler shown = SetInfoBoxHandler({});
        SetInfoBoxHandler([shown, timeoutMs](const QString &text) {
            EchoLine(kInfoBoxTitle + QStringLiteral(": ") + text);
            if (timeoutMs > 0)
                QTimer::singleShot(timeoutMs, qApp, [] {
                    if (QWidget *box = QApplication::activeModalWidget())
                        box->close();
                });
            shown(text);
        });
    }
}

bool PassStartupChecks(SingleInstanceLock &lock)
{
    try {
        if (!lock.CheckSingleInstance()) {
            if (lock.refusedWhileEnding())
                ShowInfoBox(kInstanceEndingText);
            return false;
        }
        SignalProgramUp(); // to the instance that restarted the program, if one did
    } catch (const std::exception &e) {
        // MoreSoft could not be set back: no second instance starts on it
        ShowInfoBox(kStartupFailedText + QString::fromUtf8(e.what()));
        return false;
    }
    // What a backup killed in an earlier run left beside its archive; read
    // from the note in T_Zip before the data module empties it.
    RemoveKilledBackupTemporaries();
    if (!CheckRequiredDataFiles())
        return false;
    try {
        Clt_DM1 = new TClt_DM1;
    } catch (const std::exception &e) {
        ShowInfoBox(kStartupFailedText + QString::fromUtf8(e.what()));
        return false;
    }
    return TestDatabaseEngine();
}

bool LogInAtStartup()
{
    EchoStartupStage("login");
    std::unique_ptr<FirstIdleWatch> idle; // for the start-up benchmark: the window ready for the operator
    if (EchoMessages())
        idle = std::make_unique<FirstIdleWatch>([] { EchoStartupStage("login idle"); });
    if (!RunLoginWindow(nullptr, kLoginStartup))
        return false;
    idle.reset();
    ShowUpgradeNotice();
    if (CompanyPromptDue(gOperatorRole, FirstCompanyName())) {
        EchoStartupStage("company");
        RunCompanyInfoDialog(nullptr, true);
    }
    return true;
}

namespace {

void ReportEscapedException(const QString &message)
{
    WriteErrorLog(0, -1, -1, kStartupLogCode, QStringLiteral("程序因未处理的异常而结束：") + message);
    EchoLine(QStringLiteral("错误: ") + message);
    QMessageBox box(QMessageBox::Critical, AppTitle(), message, QMessageBox::Ok);
    WidenForTitle(box);
    box.exec();
}

} // namespace

int RunCatchingEscapes(const std::function<int()> &program)
{
    try {
        return program();
    } catch (const std::exception &e) {
        ReportEscapedException(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportEscapedException(QString());
    }
    return 0;
}

void RegisterProgramWindows()
{
    RegisterLoginWindows([] {
        if (TFrm_Main *main = MainWindow())
            main->StartShutdown();
    });
    RegisterAdminWindows();
    RegisterChargingWindows();
    RegisterRegistryWindows();
    RegisterReceiptWindows();
    RegisterReportWindows();
    RegisterWelcomePage();
    RegisterHouseStateRecompute();
    RegisterSmsNotices();
    RegisterSmsWindows();
}

namespace {

std::function<ProgramStart()> &ProgramStarter()
{
    static std::function<ProgramStart()> starter;
    return starter;
}

// The run inside the single-instance lock.
void RunLocked(QApplication &app, SingleInstanceLock &lock)
{
    if (!PassStartupChecks(lock) || !LogInAtStartup()) {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        return;
    }
    RegisterProgramWindows();
    {
        TFrm_Main mainWindow;
        // The loop ends without closing the windows: the exit's busy window
        // stays up until the program has let go of everything (below).
        mainWindow.services().terminate = [] { QCoreApplication::exit(0); };
        SharedWaitWindow(); // the busy window of every child window
        mainWindow.showMaximized();
        EchoStartupStage("main window");
        app.exec();
        // The sender tells the main window about its texts: it ends first,
        // whatever its state and however the loop ended.
        JoinSmsSender();
    }
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    // The exit's busy window has stood until here: the process now ends.
    ShowBusy(nullptr, false);
}

} // namespace

void SetProgramStarter(std::function<ProgramStart()> starter)
{
    ProgramStarter() = std::move(starter);
}

void StartProgramAgain()
{
    ProgramStart start;
    try {
        if (const std::function<ProgramStart()> &starter = ProgramStarter())
            start = starter();
        else
            start = StartProgramAndWatch(QCoreApplication::applicationFilePath(), {}, kRestartWatchMs);
    } catch (const std::exception &e) {
        start = {ProgramStart::NotStarted, QString::fromUtf8(e.what())};
    }
    if (start.up())
        return;
    // The restored data is in place; only the new start is missing.
    WriteErrorLog(0, -1, -1, kStartupLogCode,
                  kRestartFailedText + QStringLiteral("（") + QCoreApplication::applicationFilePath()
                      + (start.reason.isEmpty() ? QString() : QStringLiteral("：") + start.reason) + QStringLiteral("）"));
    ShowInfoBox(kRestartFailedText);
}

int RunProgram(QApplication &app)
{
    PrepareProcess(app);
    gRestartRequested = false;
    {
        SingleInstanceLock lock;
        RunLocked(app, lock);
    } // the folder is let go: connections closed, the lock released
    if (gRestartRequested.exchange(false))
        StartProgramAgain();
    return 0;
}
