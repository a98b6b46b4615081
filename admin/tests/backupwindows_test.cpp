// The backup commands as the program runs them: registered on a main
// window, started by their commands with the rights held.
#include "admin/backupengine.h"
#include "admin/databasecopy.h"
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_baklog.h"
#include "admin/ui/frm_clt_restorefile.h"
#include "backupfixture.h"
#include "core/auth/login.h"
#include "core/auth/operator.h"
#include "core/config/exitbackupmark.h"
#include "core/globals.h"
#include "core/config/configini.h"
#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "core/util/codepage.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "shell/window/listcontroller.h"
#include "testsupport/brokenkey.h"
#include "testsupport/guisupport.h"
#include "testsupport/smalldisk.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

class BackupWindowsTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        QFile::remove(file("Print/子目录/ss_deposit.fr3"));
        QFile::remove(file("Print/key.fr3"));
        OperatorInfo op;
        op.id = 2;
        op.name = QStringLiteral("张三");
        op.rights = QStringLiteral("0101903-0102003-0102103");
        PublishOperator(op);
        ReplaceSettings(SystemSettings{});
        ResetWindowRegistry();
        RegisterAdminWindows();
        SetProgramRestartStep([this] { ++restarts; });
        main = std::make_unique<TFrm_Main>();
        main->services().loadSystemSettings = [] { return true; };
        main->services().loadReceiptDefaults = {};
        main->resize(1000, 700);
    }
    void TearDown() override
    {
        main.reset();
        ResetWindowRegistry();
        SetProgramRestartStep({});
        BackupFolderTest::TearDown();
    }
    // A manual backup of the fixture into `name`.
    QString backUp(const QString &name)
    {
        BackupRequest r;
        r.kind = kBackupManual;
        r.time = QDateTime::currentDateTime();
        r.target = file(name);
        r.operatorName = QStringLiteral("张三");
        r.settings = Clt_DM1->backupSettings();
        EXPECT_EQ(BackupData(r), QStringLiteral("备份成功！"));
        return r.target;
    }
    QTreeWidget *list(QWidget *w) const { return w->findChild<QTreeWidget *>(QStringLiteral("ListView1")); }
    QStringList rows(QWidget *w) const
    {
        QStringList out;
        QTreeWidget *l = list(w);
        for (int i = 0; i < l->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = l->topLevelItem(i);
            out << QStringLiteral("%1 %2 %3")
                       .arg(item->checkState(0) == Qt::Checked ? "[x]" : "[ ]", item->text(0), item->text(1));
        }
        return out;
    }
    // Picks the backup through the window's file dialog and waits for the check.
    void choose(TFrm_Clt_RestoreFile *w, const QString &backup)
    {
        auto picker = WhenModalOpens<QFileDialog>([backup](QFileDialog *d) {
            SelectInFileDialog(d, backup);
            static_cast<QDialog *>(d)->accept();
        });
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([w] { return !w->isBusy(); }));
    }
    void trigger(QWidget *w, const char *action)
    {
        w->findChild<QAction *>(QString::fromLatin1(action))->trigger();
    }

    std::unique_ptr<TFrm_Main> main;
    MessageBoxAnswerer infoBoxes;
    int restarts = 0;
};

} // namespace

TEST_F(BackupWindowsTest, ManualBackupAsksForTheFileAndReportsSuccess)
{
    QString suggested;
    auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
        suggested = QFileInfo(d->selectedFiles().value(0)).fileName();
        d->setDirectory(fx.path());
        SelectInFileDialog(d, QStringLiteral("手动.zip"));
        static_cast<QDialog *>(d)->accept();
    });
    main->RunCommand(QStringLiteral("B_T_Sdbf"));
    ASSERT_TRUE(WaitFor([&] { return !infoBoxes.texts().isEmpty() && main->runningWorkers() == 0; }, 60000));
    EXPECT_EQ(infoBoxes.texts(), QStringList{QStringLiteral("备份成功！")});
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("22.1_张三_手动备份_")) && suggested.endsWith(".zip"))
        << suggested.toStdString();
    EXPECT_EQ(Clt_DM1->ManualBakFile, file("手动.zip"));
    EXPECT_TRUE(ZipEntryNames(file("手动.zip")).contains(QStringLiteral("Print/ss_receipt1.fr3")));
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(main->isBusy());
    EXPECT_EQ(logRows(), 1);

    // cancelled: nothing
    auto cancel = WhenModalOpens<QFileDialog>([](QFileDialog *d) { d->reject(); });
    main->RunCommand(QStringLiteral("B_T_Sdbf"));
    EXPECT_EQ(main->runningWorkers(), 0);
    EXPECT_EQ(logRows(), 1);
    EXPECT_EQ(Clt_DM1->ManualBakFile, file("手动.zip"));
}

// 手动备份 onto a name that is a file already: the question names the
// archive's own name and comes only where a file is replaced; 是 replaces
// it (the archive written beside it and renamed over it; the 备份日志 row of
// the archive it replaced goes with it), 否 chooses the name again. Before,
// the dialog asked of the name typed ("新" where "新.zip" was to be written)
// and 是 wrote "旧_2.zip" beside the file, which stayed as it was.
TEST_F(BackupWindowsTest, TheReplaceQuestionComesOnlyWhereAFileIsReplacedAndYesReplacesIt)
{
    const QString old = backUp(QStringLiteral("旧.zip"));
    const QByteArray oldBytes = ReadBytes(old);
    WriteBytes(file("新"), "a file of the clerk's");
    const auto rowsNaming = [&](const QString &path) {
        return db().scalar(QStringLiteral("select count(*) from xt_baklog where bakfile=?"), {path}).toInt();
    };
    // backs up under the name typed; `thenCancel`: the dialog that opens
    // again is cancelled
    const auto backUpAs = [&](const QString &typed, bool thenCancel) {
        infoBoxes.clear();
        std::unique_ptr<QTimer> again;
        auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(fx.path());
            SelectInFileDialog(d, typed);
            static_cast<QDialog *>(d)->accept();
            if (thenCancel)
                again = WhenModalOpens<QFileDialog>([](QFileDialog *d2) { d2->reject(); });
        });
        main->RunCommand(QStringLiteral("B_T_Sdbf"));
        if (thenCancel)
            EXPECT_TRUE(WaitFor([&] { return again && !again->isActive() && main->runningWorkers() == 0; }));
        else
            EXPECT_TRUE(WaitFor([&] { return !infoBoxes.infoTexts().isEmpty() && main->runningWorkers() == 0; }, 60000));
    };

    // 是: replaced
    backUpAs(QStringLiteral("旧.zip"), false);
    EXPECT_EQ(infoBoxes.questions(), QStringList{QStringLiteral("“旧.zip”已存在。\n您想要替换它吗？")});
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("备份成功！")});
    EXPECT_NE(ReadBytes(old), oldBytes);
    EXPECT_EQ(CheckBackup(old, BackupWorkFolder()).error, QString());
    EXPECT_FALSE(QFileInfo::exists(file("旧_2.zip")));
    EXPECT_EQ(rowsNaming(old), 1);
    EXPECT_EQ(logRows(), 1);

    // a name typed without ".zip" that is a file, its archive's name free: nothing asked, nothing replaced
    backUpAs(QStringLiteral("新"), false);
    EXPECT_EQ(infoBoxes.questions(), QStringList());
    EXPECT_EQ(ReadBytes(file("新")), QByteArray("a file of the clerk's"));
    EXPECT_TRUE(QFileInfo(file("新.zip")).isFile());

    // 否: the name is chosen again; cancelled, nothing is written
    const QByteArray replaced = ReadBytes(old);
    infoBoxes.setAnswer(MessageBoxAnswerer::Answer::No);
    backUpAs(QStringLiteral("旧.zip"), true);
    EXPECT_EQ(infoBoxes.questions(), QStringList{QStringLiteral("“旧.zip”已存在。\n您想要替换它吗？")});
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList());
    EXPECT_EQ(ReadBytes(old), replaced);
    EXPECT_EQ(logRows(), 2);
}

// 手动备份 to a name that does not end in ".zip" ("备份2026.12": Qt takes
// "12" for its suffix and adds none): the archive is written with ".zip"
// added and the answer says where; every archive 手动备份 writes is listed
// by 恢复数据's file dialog and passes its check. Before, "备份2026.12" was
// written as it was typed: 恢复数据 did not list it, and typed by hand it
// was refused ("无效的备份文件！").
TEST_F(BackupWindowsTest, AManualBackupAlwaysEndsInZipAndTheRestoreListsIt)
{
    const struct {
        const char *typed;
        const char *written;
    } cases[] = {
        {"备份2026.12", "备份2026.12.zip"},
        {"年底", "年底.zip"}, // the dialog's own suffix
        {"月底.Zip", "月底.Zip"},
    };
    QStringList written;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        infoBoxes.texts().clear();
        auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(fx.path());
            SelectInFileDialog(d, QString::fromUtf8(c.typed));
            static_cast<QDialog *>(d)->accept();
        });
        main->RunCommand(QStringLiteral("B_T_Sdbf"));
        ASSERT_TRUE(WaitFor([&] { return !infoBoxes.texts().isEmpty() && main->runningWorkers() == 0; }, 60000));
        const QString archive = file(QString::fromUtf8(c.written));
        const bool renamed = QString::fromUtf8(c.typed) == QStringLiteral("备份2026.12");
        EXPECT_EQ(infoBoxes.texts(), QStringList{QStringLiteral("备份成功！")
                                                 + (renamed ? kArchiveWrittenAsText.arg(QDir::toNativeSeparators(archive))
                                                            : QString())});
        EXPECT_TRUE(QFileInfo(archive).isFile());
        if (renamed) { // nothing under the name typed
            EXPECT_FALSE(QFileInfo::exists(file(QString::fromUtf8(c.typed))));
        }
        EXPECT_EQ(CheckBackup(archive, BackupWorkFolder()).error, QString());
        written << QFileInfo(archive).fileName();
    }
    // what 恢复数据's file dialog lists in that folder
    QStringList listed;
    auto driver = WhenModalOpens<TFrm_Clt_RestoreFile>([&](TFrm_Clt_RestoreFile *w) {
        auto picker = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(fx.path());
            auto *view = d->findChild<QListView *>(QStringLiteral("listView"));
            const auto shown = [&] {
                QStringList names;
                for (int i = 0; view && i < view->model()->rowCount(view->rootIndex()); ++i) {
                    const QModelIndex at = view->model()->index(i, 0, view->rootIndex());
                    if (at.flags() & Qt::ItemIsEnabled)
                        names << at.data().toString();
                }
                names.sort();
                return names;
            };
            WaitFor([&] { return std::all_of(written.begin(), written.end(), [&](const QString &n) { return shown().contains(n); }); },
                    10000);
            listed = shown();
            d->reject();
        });
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpBtAdd")), Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->RunCommand(QStringLiteral("B_T_Hfsj"));
    for (const QString &name : std::as_const(written))
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " not among: " << listed.join(u' ').toStdString();
}

// 手动备份 with the mail and the upload on while secret.key cannot unseal
// their passwords: the archive is written, the message says it was not
// mailed nor uploaded and why, and 备份日志 shows the row so.
TEST_F(BackupWindowsTest, ManualBackupUnderABrokenKeySaysTheCopyWasNotSentAndWhy)
{
    LocalBackupServers servers;
    ASSERT_TRUE(servers.running()) << servers.error().toStdString();
    BackupSettings s = Clt_DM1->backupSettings();
    servers.configure(s);
    SaveBackupSettings(s);
    for (const BrokenKey kind : {BrokenKey::Empty, BrokenKey::Truncated, BrokenKey::Folder, BrokenKey::Fifo}) {
        const auto c = std::find_if(BrokenKeys().begin(), BrokenKeys().end(),
                                    [kind](const BrokenKeyCase &k) { return k.kind == kind; });
        SCOPED_TRACE(c->what);
        KeyBreaker broken(fx.path(), kind);
        ASSERT_TRUE(broken.ok());
        Clt_DM1->LoadBackupSettings();
        infoBoxes.clear();
        const QString name = QStringLiteral("手动%1.zip").arg(int(kind));
        auto dialog = WhenModalOpens<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(fx.path());
            SelectInFileDialog(d, name);
            static_cast<QDialog *>(d)->accept();
        });
        main->RunCommand(QStringLiteral("B_T_Sdbf"));
        ASSERT_TRUE(WaitFor([&] { return !infoBoxes.texts().isEmpty() && main->runningWorkers() == 0; }, 60000));
        const QString reason = QString::fromUtf8(c->reason);
        const QString notes = QStringLiteral("邮件未发送：邮件的授权码/密码无法解密，%1\nftp未上传：ftp服务器的密码无法解密，%1").arg(reason);
        ASSERT_EQ(infoBoxes.texts().size(), 1);
        const QString said = infoBoxes.texts()[0];
        EXPECT_TRUE(said.startsWith(QStringLiteral("备份成功！但备份文件未能发出：\n") + notes + QStringLiteral("\n密钥文件 ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("请放回原来的 secret.key"))) << said.toStdString();
        EXPECT_TRUE(ZipEntryNames(file(name)).contains(QStringLiteral("Print/ss_receipt1.fr3")));
        EXPECT_EQ(servers.mails(), 0);
        EXPECT_FALSE(QFileInfo::exists(servers.uploaded(name)));

        TFrm_Clt_BakLog log(main.get());
        QSignalSpy loaded(&log.list(), &ListController::loadFinished);
        log.show();
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(WaitFor([&] { return !log.list().isBusy(); }));
        QString shown;
        for (int r = 0; r < log.FDM_Master1.rowCount(); ++r)
            if (log.FDM_Master1.value(r, QStringLiteral("bakfile")).toString() == file(name))
                shown = log.FDM_Master1.value(r, QStringLiteral("accountname")).toString();
        EXPECT_EQ(shown, QStringLiteral("手动备份（") + QString(notes).replace(u'\n', QStringLiteral("；")) + QStringLiteral("）"));
        if (kind == BrokenKey::Empty)
            SaveScreenshot(&log, QStringLiteral("backup-log-unsent.png"));
    }
}

// 手动备份 onto a file the program lives on, or into T_Zip (where the archive
// would be deleted right after "备份成功！"), is refused before anything is
// written: the file keeps its bytes, no log row, no worker.
TEST_F(BackupWindowsTest, ManualBackupRefusesTheProgramsOwnFilesAndItsWorkFolder)
{
    WriteBytes(file("config.ini"), "[Other]\r\nMoreSoft=0\r\n");
    WriteBytes(file("secret.key"), QByteArray(32, 'k'));
    WriteBytes(file("login.token"), "token");
    QDir().mkpath(file("T_Zip/sub"));
    const QStringList targets = {
        fx.dataPath(),
        fx.dataPath() + "-wal",
        file("TP_gridcfg22.1.db"),
        file("config.ini"),
        file("secret.key"),
        file("login.token"),
        file("T_Zip/手动.zip"),
        file("T_Zip/sub/手动.zip"),
    };
    for (const QString &target : targets) {
        const QByteArray before = ReadBytes(target);
        const bool existed = QFileInfo::exists(target);
        infoBoxes.clear();
        auto dialog = WhenModalOpens<QFileDialog>([target](QFileDialog *d) {
            SelectInFileDialog(d, target);
            static_cast<QDialog *>(d)->accept();
        });
        main->RunCommand(QStringLiteral("B_T_Sdbf"));
        EXPECT_TRUE(WaitFor([&] { return main->runningWorkers() == 0; }));
        ASSERT_FALSE(infoBoxes.texts().isEmpty()) << target.toStdString();
        EXPECT_TRUE(infoBoxes.texts().last().startsWith(QStringLiteral("不能")))
            << target.toStdString() << " " << infoBoxes.texts().join(" | ").toStdString();
        EXPECT_EQ(ReadBytes(target), before) << target.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), existed) << target.toStdString();
        EXPECT_EQ(logRows(), 0) << target.toStdString();
    }
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(BackupWindowsTest, CompactionReportsSuccess)
{
    MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
    main->RunCommand(QStringLiteral("B_T_Yssj"));
    ASSERT_TRUE(WaitFor([&] { return !ok.texts().isEmpty() && main->runningWorkers() == 0; }, 30000));
    EXPECT_EQ(ok.texts(), QStringList{QStringLiteral("压缩成功！")});
}

TEST_F(BackupWindowsTest, TheRestoreWindowListsTicksAndEmptiesItsFolder)
{
    const QString archive = backUp(QStringLiteral("恢复用.zip"));
    QStringList listed, afterClear, afterInvert, afterDelete, questions;
    bool workFilled = false;
    auto driver = WhenModalOpens<TFrm_Clt_RestoreFile>([&](TFrm_Clt_RestoreFile *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("数据恢复"));
        choose(w, archive);
        listed = rows(w);
        workFilled = !QDir(BackupWorkFolder()).isEmpty();
        QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
        w->grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/restore-dialog.png"));
        trigger(w, "N18");
        afterClear = rows(w);
        trigger(w, "N4");
        afterInvert = rows(w);
        list(w)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        {
            MessageBoxAnswerer yes(MessageBoxAnswerer::Answer::Yes);
            QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
            questions << yes.texts();
        }
        afterDelete = rows(w);
        trigger(w, "N16");
        {
            MessageBoxAnswerer cancel(MessageBoxAnswerer::Answer::Cancel);
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
            questions << cancel.texts();
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main->RunCommand(QStringLiteral("B_T_Hfsj"));
    const QString bak = ZipEntryNames(archive).value(0);
    EXPECT_EQ(listed, (QStringList{"[x] " + bak + " 数据文件", "[x] Print/ss_receipt1.fr3 打印样式"}));
    EXPECT_EQ(afterClear, (QStringList{"[ ] " + bak + " 数据文件", "[ ] Print/ss_receipt1.fr3 打印样式"}));
    EXPECT_EQ(afterInvert, listed);
    EXPECT_EQ(afterDelete, QStringList{"[ ] " + bak + " 数据文件"}); // the ticked row went
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("是否确定删除？"));
    EXPECT_TRUE(questions[1].startsWith(QStringLiteral("只能用于同一个版本的数据恢复")));
    EXPECT_TRUE(workFilled);
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(infoBoxes.texts().isEmpty());
}

TEST_F(BackupWindowsTest, ARestoreBringsBackTheDataAndRestarts)
{
    const QMap<QString, QStringList> atBackup = AllRowsOf(fx.dataPath());
    const QString archive = backUp(QStringLiteral("整体.zip"));
    {
        SqlConnection c = db();
        c.exec("delete from xt_baklog");
        c.exec("update xt_accountset set cfgvalues='99' where cfgkey='pagesize'");
    }
    ASSERT_NE(AllRowsOf(fx.dataPath()), atBackup);
    auto driver = WhenModalOpens<TFrm_Clt_RestoreFile>([&](TFrm_Clt_RestoreFile *w) {
        choose(w, archive);
        MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return restarts > 0; }, 60000));
    });
    main->RunCommand(QStringLiteral("B_T_Hfsj"));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(infoBoxes.texts(), QStringList{QStringLiteral("恢复成功！系统将重启！")});
    // no MoreSoft pass: the new instance starts after this one let go of the
    // single-instance lock and takes it itself
    EXPECT_EQ(ReadConfigInt("Other", "MoreSoft", 0), 0);
    QMap<QString, QStringList> now = AllRowsOf(fx.dataPath());
    EXPECT_EQ(now, atBackup);
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());
}

// Names from the archive are listed quoted short and escaped (a line feed
// or a direction mark cannot put a name on two lines or turn it around),
// decoded by the archive's UTF-8 flag (code page 936 without it), and the
// restore places the files by their own names, or, where a name holds
// what no style's name may, by a cleaned one that the success message names.
TEST_F(BackupWindowsTest, TheRestoreListQuotesOutsideNamesAndRestoresThemByTheirNames)
{
    const QString evil = QStringLiteral("Print/\u202eevil\n3rf.fr3");
    const QByteArray cp936 = QByteArray("Print/") + ToCp936(QStringLiteral("月结收据.fr3"));
    WriteCraftedZip(file("odd.zip"), {{evil, StyleTemplate("evil")}, {QString(), StyleTemplate("月结"), false, cp936}});
    TFrm_Clt_RestoreFile w(main.get());
    w.show();
    w.StartCheckBackup(file("odd.zip"));
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    EXPECT_EQ(rows(&w), (QStringList{"[x] Print/\\u202eevil\\n3rf.fr3 打印样式", "[x] Print/月结收据.fr3 打印样式"}));
    QDir().mkpath(PROPFEE_BINARY_DIR "/screenshots");
    w.grab().save(QStringLiteral(PROPFEE_BINARY_DIR "/screenshots/restore-odd-names.png"));
    MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return restarts > 0; }, 60000));
    // the direction override and the line feed are no characters of a name
    EXPECT_EQ(ReadBytes(file("Print/_evil_3rf.fr3")), StyleTemplate("evil"));
    EXPECT_EQ(ReadBytes(file("Print/月结收据.fr3")), StyleTemplate("月结"));
    EXPECT_EQ(infoBoxes.texts(),
              QStringList{QStringLiteral("恢复成功！系统将重启！\n“Print/\\u202eevil\\n3rf.fr3”恢复为“_evil_3rf.fr3”")});
}

// A style larger than printing reads, an old copy in a sub-folder and a
// style cut in half are named with why they are skipped, after the check and
// again in the success message; the rest restores and the working styles of
// those names stay.
TEST_F(BackupWindowsTest, ASkippedStyleIsNamedAfterTheCheckAndInTheSuccessMessage)
{
    const QByteArray whole = StyleTemplate("半");
    WriteBytes(file("Print/半.fr3"), whole);
    WriteCraftedZip(file("大样式.zip"), {{"Print/ss_receipt1.fr3", QByteArray(20 << 20, 'x')},
                                         {"Print/旧/ss_receipt1.fr3", StyleTemplate("旧")},
                                         {"Print/半.fr3", whole.chopped(14)}, // its last line gone
                                         {"Print/小.fr3", StyleTemplate("小")}});
    const QByteArray working = ReadBytes(file("Print/ss_receipt1.fr3"));
    const QString skipped =
        QStringLiteral("“Print/ss_receipt1.fr3”未恢复：打印样式大于 16 MB，不能打印\n"
                       "“Print/旧/ss_receipt1.fr3”未恢复：在子文件夹中，打印只用 Print 中的样式（可从备份文件中取出）\n"
                       "“Print/半.fr3”未恢复：样式文件格式错误！（第 2 行第 53 列：开始标记与结束标记不匹配，文件可能不完整）");
    TFrm_Clt_RestoreFile w(main.get());
    w.show();
    w.StartCheckBackup(file("大样式.zip"));
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy() && !infoBoxes.texts().isEmpty(); }));
    EXPECT_EQ(infoBoxes.texts(), QStringList{skipped});
    EXPECT_EQ(rows(&w), QStringList{QStringLiteral("[x] Print/小.fr3 打印样式")});
    MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return restarts > 0; }, 60000));
    EXPECT_EQ(infoBoxes.texts(), (QStringList{skipped, QStringLiteral("恢复成功！系统将重启！\n") + skipped}));
    EXPECT_EQ(ReadBytes(file("Print/ss_receipt1.fr3")), working);
    EXPECT_EQ(ReadBytes(file("Print/半.fr3")), whole);
    EXPECT_EQ(ReadBytes(file("Print/小.fr3")), StyleTemplate("小"));
    EXPECT_FALSE(QFileInfo::exists(file("Print/旧")));
}

// A restore that fails empties the list with the copies it was given: what
// was listed is gone from T_Zip at once, and the failure is in the log.
TEST_F(BackupWindowsTest, AFailedRestoreRemovesItsCopiesAndEmptiesTheList)
{
    const QString archive = backUp(QStringLiteral("失败.zip"));
    TFrm_Clt_RestoreFile w(main.get());
    w.show();
    w.StartCheckBackup(archive);
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    ASSERT_EQ(list(&w)->topLevelItemCount(), 2);
    DatabaseFaultScope fault([](const char *step) {
        if (QByteArray(step) == "swap")
            throw DatabaseCopyError(QStringLiteral("磁盘空间不足"));
    });
    MessageBoxAnswerer ok(MessageBoxAnswerer::Answer::Ok);
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy() && !infoBoxes.texts().isEmpty(); }));
    EXPECT_EQ(infoBoxes.texts(), QStringList{QStringLiteral("恢复备份文件失败！详细信息：磁盘空间不足")});
    EXPECT_EQ(list(&w)->topLevelItemCount(), 0);
    EXPECT_TRUE(QDir(BackupWorkFolder()).isEmpty());
    EXPECT_EQ(restarts, 0);
    const QStringList log = fx.errorLogEntries();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("[R_10000]"))) << log.last().toStdString();
}

TEST_F(BackupWindowsTest, RestoreRefusalsComeBeforeAnyWork)
{
    TFrm_Clt_RestoreFile w(main.get());
    w.show();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
    w.StartCheckBackup(backUp(QStringLiteral("a.zip")));
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    trigger(&w, "N18");
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("BitBtn4")), Qt::LeftButton);
    WriteBytes(file("x.txt"), "x");
    w.StartCheckBackup(file("x.txt"));
    ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    EXPECT_EQ(infoBoxes.texts(), (QStringList{"请先选择备份文件！", "请勾选您需要恢复的备份文件！", "无效的备份文件！"}));
    EXPECT_EQ(list(&w)->topLevelItemCount(), 0);
}

// The window goes while its check has finished its work and waits for the
// user-interface thread to take the result: the result is dropped, nothing
// of the gone window is touched (the sanitizer build would say so) and the
// destructor does not wait on the step it would have run.
TEST_F(BackupWindowsTest, ARestoreWindowDestroyedWhileItsCheckWaitsToHandOverNeitherBlocksNorIsTouched)
{
    const QString archive = backUp(QStringLiteral("待验证.zip"));
    auto *w = new TFrm_Clt_RestoreFile(main.get());
    w->show();
    w->StartCheckBackup(archive);
    // No event is processed here: once the archive is unpacked the worker
    // can only wait for this thread to take its result.
    const auto unpacked = [] { // in the check's own folder of T_Zip
        return QDirIterator(BackupWorkFolder(), {QStringLiteral("*.bak")}, QDir::Files, QDirIterator::Subdirectories)
            .hasNext();
    };
    const QDateTime until = QDateTime::currentDateTime().addSecs(30);
    while (!unpacked() && QDateTime::currentDateTime() < until)
        QThread::msleep(5);
    ASSERT_TRUE(unpacked());
    QThread::msleep(300); // the worker reaches its hand-over
    EXPECT_TRUE(w->isBusy());
    delete w;
    QCoreApplication::processEvents();
    EXPECT_TRUE(infoBoxes.texts().isEmpty());
    EXPECT_TRUE(main->isEnabled());
}

namespace {

// 管理员 logs in as at start-up and the main window makes its first load;
// the texts of the messages it showed.
QStringList LogInAndLoad()
{
    LoginRequest request;
    request.mode = kLoginChangeOperator; // the start-up login without its upgrade
    request.name = QStringLiteral("管理员");
    const LoginResult result = RunLogin(request);
    EXPECT_EQ(result.message, QString());
    AdminMainWindow main;
    main->services().loadReceiptDefaults = {};
    bool finished = false;
    QObject::connect(main.get(), &TFrm_Main::startupLoadFinished, [&] { finished = true; });
    MessageBoxAnswerer boxes;
    main->show();
    EXPECT_TRUE(boxes.waitUntil([&] { return finished && main->runningWorkers() == 0; }));
    main->services().terminate = {};
    return boxes.texts();
}

} // namespace

// The exit backup when the program folder's disk is full: nothing can be
// written, neither the backup, nor its date, nor the notice of its failure.
// The next login says so all the same (its run left a mark at its login,
// which only a recorded exit backup removes), once; a run whose exit backup
// is made leaves nothing to tell. Before, the next login said nothing.
TEST(ExitBackupOnAFullDisk, TheNextLoginSaysTheExitBackupIsMissing)
{
    SmallDisk disk(QStringLiteral("16m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    FixtureDb fx; // the program folder, on the small disk
    WriteBytes(fx.file("config.ini"), "[Other]\r\nMoreSoft=0\r\n[Bak_Cfg]\r\nB_flag0=1\r\nB_print0=1\r\n");
    Clt_DM1 = new TClt_DM1;
    const auto gone = qScopeGuard([] {
        AbandonExitBackupMarkForTests();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        PublishOperator({});
        gLoggedIn = false;
    });
    const auto archives = [&] {
        return QDir(DefaultBackupFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files);
    };

    EXPECT_EQ(LogInAndLoad(), QStringList()); // nothing to tell yet
    disk.fillUntilFree(0);
    BackupOnExit(); // the exit's backup, on the full disk
    EXPECT_EQ(archives(), QStringList());
    AbandonExitBackupMarkForTests(); // the run ends
    disk.release();

    const QStringList told = LogInAndLoad();
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("上次退出备份未能完成或未能记下：") + QDate::currentDate().toString("yyyy-MM-dd")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("请检查磁盘空间，并用“手动备份”备份一次数据。"))) << told[0].toStdString();
    BackupOnExit(); // this run's exit backup is made and recorded
    EXPECT_EQ(archives().size(), 1);
    AbandonExitBackupMarkForTests();

    EXPECT_EQ(LogInAndLoad(), QStringList()); // told once; the made backup leaves nothing
}
