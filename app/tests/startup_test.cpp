// The start-up sequence in process: the login window and the company request
// driven through their widgets, and the whole entry function up to the main
// window.
#include "admin/backuparchive.h"
#include "admin/backupengine.h"
#include "admin/compaction.h"
#include "admin/databasecopy.h"
#include "admin/ui/frm_clt_restorefile.h"
#include "admin/ui/frm_clt_userinfo.h"
#include "app/startup.h"
#include "startupdriver.h"
#include "core/auth/operator.h"
#include "core/auth/passwordhash.h"
#include "core/config/configini.h"
#include "core/db/commitfence.h"
#include "core/db/datamodule.h"
#include "core/globals.h"
#include "core/maintenance/keyrefresh.h"
#include "core/startup/processend.h"
#include "core/util/durablewriter.h"
#include "core/net/backupftp.h"
#include "core/startup/startupchecks.h"
#include "core/util/infobox.h"
#include "shell/dialogs/askbox.h"
#include "shell/dialogs/waitloading.h"
#include "shell/login/frm_clt_loginuser.h"
#include "shell/main/frm_main.h"
#include "shell/main/mainshutdown.h"
#include "testsupport/fixturedb.h"
#include "testsupport/guisupport.h"
#include "testsupport/localserver.h"
#include "testsupport/programprocess.h"
#include "testsupport/qtprinters.h"
#include "testsupport/realdesktop.h"
#include "testsupport/unwritablefile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMap>
#include <QTreeView>
#include <QTreeWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

namespace {

class Startup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseMinimumPasswordCostForTests(true); }
    Startup() : db(fx.data())
    {
        db.exec("insert into aa_staff(staffid,name,loginflag,useflag,gly_flag,loginpwd) values"
                "(2,'收费员',1,0,0,?),(3,'主管',1,0,1,?)",
                {HashPassword("pw"), HashPassword("boss")});
        Clt_DM1 = new TClt_DM1;
    }
    ~Startup() override
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        PublishOperator({});
        gLoggedIn = false;
    }
    // The entry function on the fixture's folder, with a runtime folder of
    // its own (the single-instance lock); it makes its own data module.
    void prepareEntryFunction(const QTemporaryDir &runtime)
    {
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("PROPFEE_HOME", fx.path().toLocal8Bit());
    }

    FixtureDb fx;
    SqlConnection db;
    MessageBoxAnswerer boxes;
};

const QString kCompanyRequest = QStringLiteral("请填写您的公司或个人信息|下次再说(&C)");

} // namespace

TEST_F(Startup, AnAdministratorIsAskedForTheCompanyWhileTheFactoryEntryStands)
{
    for (int start = 0; start < 2; ++start) { // 下次再说: asked again at the next start
        StartupDriver driver("管理员", "");
        EXPECT_TRUE(LogInAtStartup());
        EXPECT_EQ(driver.seen, QStringList({"系统登陆", kCompanyRequest}));
    }
    StartupDriver boss("主管", "boss");
    EXPECT_TRUE(LogInAtStartup());
    EXPECT_EQ(boss.seen, QStringList({"系统登陆", kCompanyRequest}));
    EXPECT_EQ(Clt_DM1->FDM_UserInfo.rowCount(), 1);
}

TEST_F(Startup, OthersAreNeverAskedAndNobodyOnceTheNameIsTheOffices)
{
    StartupDriver clerk("收费员", "pw");
    EXPECT_TRUE(LogInAtStartup());
    EXPECT_EQ(clerk.seen, QStringList{"系统登陆"});
    EXPECT_EQ(gOperatorName, "收费员");

    db.exec("update xt_userinfo set username='阳光物业'");
    StartupDriver admin("管理员", "");
    EXPECT_TRUE(LogInAtStartup());
    EXPECT_EQ(admin.seen, QStringList{"系统登陆"});
}

TEST_F(Startup, TheEntryFunctionReachesTheMainWindowAfterTheFactoryAdministratorLogsIn)
{
    QTemporaryDir runtime;
    prepareEntryFunction(runtime);
    StartupDriver driver("管理员", "");
    EXPECT_EQ(RunProgram(*qApp), 0);
    EXPECT_EQ(driver.seen, QStringList({"系统登陆", kCompanyRequest, "main window"}));
    EXPECT_EQ(gOperatorRole, "管理员权限");
    qunsetenv("PROPFEE_HOME");
}

// While another instance runs, a MoreSoft switch that cannot be set back ends
// the start with the start-up failure instead of starting a second instance.
TEST(StartupChecksInProcess, AMoreSoftThatCannotBeSetBackEndsTheStart)
{
    FixtureDb fx;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    SingleInstanceLock running;
    ASSERT_TRUE(running.CheckSingleInstance());
    WriteConfigInt("Other", "MoreSoft", 1);
    {
        UnwritableFile frozen(ConfigIniPath());
        if (!frozen.ok()) {
            qputenv("XDG_RUNTIME_DIR", previousRuntime);
            GTEST_SKIP() << "config.ini cannot be made unwritable here";
        }
        MessageBoxAnswerer boxes;
        SingleInstanceLock second;
        EXPECT_FALSE(PassStartupChecks(second));
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith("系统启动失败！详细信息：config.ini")) << boxes.texts()[0].toStdString();
        EXPECT_EQ(Clt_DM1, nullptr); // ended before the data module
    }
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
}

// What escapes the entry function is logged and shown in the error box
// titled with the application title; the program still ends with 0.
// After a restore the program starts itself anew; when it cannot (the
// executable moved or not runnable) the operator is told to start it by
// hand and the error log keeps why. A start that works says nothing.
TEST(EntryFunction, ARestartThatCannotStartTheProgramSaysSoAndLogsIt)
{
    FixtureDb fx;
    QStringList shown;
    const InfoBoxHandler previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
    SetProgramStarter([] { return ProgramStart{ProgramStart::Up, {}}; });
    StartProgramAgain();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
    SetProgramStarter([]() -> ProgramStart { throw std::runtime_error("No such file or directory"); });
    StartProgramAgain();
    SetProgramStarter([] { return ProgramStart{ProgramStart::NotStarted, {}}; });
    StartProgramAgain();
    SetProgramStarter({});
    SetInfoBoxHandler(previous);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("恢复成功，但程序无法自动重启，请手动启动。"), kRestartFailedText}));
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("[P_10000]") && log[0].contains(kRestartFailedText)
                && log[0].contains("No such file or directory"))
        << log[0].toStdString();
}

// A new instance that ends at once (a missing library makes the loader end
// it with 127 before the program runs) is reported like one that cannot be
// started; one that says it is up, or still runs when the wait is over,
// counts as started. Every wait is bounded by the watch's limit.
TEST(EntryFunction, ARestartWhoseNewInstanceEndsAtOnceSaysSoAndLogsIt)
{
    FixtureDb fx;
    const struct {
        const char *what;
        QStringList arguments; // of /bin/sh
        bool up;
        const char *reason; // in the log
    } cases[] = {
        {"ends at once", {"-c", "exit 127"}, false, "新启动的程序随即退出，退出码 127"},
        {"killed at once", {"-c", "kill -KILL $$"}, false, "新启动的程序随即被信号 9 终止"},
        {"says it is up", {"-c", "printf 1 >&\"$PROPFEE_STARTED_FD\"; exec sleep 1"}, true, ""},
        {"still runs at the limit", {"-c", "exec sleep 3"}, true, ""},
        {"cannot be started", {}, false, "文件或文件夹不存在"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        const InfoBoxHandler previous = SetInfoBoxHandler([&](const QString &text) { shown << text; });
        const QString program = c.arguments.isEmpty() ? fx.path() + QStringLiteral("/missing-program") : QStringLiteral("/bin/sh");
        SetProgramStarter([&] { return StartProgramAndWatch(program, c.arguments, 1500); });
        const qsizetype logged = fx.errorLogEntries().size();
        StartProgramAgain();
        SetProgramStarter({});
        SetInfoBoxHandler(previous);
        if (c.up) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(fx.errorLogEntries().size(), logged);
            continue;
        }
        EXPECT_EQ(shown, QStringList{kRestartFailedText});
        const QStringList log = fx.errorLogEntries();
        ASSERT_EQ(log.size(), logged + 1);
        EXPECT_TRUE(log.last().contains(kRestartFailedText) && log.last().contains(QString::fromUtf8(c.reason)))
            << log.last().toStdString();
    }
}

TEST(EntryFunction, AnEscapingExceptionIsLoggedAndShown)
{
    FixtureDb fx;
    const struct {
        std::function<int()> program;
        QString shown;
    } cases[] = {
        {[]() -> int { throw std::runtime_error("主窗口无法创建"); }, QStringLiteral("主窗口无法创建")},
        {[]() -> int { throw 42; }, QString()},
    };
    for (const auto &c : cases) {
        MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
        EXPECT_EQ(RunCatchingEscapes(c.program), 0);
        EXPECT_EQ(ok.texts(), QStringList{c.shown});
        EXPECT_EQ(ok.titles(), QStringList{AppTitle()});
    }
    const QStringList log = fx.errorLogEntries();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("] [P_10000] [0_-1_-1] ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("主窗口无法创建")) << log[0].toStdString();

    MessageBoxAnswerer none(MessageBoxAnswerer::Answer::Ok);
    EXPECT_EQ(RunCatchingEscapes([] { return 0; }), 0);
    EXPECT_TRUE(none.texts().isEmpty());
    EXPECT_EQ(fx.errorLogEntries().size(), 2);
}

namespace {

// Logs in as the factory administrator, opens 恢复数据 from the main window,
// checks `archive` and restores everything it holds, answering every
// question with yes.
class RestoreDriver {
public:
    explicit RestoreDriver(QString archive)
        : archive_(std::move(archive)),
          startup_(QStringLiteral("管理员"), QString(),
                   [](TFrm_Main *main) { main->RunCommand(QStringLiteral("B_T_Hfsj")); },
                   [this](QWidget *modal) { return step(modal); })
    {
    }
    bool restoreClicked = false;

private:
    bool step(QWidget *modal)
    {
        auto *restore = qobject_cast<TFrm_Clt_RestoreFile *>(modal);
        if (!restore)
            return false;
        if (restore->isBusy())
            return true;
        if (!checked_) {
            checked_ = true;
            restore->StartCheckBackup(archive_);
        } else if (!restoreClicked && restore->findChild<QTreeWidget *>("ListView1")->topLevelItemCount() > 0) {
            restoreClicked = true;
            restore->findChild<QPushButton *>("BitBtn4")->click();
        }
        return true;
    }
    QString archive_;
    bool checked_ = false;
    StartupDriver startup_;
};

} // namespace

// A restore ends the run at once: no exit question, no exit backup (although
// one is configured), and the new instance is started only after this run
// has let go of the folder, when it can take the single-instance lock itself.
TEST_F(Startup, ARestoreRestartsWithoutTheExitQuestionOrBackupAfterLettingGoOfTheFolder)
{
    BackupRequest r;
    r.kind = kBackupManual;
    r.time = QDateTime::currentDateTime();
    r.target = fx.file(QStringLiteral("恢复用.zip"));
    r.operatorName = QStringLiteral("管理员");
    r.settings = Clt_DM1->backupSettings();
    ASSERT_EQ(BackupData(r), QStringLiteral("备份成功！"));
    const QString pageSize = "select cfgvalues from xt_accountset where cfgkey='pagesize'";
    const QVariant backedUp = db.scalar(pageSize);
    db.exec("delete from xt_baklog");
    db.exec("update xt_accountset set cfgvalues='99' where cfgkey='pagesize'"); // undone by the restore
    {
        ConfigIni ini(fx.file(QStringLiteral("config.ini")));
        ini.setInt("Bak_Cfg", "B_flag0", 1); // an exit backup is due at every exit
        ini.save();
    }
    QTemporaryDir runtime;
    prepareEntryFunction(runtime);
    int starts = 0;
    bool lockFreeAtStart = false;
    SetProgramStarter([&] {
        ++starts;
        SingleInstanceLock next; // as the new instance will
        lockFreeAtStart = next.CheckSingleInstance() && Clt_DM1 == nullptr;
        return ProgramStart{ProgramStart::Up, {}};
    });
    MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
    RestoreDriver driver(r.target);
    // a run that does not end by itself is ended after a minute
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(60000);
    EXPECT_EQ(RunProgram(*qApp), 0);
    guard.stop();
    SetProgramStarter({});
    qunsetenv("PROPFEE_HOME");

    EXPECT_TRUE(driver.restoreClicked);
    EXPECT_FALSE(yes.questions().contains(QStringLiteral("是否确定退出系统？")));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(lockFreeAtStart);
    EXPECT_EQ(ConfigIni(fx.file(QStringLiteral("config.ini"))).readInt("Other", "MoreSoft", 0), 0);
    SqlConnection after = fx.data();
    EXPECT_EQ(after.scalar(pageSize), backedUp); // the backup's data is back
    EXPECT_EQ(after.scalar(QStringLiteral("select count(*) from xt_baklog where accountname='退出备份'")).toInt(), 0);
    EXPECT_TRUE(QDir(fx.file(QStringLiteral("自动备份数据"))).isEmpty());
}

namespace {

// Runs `step`, which opens a real message box, and answers the box with its
// rejecting button after `look` has seen it (no handler stands in for it).
void LookAtRealBox(const std::function<void()> &step, const std::function<void(QMessageBox &)> &look)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || seen)
            return;
        seen = true;
        look(*box);
        QAbstractButton *out = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
        out->click();
    });
    poll.start();
    QTimer limit; // a box nobody answers must not hold the test
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    limit.start(30000);
    step();
    EXPECT_TRUE(seen);
}

} // namespace

// Qt's own texts are Chinese from the start (the program's own stay as they
// are), and window titles are shown as the program sets them: no application
// display name for the window system to append ("物业收费管理系统 — …").
TEST(ProcessPreparation, QtTextsAreChineseAndTitlesStayAsSet)
{
    FixtureDb fx;
    PrepareProcess(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());

    QStringList buttons;
    LookAtRealBox([] { AskYesNoCancel(nullptr, QStringLiteral("是否保存？")); },
                  [&](QMessageBox &box) {
                      EXPECT_EQ(box.windowTitle(), QStringLiteral("询问"));
                      EXPECT_EQ(box.text(), QStringLiteral("是否保存？"));
                      for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                          buttons << box.button(b)->text().remove(u'&');
                  });
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_TRUE(buttons[0].startsWith(QStringLiteral("是"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons[1].startsWith(QStringLiteral("否"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons[2].startsWith(QStringLiteral("取消"))) << buttons.join(u'|').toStdString();
}

namespace {

// A folder for a file dialog: a subfolder 备份 and the file `name` with its
// bytes and time of change.
bool MakeFolderToChooseFrom(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes,
                            const QDateTime &modified)
{
    QFile file(dir.filePath(name));
    return QDir(dir.path()).mkdir(QStringLiteral("备份")) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size() && file.flush()
           && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

// Under a C locale (the suite runs under C.UTF-8) the program's file dialogs
// read in Chinese as its own texts do: a folder's type, the dates in the
// Chinese way and whole in their column, the column captions.
TEST(ProcessPreparation, FileDialogsAreChineseUnderACLocale)
{
    FixtureDb fx;
    PrepareProcess(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QTemporaryDir dir;
    const QDateTime modified(QDate(2026, 12, 14), QTime(10, 22));
    ASSERT_TRUE(MakeFolderToChooseFrom(dir, QStringLiteral("说明.zip"), "PK", modified));

    QMap<QString, QStringList> rows; // name -> size, type, date
    QStringList captions;
    bool datesWhole = false;
    auto watch = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
        d->setDirectory(dir.path());
        auto *view = d->findChild<QTreeView *>(QStringLiteral("treeView"));
        QAbstractItemModel *model = view ? view->model() : nullptr;
        if (model) {
            WaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }, 10000);
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                QStringList texts;
                for (int c = 1; c < 4; ++c)
                    texts << model->index(r, c, view->rootIndex()).data().toString();
                rows.insert(model->index(r, 0, view->rootIndex()).data().toString(), texts);
            }
            for (int c = 0; c < 4; ++c)
                captions << model->headerData(c, Qt::Horizontal).toString();
            QApplication::processEvents();
            datesWhole = view->header()->sectionSize(3) >= static_cast<QAbstractItemView *>(view)->sizeHintForColumn(3);
        }
        d->reject();
    });
    TFrm_Clt_RestoreFile restore;
    restore.SpBtAddClick();
    ASSERT_EQ(rows.size(), 2) << QStringList(rows.keys()).join(u'|').toStdString();
    const QString date = QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
    EXPECT_EQ(rows.value(QStringLiteral("备份")).value(1), QStringLiteral("文件夹"));
    EXPECT_EQ(rows.value(QStringLiteral("说明.zip")).value(2), date);
    EXPECT_TRUE(datesWhole);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"), QStringLiteral("类型"),
                                     QStringLiteral("修改日期")}));
    // a file's type is the Chinese name of its kind
    const QString zipType = rows.value(QStringLiteral("说明.zip")).value(1);
    EXPECT_TRUE(std::any_of(zipType.begin(), zipType.end(), [](QChar c) { return c.unicode() >= 0x4e00; }))
        << zipType.toStdString();
}

// On a real desktop (1366×768 under openbox) the program's file dialog opens
// wide enough for its columns: a backup's name, a size of 13.59 KiB and a
// date with a two-digit hour are whole in their columns, every column ends
// inside the list, and the dialog lies inside the screen's available area,
// on the X server at the size the program widened it to.
TEST(ProcessPreparation, FileDialogsOpenWideEnoughForTheirColumns)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    FixtureDb fx;
    PrepareProcess(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QTemporaryDir dir;
    ASSERT_TRUE(MakeFolderToChooseFrom(dir, QStringLiteral("22.1_管理员_退出备份_20261214225800.zip"),
                                       QByteArray(13 * 1024 + 600, 'x'), // "13.59 KiB"
                                       QDateTime(QDate(2026, 12, 14), QTime(22, 58))));

    QStringList cut; // what a person would see cut
    QRect frame, area, onServer, inProgram;
    auto watch = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
        d->setDirectory(dir.path());
        auto *view = d->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QAbstractItemModel *model = view->model();
        ASSERT_TRUE(WaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }, 10000));
        WaitUntilFramed(d);
        // What is cut of each column as the dialog stands: its width
        // against what its texts need, its end against the list's.
        const auto cutNow = [&] {
            QStringList now;
            const QHeaderView *header = view->header();
            for (int c = 0; c < 4; ++c) {
                const int end = header->sectionViewportPosition(c) + header->sectionSize(c);
                const int needed =
                    qMax(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c), header->sectionSizeHint(c));
                if (header->sectionSize(c) < needed || end > view->viewport()->width())
                    now << QStringLiteral("%1: %2 of %3 px, ends at %4 of %5")
                               .arg(model->headerData(c, Qt::Horizontal).toString())
                               .arg(header->sectionSize(c))
                               .arg(needed)
                               .arg(end)
                               .arg(view->viewport()->width());
            }
            return now;
        };
        // the folder's texts go into the columns and the dialog widens as
        // they come: looked at until nothing is cut, 10 s at most
        WaitFor([&] { return cutNow().isEmpty(); }, 10000);
        cut = cutNow();
        // what the X server shows is the dialog as widened: a resize asked
        // while the window manager was taking the dialog on could be lost
        WaitFor([&] { return RealScreenRect(d) == d->geometry(); }, 5000);
        onServer = RealScreenRect(d);
        inProgram = d->geometry();
        frame = RealFrameRect(d);
        area = d->screen()->availableGeometry();
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        SaveScreen(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/file-dialog-columns-whole-openbox.png"));
        d->reject();
    });
    TFrm_Clt_RestoreFile restore;
    restore.SpBtAddClick();
    EXPECT_EQ(cut, QStringList());
    EXPECT_FALSE(frame.isEmpty());
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_TRUE(area.contains(frame)) << text(frame) << " in " << text(area);
    EXPECT_EQ(text(onServer), text(inProgram));
}

TEST(ProcessPreparation, AMissingTranslationIsNoError)
{
    FixtureDb fx;
    QTemporaryDir empty;
    MessageBoxAnswerer boxes;
    EXPECT_FALSE(LoadQtTranslation(*qobject_cast<QApplication *>(QCoreApplication::instance()), empty.path()));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

// A box is as wide as its title: the error box titled with the program's
// title and a short message shows its title whole.
TEST(ProcessPreparation, AMessageBoxIsWideEnoughForItsTitle)
{
    FixtureDb fx;
    LookAtRealBox([] { RunCatchingEscapes([]() -> int { throw std::runtime_error("错"); }); },
                  [](QMessageBox &box) {
                      QFont bold = QApplication::font();
                      bold.setBold(true);
                      // the title plus the title bar's icon and three buttons
                      const int needed = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 4 * 24;
                      EXPECT_EQ(box.windowTitle(), AppTitle());
                      EXPECT_GE(box.width(), needed) << box.width();
                  });
}

// --- the exit of the whole program ----------------------------------------------------

namespace {

// An exit of the whole program as a person sees it: the main window closed
// and its question answered 是 once `due` holds, then the time from 是 to
// the end of the entry function (the process's end), the moment no window
// was left on the screen, and whether the instance marked itself as ending
// while it ended.
class ExitRun : public QObject {
public:
    explicit ExitRun(std::function<bool()> due) : due_(std::move(due))
    {
        clock_.start();
        qApp->installEventFilter(this);
        watch_.setInterval(20);
        QObject::connect(&watch_, &QTimer::timeout, [this] { look(); });
        watch_.start();
    }
    ~ExitRun() override
    {
        qApp->removeEventFilter(this);
        if (asked_)
            SetQuestionHandler(previous_);
    }
    // After the entry function has returned.
    void ended()
    {
        endMs = clock_.elapsed();
        watch_.stop();
    }
    // Seconds from 是 to the end, and from the last window's going to the end.
    double secondsFromYes() const { return yesMs < 0 ? -1 : double(endMs - yesMs) / 1000.0; }
    double secondsWithoutWindow() const { return windowsGoneMs < 0 ? 0 : double(endMs - windowsGoneMs) / 1000.0; }
    // Runs on every look after 是 (with the milliseconds since 是).
    std::function<void(qint64 sinceYes)> whileEnding;
    // Runs as 是 is given (before the program has taken it).
    std::function<void()> onYes;

    QStringList questions;
    qint64 yesMs = -1, windowsGoneMs = -1, endMs = -1;
    bool markedEnding = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            bool shown = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                shown = shown || w->isVisible();
            if (shown)
                windowsGoneMs = -1;
            else if (windowsGoneMs < 0)
                windowsGoneMs = clock_.elapsed();
        }
        return false;
    }

private:
    void look()
    {
        TFrm_Main *main = MainWindow();
        if (yesMs >= 0) {
            markedEnding = markedEnding || QFile::exists(SingleInstanceLock::EndingMarkPath());
            if (whileEnding)
                whileEnding(clock_.elapsed() - yesMs);
            return;
        }
        if (asked_ || !main || !main->isVisible() || !due_())
            return;
        asked_ = true;
        previous_ = SetQuestionHandler([this](const QString &question, bool) {
            questions << question;
            yesMs = clock_.elapsed();
            if (onYes)
                onYes();
            return QuestionAnswer::Yes;
        });
        main->close();
    }

    std::function<bool()> due_;
    QElapsedTimer clock_;
    QTimer watch_;
    bool asked_ = false;
    QuestionHandler previous_;
};

// The entry function with the factory administrator logging in; `atMain`
// runs once the main window is idle. Ended after two minutes at the latest.
void RunProgramTo(ExitRun &exit, std::function<void(TFrm_Main *)> atMain = [](TFrm_Main *) {})
{
    StartupDriver driver("管理员", "", std::move(atMain));
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(120000);
    EXPECT_EQ(RunProgram(*qApp), 0);
    exit.ended();
    guard.stop();
    qunsetenv("PROPFEE_HOME");
}

// How long a step of a slowed compaction takes, and for how long at most.
void SlowCompaction(std::atomic<bool> &compacting)
{
    auto first = std::make_shared<QElapsedTimer>();
    SetDatabaseCopyFaultHook([&compacting, first](const char *step) {
        if (std::string_view(step) != "vacuum")
            return;
        if (!first->isValid())
            first->start();
        compacting = true;
        if (first->elapsed() < 40000) // an uninterrupted one takes over 20 s
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
}

} // namespace

// 压缩数据 is running (made slow, an uninterrupted one takes over 20 s) when
// the program is closed: 是 interrupts it, the database stays as it was, the
// error log says why, and the process ends within seconds with its busy
// window on the screen until the end; meanwhile a new start is told to wait.
TEST_F(Startup, AnExitDuringACompactionInterruptsItAndEndsBehindItsBusyWindow)
{
    db.exec("create table filler(v text)");
    db.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
            "insert into filler select hex(randomblob(40)) from n");
    db.exec("delete from filler where (rowid / 100) % 2 = 0"); // space a compaction would give back
    const auto freePages = [&] { return fx.data().scalar("pragma freelist_count").toInt(); };
    const int freeBefore = freePages();
    ASSERT_GT(freeBefore, 0);
    QTemporaryDir runtime;
    prepareEntryFunction(runtime);
    std::atomic<bool> compacting{false};
    SlowCompaction(compacting);
    ExitRun exit([&] { return compacting.load(); });
    RunProgramTo(exit, [](TFrm_Main *main) { main->RunCommand(QStringLiteral("B_T_Yssj")); });
    SetDatabaseCopyFaultHook({});

    EXPECT_EQ(exit.questions, QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_GE(exit.yesMs, 0);
    EXPECT_LT(exit.secondsFromYes(), 8.0);
    EXPECT_LT(exit.secondsWithoutWindow(), 1.0);
    EXPECT_TRUE(exit.markedEnding);
    EXPECT_FALSE(QFile::exists(SingleInstanceLock::EndingMarkPath())); // gone with the lock
    EXPECT_EQ(freePages(), freeBefore);
    EXPECT_TRUE(fx.errorLogEntries().filter(kCompactionInterruptedText).size() == 1)
        << fx.errorLogEntries().join("\n").toStdString();
}

// The start-up's balance query waits on a gateway that never answers when
// the program is closed: 是 cuts the request, and the process ends at once,
// not at the request's own limit (10 s), with a window shown until its end.
TEST_F(Startup, AnExitDuringTheStartupBalanceQueryCutsTheRequest)
{
    SilentTcpPort gateway;
    ASSERT_GT(gateway.port(), 0);
    db.exec("update xt_accountset set cfgvalues='1' where cfgkey='smstate'");
    db.exec("delete from sm_smsconfig");
    db.exec("insert into sm_smsconfig(smsconfigid,sendtype,defaulttemplet,webname,webpwd) values(1,0,0,'acc','pwd')");
    {
        ConfigIni ini(fx.file(QStringLiteral("config.ini")));
        ini.setText("Other", "SM_GatewayUrl", QStringLiteral("http://127.0.0.1:%1").arg(gateway.port()));
        ini.save();
    }
    QTemporaryDir runtime;
    prepareEntryFunction(runtime);
    ExitRun exit([&] { return gateway.connected(); });
    RunProgramTo(exit);

    EXPECT_EQ(exit.questions, QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_GE(exit.yesMs, 0);
    EXPECT_LT(exit.secondsFromYes(), 5.0);
    EXPECT_LT(exit.secondsWithoutWindow(), 1.0);
}

// The exit backup's upload goes to an FTP server that takes the connection
// and never greets: the silence ends it after kFtpStallSeconds, and 跳过
// shows from the connection on and ends it at once.
TEST_F(Startup, AnExitBackupToAnFtpServerThatNeverGreetsIsSkippableAndBounded)
{
    SilentTcpPort ftp;
    ASSERT_GT(ftp.port(), 0);
    {
        ConfigIni ini(fx.file(QStringLiteral("config.ini")));
        ini.setInt("Bak_Cfg", "B_flag0", 1);
        ini.setInt("Ftp_Cfg", "F_flag", 1);
        ini.setText("Ftp_Cfg", "F_host", QStringLiteral("127.0.0.1"));
        ini.setInt("Ftp_Cfg", "F_port", ftp.port());
        ini.setText("Ftp_Cfg", "F_username", QStringLiteral("wyftp"));
        ini.setText("Ftp_Cfg", "F_password", QStringLiteral("pw"));
        ini.setText("Ftp_Cfg", "F_folder", QStringLiteral("备份"));
        ini.save();
    }
    for (const bool skip : {false, true}) {
        QTemporaryDir runtime;
        prepareEntryFunction(runtime);
        ExitRun exit([] { return true; });
        qint64 skipShown = -1;
        exit.whileEnding = [&](qint64 sinceYes) {
            auto *button = SharedWaitWindow().findChild<QPushButton *>(QStringLiteral("BtnSkip"));
            if (!button || !button->isVisible() || skipShown >= 0)
                return;
            skipShown = sinceYes;
            if (skip)
                QTest::mouseClick(button, Qt::LeftButton);
        };
        RunProgramTo(exit);
        EXPECT_GE(exit.yesMs, 0) << skip;
        EXPECT_GE(skipShown, 0) << skip;
        EXPECT_LT(skipShown, kFtpStallSeconds * 1000 - 1000) << skip; // while the server is silent
        EXPECT_LT(exit.secondsFromYes(), skip ? 4.0 : kFtpStallSeconds + 4.0) << skip;
        EXPECT_LT(exit.secondsWithoutWindow(), 1.0) << skip;
    }
}

// --- a second start while the program ends, and the exit's bound -------------------

namespace {

// Runs an X tool on this process's display; its standard output.
QString XTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The top-level windows of the X server from the bottom of the stack to
// its top: the window manager's list where one runs, else the root's
// children that are shown.
QList<quint64> StackingOrder()
{
    QList<quint64> order;
    const QString managed = XTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (managed.contains(u'#')) {
        for (const QString &id : managed.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
            order << id.trimmed().toULongLong(nullptr, 16);
        return order;
    }
    const QString tree = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    const QStringList lines = tree.split(u'\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) { // xwininfo lists the top first
        const QRegularExpressionMatch m = child.match(*it);
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1);
        if (XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable")))
            order << id.toULongLong(nullptr, 16);
    }
    return order;
}

// The top-level windows a process shows (by its _NET_WM_PID). --all: by
// default xdotool takes a window that meets any one condition, and every
// window matches the name ".*".
QList<quint64> WindowsOfProcess(qint64 pid)
{
    QList<quint64> ids;
    if (pid <= 0)
        return ids;
    for (const QString &id : XTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                              QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                              QString::number(pid), QStringLiteral("--name"),
                                                              QStringLiteral(".*")})
                                 .split(u'\n', Qt::SkipEmptyParts))
        ids << id.trimmed().toULongLong();
    return ids;
}

// The window under a point of the screen, as the X server sees it (under a
// window manager, the frame around a client, or the client).
quint64 WindowAt(const QPoint &at)
{
    XTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    const QString where = XTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    static const QRegularExpression window(QStringLiteral("WINDOW=(\\d+)"));
    return window.match(where).captured(1).toULongLong();
}

// The window and its ancestors up to the root's child that holds it (the
// window manager's frame, or the window itself where nothing frames it).
QList<quint64> WindowAndAncestors(quint64 id)
{
    QList<quint64> line{id};
    static const QRegularExpression root(QStringLiteral("Root window id: (0x[0-9a-f]+)"));
    static const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
    for (int depth = 0; depth < 8; ++depth) {
        const QString tree = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"),
                                                               QString::number(line.last())});
        const quint64 rootId = root.match(tree).captured(1).toULongLong(nullptr, 16);
        const quint64 up = parent.match(tree).captured(1).toULongLong(nullptr, 16);
        if (up == 0 || up == rootId)
            break;
        line << up;
    }
    return line;
}

QRect WindowRect(quint64 id)
{
    const QString info = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    const auto value = [&info](const char *key) {
        const qsizetype at = info.indexOf(QLatin1String(key));
        return at < 0 ? 0 : info.mid(at + qstrlen(key)).section(u'\n', 0, 0).trimmed().toInt();
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
}

// A start of the real program on this display, into a folder and runtime
// folder, with its messages echoed.
struct SecondStart {
    QProcess process;
    QString echoed;
    void start(const QString &home, const QString &runtime)
    {
        process.setProcessEnvironment(ProgramEnvironment(home, runtime));
        process.start(kProgramBinary, {});
    }
    bool said(const QString &line)
    {
        echoed += QString::fromUtf8(process.readAllStandardError());
        return echoed.split(u'\n').contains(line);
    }
    // Waits, bounded, until it said the line (or ended).
    bool waitToSay(const QString &line, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!said(line) && waited.elapsed() < timeoutMs && process.state() != QProcess::NotRunning)
            process.waitForReadyRead(100);
        return said(line);
    }
    ~SecondStart()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The second start's box and the window stack at one moment, as the X
// server has them.
struct DesktopLook {
    QList<quint64> boxes; // the second start's shown top-level windows
    QList<quint64> stack; // the top-level windows, bottom to top
    QList<bool> boxUnderItsCentre;
    bool operator==(const DesktopLook &) const = default;

    // Every box is shown and in the stack.
    bool boxShown() const
    {
        if (boxes.isEmpty())
            return false;
        for (quint64 box : boxes)
            if (!stack.contains(box))
                return false;
        return true;
    }
};

DesktopLook LookAtDesktop(qint64 pid)
{
    DesktopLook look;
    look.boxes = WindowsOfProcess(pid);
    look.stack = StackingOrder();
    for (quint64 box : look.boxes) {
        const QRect r = WindowRect(box);
        look.boxUnderItsCentre << (!r.isEmpty() && WindowAndAncestors(box).contains(WindowAt(r.center())));
    }
    return look;
}

// Looks at the desktop until the process's box is shown and the look stays
// the same over several looks in a row (the window manager has placed,
// stacked and framed it), for 20 s at most; the last look.
DesktopLook SettledLook(qint64 pid, bool *settled)
{
    constexpr int kSameLooks = 3, kEveryMs = 100, kLimitMs = 20000;
    QElapsedTimer waited;
    waited.start();
    DesktopLook look, last;
    int same = 0;
    while (same < kSameLooks && waited.elapsed() < kLimitMs) {
        QTest::qWait(kEveryMs); // the ending program's own windows go on
        look = LookAtDesktop(pid);
        same = look.boxShown() && look == last ? same + 1 : 0;
        last = look;
    }
    *settled = same >= kSameLooks;
    return look;
}

// What a second start made during a long exit showed, as the X server has it.
struct SecondStartSeen {
    bool toldToWait = false;   // "程序正在退出，请稍候再启动"
    bool settled = false;      // its box was shown and the desktop came to rest
    bool boxOnTop = false;     // its box is the window under the box's centre
    bool boxAboveBusy = false; // and above the ending program's windows in the stack
    bool busyAlwaysOnTop = true;
    bool busyOverMain = false; // the busy window is a transient window of the main window
    QString busyTitle;
    QString stack;
};

} // namespace

// The exit backup of a big database takes long (made slow here) and a second
// start is made meanwhile: it waits, then says "程序正在退出，请稍候再启动" in a
// box that stands above the ending program's busy window and main window
// (the busy window stands over its own main window only, never always on
// top), and the ending program still ends when its backup is done.
void SecondStartDuringALongExit(const QString &home, const QString &shotName)
{
    {
        ConfigIni ini(QDir(home).filePath(QStringLiteral("config.ini")));
        ini.setInt("Bak_Cfg", "B_flag0", 1);
        ini.save();
    }
    std::atomic<bool> release{false}, backingUp{false};
    SetDatabaseCopyFaultHook([&](const char *step) {
        if (std::string_view(step) != "snapshot")
            return;
        backingUp = true;
        for (int i = 0; i < 6000 && !release.load(); ++i) // at most 60 s
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("PROPFEE_HOME", home.toLocal8Bit());
    SecondStart second;
    SecondStartSeen seen;
    bool looked = false;
    ExitRun exit([] { return true; });
    // the second start is made as 是 is given, before the program has marked
    // itself as ending
    exit.onYes = [&] { second.start(home, runtime.path()); };
    exit.whileEnding = [&](qint64 sinceYes) {
        if (looked || !backingUp.load())
            return;
        if (!second.said(QStringLiteral("提示: ") + kInstanceEndingText)) {
            if (sinceYes > 40000 || second.process.state() == QProcess::NotRunning)
                looked = true, release = true; // it never said it
            return;
        }
        looked = true;
        seen.toldToWait = true;
        // the box is mapped, stacked and drawn some time after the text
        const DesktopLook look = SettledLook(second.process.processId(), &seen.settled);
        const quint64 busy = SharedWaitWindow().winId(), main = MainWindow()->winId();
        const QList<quint64> &stack = look.stack;
        for (quint64 id : stack)
            seen.stack += QString::number(id, 16) + (look.boxes.contains(id) ? "(box) " : id == busy ? "(busy) " : id == main ? "(main) " : " ");
        seen.stack += QStringLiteral("(bottom to top; %1 box(es) seen)").arg(look.boxes.size());
        for (qsizetype i = 0; i < look.boxes.size(); ++i) {
            const quint64 box = look.boxes[i];
            seen.boxOnTop = seen.boxOnTop || look.boxUnderItsCentre[i];
            seen.boxAboveBusy = seen.boxAboveBusy
                                || (stack.contains(busy) && stack.contains(main) && stack.indexOf(box) > stack.indexOf(busy)
                                    && stack.indexOf(box) > stack.indexOf(main));
        }
        const QString state = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(busy), QStringLiteral("_NET_WM_STATE")});
        seen.busyAlwaysOnTop = state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
        const QString transient = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(busy), QStringLiteral("WM_TRANSIENT_FOR")});
        seen.busyOverMain = transient.section(u'#', 1).trimmed().toULongLong(nullptr, 16) == main;
        seen.busyTitle = SharedWaitWindow().windowHandle()->title();
        QDir().mkpath(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots"));
        SaveScreen(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/") + shotName);
        release = true;
    };
    RunProgramTo(exit);
    SetDatabaseCopyFaultHook({});
    second.process.waitForFinished(20000);

    EXPECT_GE(exit.yesMs, 0);
    EXPECT_TRUE(seen.toldToWait) << second.echoed.toStdString();
    EXPECT_TRUE(seen.settled) << seen.stack.toStdString();
    EXPECT_TRUE(seen.boxOnTop) << seen.stack.toStdString();
    EXPECT_TRUE(seen.boxAboveBusy) << seen.stack.toStdString();
    EXPECT_FALSE(seen.busyAlwaysOnTop);
    EXPECT_TRUE(seen.busyOverMain);
    EXPECT_EQ(seen.busyTitle, QStringLiteral("正在备份数据"));
    EXPECT_LT(exit.secondsWithoutWindow(), 1.0);
    EXPECT_FALSE(QFile::exists(SingleInstanceLock::EndingMarkPath()));
}

TEST_F(Startup, ASecondStartDuringALongExitIsToldToWaitAboveTheEndingProgram)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::Openbox);
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    SecondStartDuringALongExit(fx.path(), QStringLiteral("second-start-during-exit-openbox.png"));
}

TEST_F(Startup, ASecondStartDuringALongExitIsToldToWaitAboveTheEndingProgramWithoutAWindowManager)
{
    RUN_ON_REAL_DESKTOP(RealDesktop::WindowManager::None);
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    SecondStartDuringALongExit(fx.path(), QStringLiteral("second-start-during-exit-bare.png"));
}

namespace {

const char kEndingFolderVariable[] = "PROPFEE_TEST_ENDING_FOLDER";
// How long the stuck refresh of the ending program stays stuck: two minutes
// (past the process's end) unless this says "after-backup": then until the
// exit backup's archive is in the backup folder, after which it goes on to
// its next row and its commit.
const char kEndingStallVariable[] = "PROPFEE_TEST_ENDING_STALL";

// The backup folder of the ending program's folder ([Bak_Cfg] B_path).
QString EndingBackupFolder(const QString &home) { return QDir(home).filePath(QStringLiteral("备份")); }

// The exit backups written there.
QStringList EndingBackups(const QString &home)
{
    return QDir(EndingBackupFolder(home)).entryList({QStringLiteral("*.zip")}, QDir::Files);
}

// Holds the refresh up, deaf to any interruption, as the stall variable says.
void StallDeafToTheExit(const QString &home)
{
    const bool untilBackup = qEnvironmentVariable(kEndingStallVariable) == QLatin1String("after-backup");
    for (int i = 0; i < 1200; ++i) {
        if (untilBackup && !EndingBackups(home).isEmpty()) {
            std::fprintf(stderr, "[test] refresh goes on\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

// The program as the next tests run it in a process of its own: 刷新首拼码
// runs and stops after its first row, ignoring everything (as a tool that
// cannot be interrupted), with an export's files half written beside it,
// and the program is closed then.
TEST(EndingProgram, DISABLED_RunsWithANameCodeRefreshThatIgnoresTheExit)
{
    const QString home = qEnvironmentVariable(kEndingFolderVariable);
    ASSERT_FALSE(home.isEmpty());
    SetProcessEndCode(0); // this process is the program
    UseMinimumPasswordCostForTests(true);
    std::atomic<bool> stuck{false};
    SetNameCodeRowHook([&stuck, home] {
        if (stuck.exchange(true))
            return;
        std::fprintf(stderr, "[test] refresh stuck\n");
        // an export of the same worker, half written
        FileBesideTarget workbook(QDir(home).filePath(QStringLiteral("导出/业主目录.xlsx")));
        QSaveFile text(QDir(home).filePath(QStringLiteral("导出/业主目录.csv")));
        text.open(QIODevice::WriteOnly);
        text.write("房号,业主\n");
        text.flush();
        StallDeafToTheExit(home);
    });
    ExitRun exit([&stuck] { return stuck.load(); });
    exit.onYes = [] { std::fprintf(stderr, "[test] yes\n"); };
    RunProgramTo(exit, [](TFrm_Main *main) { main->RunCommand(QStringLiteral("B_T_Sxspm")); });
    std::fprintf(stderr, "[test] the program returned\n");
}

namespace {

// The tables of the main database whose name codes the refresh writes.
QStringList NameCodeTables(SqlConnection &c)
{
    QStringList tables;
    SqlQuery q = c.query(QStringLiteral("select name from sqlite_master where type='table' and name like 'aa\\_%' escape '\\'"));
    while (q.next())
        tables << q.textValue(0);
    tables.removeIf([&c](const QString &t) { return !c.hasColumn(t, QStringLiteral("namecode")); });
    return tables;
}

// Every name code of those tables.
QStringList NameCodes(const QString &data)
{
    SqlConnection c = SqlConnection::openFile(data);
    QStringList codes;
    for (const QString &t : NameCodeTables(c))
        codes << t + u'=' + c.scalar(QStringLiteral("select group_concat(namecode, '|') from %1").arg(t)).toString();
    return codes;
}

// A program folder made by the setup tool for the ending program, with an
// export folder and a Tmp folder, every name code the refresh writes set to
// a value it would change, and the exit backup on (into
// EndingBackupFolder) or off; with `ftpPort`, its upload to the local FTP
// server of that port (the account wyftp / "Ftp#1", the folder 备份).
void MakeEndingFolder(const QString &home, bool exitBackup, int ftpPort = 0)
{
    QProcess setup;
    setup.start(QStringLiteral(PROPFEE_BINARY_DIR "/tools/propfee-setup"), {home});
    ASSERT_TRUE(setup.waitForFinished(60000));
    ASSERT_EQ(setup.exitCode(), 0);
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("导出")));
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Tmp")));
    ASSERT_TRUE(QDir().mkpath(EndingBackupFolder(home)));
    {
        ConfigIni ini(QDir(home).filePath(QStringLiteral("config.ini")));
        ini.setInt("Bak_Cfg", "B_flag0", exitBackup ? 1 : 0);
        ini.setText("Bak_Cfg", "B_path", EndingBackupFolder(home));
        if (ftpPort > 0) {
            ini.setInt("Ftp_Cfg", "F_flag", 1);
            ini.setText("Ftp_Cfg", "F_host", QStringLiteral("127.0.0.1"));
            ini.setInt("Ftp_Cfg", "F_port", ftpPort);
            ini.setText("Ftp_Cfg", "F_username", QStringLiteral("wyftp"));
            ini.setText("Ftp_Cfg", "F_password", QStringLiteral("Ftp#1"));
            ini.setText("Ftp_Cfg", "F_folder", QStringLiteral("备份"));
        }
        ini.save();
    }
    SqlConnection c = SqlConnection::openFile(QDir(home).filePath(QStringLiteral("TP_datacfg22.1.db")));
    for (const QString &t : NameCodeTables(c))
        c.exec(QStringLiteral("update %1 set namecode='旧'").arg(t));
}

// The ending program run in a process of its own (the environment says
// where and how) and watched from outside until it ends, or until
// `limitAfterYes` ms after its 是 (then killed).
struct EndingRun {
    QString out;           // what it wrote
    qint64 yesToEndMs = -1; // from 是 to its end (or to the kill)
    bool ended = false;    // by itself
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

EndingRun RunEndingProgram(const QProcessEnvironment &env, qint64 limitAfterYes)
{
    EndingRun run;
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=EndingProgram.DISABLED_RunsWithANameCodeRefreshThatIgnoresTheExit"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!program.waitForStarted(10000))
        return run;
    QElapsedTimer clock;
    clock.start();
    qint64 yesAt = -1;
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 180000) {
        program.waitForReadyRead(100);
        run.out += QString::fromLocal8Bit(program.readAll());
        if (yesAt < 0 && run.out.contains(QStringLiteral("[test] yes")))
            yesAt = clock.elapsed();
        if (yesAt >= 0 && clock.elapsed() - yesAt > limitAfterYes)
            break;
    }
    run.ended = program.state() == QProcess::NotRunning;
    if (yesAt >= 0)
        run.yesToEndMs = clock.elapsed() - yesAt;
    if (!run.ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    run.out += QString::fromLocal8Bit(program.readAll());
    run.status = program.exitStatus();
    run.code = program.exitCode();
    return run;
}

// The bytes of a file (a missing one gives a text naming it, so that no two
// missing files compare equal).
QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing> ") + path.toUtf8();
}

// The error log of a program folder, every day's file.
QString ErrorLogText(const QString &home)
{
    QString log;
    for (const QFileInfo &f : QDir(QDir(home).filePath(QStringLiteral("ErrorLog"))).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll().mid(2);
            log += QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        }
    }
    return log;
}

// Every row of every table of a database, as text, in order; but the
// exit backup's own log entry, written after its copy: its xt_baklog row and
// the key counter of that table.
QMap<QString, QStringList> TableRowsButTheBackupLog(const QString &path)
{
    SqlConnection c = SqlConnection::openFile(path);
    QStringList tables;
    {
        SqlQuery q = c.query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'"));
        while (q.next())
            tables << q.textValue(0);
    }
    QMap<QString, QStringList> rows;
    for (const QString &t : std::as_const(tables)) {
        if (t.compare(QLatin1String("xt_baklog"), Qt::CaseInsensitive) == 0)
            continue;
        const bool keys = t.compare(QLatin1String("xt_tablekey"), Qt::CaseInsensitive) == 0;
        SqlQuery q = c.query(QStringLiteral("select * from \"%1\"").arg(t)
                             + (keys ? QStringLiteral(" where tablename <> 'xt_baklog'") : QString()));
        QStringList &out = rows[t];
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            out << cells.join(u'\x1f');
        }
        out.sort();
    }
    return rows;
}

} // namespace

// A tool that does not answer the exit's interruption (刷新首拼码, held up
// in its transaction, with an export of its worker half written) keeps no
// process alive past the exit's bound: the process ends at the bound,
// leaving the database as it was (the refresh's rows not changed), no
// temporary file, the Tmp folder gone, the single-instance lock free (a new
// start runs) and a line in the error log.
TEST(EndingProgram, AToolThatIgnoresTheExitEndsWithTheProcessAtTheBound)
{
    RealDesktop desktop(RealDesktop::WindowManager::Openbox);
    if (!RealDesktop::Available())
        GTEST_SKIP() << "no real desktop";
    ASSERT_TRUE(desktop.running()) << desktop.error().toStdString();
    QTemporaryDir home, runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // no exit backup: its log row would wait for the refresh's lock (the
    // exit's own bound) and hide the one of the tool
    MakeEndingFolder(home.path(), false);
    const QString data = QDir(home.path()).filePath(QStringLiteral("TP_datacfg22.1.db"));
    const QStringList before = NameCodes(data);
    ASSERT_FALSE(before.filter(QStringLiteral("旧")).isEmpty());

    // on the desktop's display, on the xcb platform
    QProcessEnvironment env = ProgramEnvironment(home.path(), runtime.path(), desktop.environment());
    env.insert(QString::fromLatin1(kEndingFolderVariable), home.path());
    const EndingRun run = RunEndingProgram(env, (kToolExitWaitSeconds + 30) * 1000LL); // long past the bound
    ASSERT_GE(run.yesToEndMs, 0) << run.out.toStdString();
    ASSERT_TRUE(run.out.contains(QStringLiteral("[test] refresh stuck"))) << run.out.toStdString();
    EXPECT_TRUE(run.ended) << "still running " << run.yesToEndMs / 1000 << " s after 是";
    EXPECT_LT(run.yesToEndMs, (kToolExitWaitSeconds + 5) * 1000LL) << run.out.toStdString();
    EXPECT_GE(run.yesToEndMs, (kToolExitWaitSeconds - 1) * 1000LL); // it waited for the tool first
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(run.out.contains(QStringLiteral("[test] the program returned"))); // ended at once, not unwound

    // the refresh's rows as they were, the database whole
    EXPECT_EQ(NameCodes(data), before);
    {
        SqlConnection c = SqlConnection::openFile(data);
        EXPECT_EQ(c.scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    }
    // no file of the half-written export, no Tmp folder
    EXPECT_EQ(QDir(QDir(home.path()).filePath(QStringLiteral("导出"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("Tmp"))));
    // the error log says why
    const QString log = ErrorLogText(home.path());
    EXPECT_TRUE(log.contains(QStringLiteral("[") + kProcessEndLogCode + QStringLiteral("]"))) << log.toStdString();
    // the lock is free: a new start runs at once
    SecondStart again;
    again.start(home.path(), runtime.path());
    EXPECT_TRUE(again.waitToSay(QStringLiteral("[startup] login"), 60000)) << again.echoed.toStdString();
}

// The exit backup is on while such a tool still runs at the exit's bound.
// From the bound on the tool commits nothing, so the exit backup holds the
// database exactly as the program leaves it, whether the tool goes on to
// its next row and its commit as soon as the backup's archive is written
// (its change refused, which the error log says) or stays stuck to the end
// (the backup's log row then waits its 15 s for the tool's lock, and fails).
// Either way the archive is uploaded, and the process ends at the end of the
// exit, at once, with P_10001 in the error log. A log row that could not be
// written is told at the next login (config.ini B_unsent0), with why.
TEST(EndingProgram, TheExitBackupHoldsWhatTheDatabaseKeepsWhenAToolIgnoresTheExit)
{
    for (const QString &stall : {QStringLiteral("after-backup"), QStringLiteral("never")}) {
        SCOPED_TRACE(stall.toStdString());
        QTemporaryDir home, runtime, ftpRoot;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir(ftpRoot.path()).mkpath(QStringLiteral("备份")));
        LocalServer ftp(QStringLiteral("ftp_server.py"), {ftpRoot.path(), QStringLiteral("wyftp"), QStringLiteral("Ftp#1"),
                                                          ftpRoot.filePath(QStringLiteral("commands.log"))});
        ASSERT_TRUE(ftp.running()) << ftp.error().toStdString();
        MakeEndingFolder(home.path(), true, ftp.port());
        const QString data = QDir(home.path()).filePath(QStringLiteral("TP_datacfg22.1.db"));
        const QStringList before = NameCodes(data);
        ASSERT_FALSE(before.filter(QStringLiteral("旧")).isEmpty());

        // offscreen, as the tests run
        QProcessEnvironment env = ProgramEnvironment(home.path(), runtime.path());
        env.insert(QString::fromLatin1(kEndingFolderVariable), home.path());
        env.insert(QString::fromLatin1(kEndingStallVariable), stall);
        const EndingRun run = RunEndingProgram(env, (kToolExitWaitSeconds + 60) * 1000LL);
        ASSERT_GE(run.yesToEndMs, 0) << run.out.toStdString();
        ASSERT_TRUE(run.out.contains(QStringLiteral("[test] refresh stuck"))) << run.out.toStdString();
        EXPECT_TRUE(run.ended) << "still running " << run.yesToEndMs / 1000 << " s after 是";
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.code, 0);
        EXPECT_FALSE(run.out.contains(QStringLiteral("[test] the program returned"))); // ended at once
        // the exit's bound: the wait for the tool, the backup of a small
        // database and, with the tool's lock held, its log row's 15 s
        EXPECT_GE(run.yesToEndMs, (kToolExitWaitSeconds - 1) * 1000LL);
        EXPECT_LT(run.yesToEndMs, (kToolExitWaitSeconds + 15 + 10) * 1000LL) << run.out.toStdString();

        // the backup holds every row the database keeps, the refresh's none
        const QStringList backups = EndingBackups(home.path());
        ASSERT_EQ(backups.size(), 1) << backups.join(u' ').toStdString();
        BackupArchiveReader zip(QDir(EndingBackupFolder(home.path())).filePath(backups.first()));
        ASSERT_EQ(zip.state(), BackupArchiveReader::State::Open) << zip.error().toStdString();
        const QString copy = QDir(runtime.path()).filePath(QStringLiteral("copy.db"));
        for (const ArchiveMember &m : zip.members()) {
            if (m.name.endsWith(QStringLiteral("_data.bak")))
                zip.extract(m, copy);
        }
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(NameCodes(data), before);
        const QMap<QString, QStringList> kept = TableRowsButTheBackupLog(data);
        const QMap<QString, QStringList> backedUp = TableRowsButTheBackupLog(copy);
        EXPECT_EQ(backedUp.keys(), kept.keys());
        for (auto t = kept.cbegin(); t != kept.cend(); ++t)
            EXPECT_EQ(backedUp.value(t.key()), t.value()) << t.key().toStdString();

        const QString log = ErrorLogText(home.path());
        EXPECT_TRUE(log.contains(QStringLiteral("[") + kProcessEndLogCode + QStringLiteral("]"))) << log.toStdString();

        // what is sent and said: the archive is on the server whole, and a
        // log row that could not be written is told at the next login
        const QString archive = QDir(EndingBackupFolder(home.path())).filePath(backups.first());
        const QString uploaded = ftpRoot.filePath(QStringLiteral("备份/") + backups.first());
        EXPECT_TRUE(QFileInfo::exists(uploaded)) << "not uploaded";
        EXPECT_TRUE(ReadWhole(uploaded) == ReadWhole(archive)) << "the upload is not the archive";
        ConfigIni ini(QDir(home.path()).filePath(QStringLiteral("config.ini")));
        const QString notice = ini.readText(QStringLiteral("Bak_Cfg"), QStringLiteral("B_unsent0"));
        EXPECT_FALSE(ini.readText(QStringLiteral("Bak_Cfg"), QStringLiteral("B_lastdate0")).isEmpty());
        const int rows = SqlConnection::openFile(data).scalar(QStringLiteral("select count(*) from xt_baklog where bakfile=?"),
                                                              {archive}).toInt();
        if (stall == QLatin1String("after-backup")) {
            EXPECT_TRUE(run.out.contains(QStringLiteral("[test] refresh goes on"))) << run.out.toStdString();
            EXPECT_TRUE(log.contains(kCommitsClosedText)) << log.toStdString();
            EXPECT_EQ(rows, 1);
            EXPECT_EQ(notice, QString());
        } else {
            EXPECT_EQ(rows, 0);
            EXPECT_TRUE(notice.startsWith(QStringLiteral("上次退出备份（"))) << notice.toStdString();
            EXPECT_TRUE(notice.endsWith(QStringLiteral("）的备份文件 ") + QDir::toNativeSeparators(archive)
                                        + QStringLiteral(" 未记入备份日志（数据库正被其他程序或操作使用），不会按保留天数自动删除")))
                << notice.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("备份日志未能写入：数据库正被其他程序或操作使用"))) << log.toStdString();
        }
    }
}
