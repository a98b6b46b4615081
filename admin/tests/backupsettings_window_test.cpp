// 备份配置 on a fixture program folder: what it shows, the checks of a save,
// the save itself, the tests against local mail and FTP servers, and the
// command of the main window.
#include "admin/backupengine.h"
#include "admin/ui/adminwindows.h"
#include "admin/ui/frm_clt_bakcfg.h"
#include "backupfixture.h"
#include "core/auth/operator.h"
#include "core/config/configini.h"
#include "core/db/datamodule.h"
#include "core/settings/systemsettings.h"
#include "shell/main/frm_main.h"
#include "shell/main/windowregistry.h"
#include "core/util/errorlog.h"
#include "core/util/secretstore.h"
#include "testsupport/brokenkey.h"
#include "testsupport/guisupport.h"
#include "testsupport/localserver.h"
#include "testsupport/unwritablefile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

namespace {

class BackupSettingsWindowTest : public BackupFolderTest {
protected:
    void SetUp() override
    {
        BackupFolderTest::SetUp();
        // config.ini is removed, so each test starts from defaults unless it writes its own file.
        QFile::remove(file("config.ini"));
    }
    void open(TFrm_Clt_BakCfg &w)
    {
        w.show();
        w.activateWindow();
        // hasFocus is true only in the active window, so the focus checks need activation first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QLineEdit *edit(QWidget *w, const char *name) const { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QCheckBox *box(QWidget *w, const char *name) const { return w->findChild<QCheckBox *>(QString::fromLatin1(name)); }
    void click(QWidget *w, const char *name)
    {
        QTest::mouseClick(w->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    void type(QWidget *w, const char *name, const QString &text)
    {
        QLineEdit *e = edit(w, name);
        e->clear();
        // Replaces the whole text of the box.
        e->insert(text);
    }
    // Fills both channels with values for the local servers (ports given).
    void fillChannels(QWidget *w, int mailPort, int ftpPort, const QString &mailPassword = QStringLiteral("Mail#1"))
    {
        // CheckBox3 ticks the mail channel (Edit1, Edit7, Edit2, Edit3, Edit4) and CheckBox4 the
        // FTP channel (Edit5, Edit8, Edit9, Edit10, Edit11). These match the messages in
        // EachMissingFieldIsNamedAndFocused.
        box(w, "CheckBox3")->setChecked(true);
        type(w, "Edit1", QStringLiteral("127.0.0.1"));
        type(w, "Edit7", QString::number(mailPort));
        type(w, "Edit2", QStringLiteral("backup@wy.example"));
        type(w, "Edit3", mailPassword);
        type(w, "Edit4", QStringLiteral("boss@wy.example"));
        box(w, "CheckBox4")->setChecked(true);
        type(w, "Edit5", QStringLiteral("127.0.0.1"));
        type(w, "Edit8", QString::number(ftpPort));
        type(w, "Edit9", QStringLiteral("wyftp"));
        type(w, "Edit10", QStringLiteral("Ftp#1"));
        type(w, "Edit11", QStringLiteral("备份"));
    }
    // Saves and waits for the worker.
    void save(TFrm_Clt_BakCfg &w)
    {
        // BitBtn1 saves. The window then stays busy until its worker ends.
        click(&w, "BitBtn1");
        ASSERT_TRUE(WaitFor([&] { return !w.isBusy(); }));
    }
    QString configText() const { return QString::fromUtf8(ReadBytes(file("config.ini"))); }

    // Answers every message box 是 and records the info texts, questions and all texts apart.
    MessageBoxAnswerer infoBoxes{MessageBoxAnswerer::Answer::Yes};
};

} // namespace

TEST_F(BackupSettingsWindowTest, AFirstOpeningShowsTheDefaults)
{
    TFrm_Clt_BakCfg w;
    open(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("备份配置"));
    // Only CheckBox0 and CheckBox5 start ticked. CheckBox1 is unticked and disabled, and CheckBox2
    // is hidden.
    EXPECT_TRUE(box(&w, "CheckBox0")->isChecked());
    EXPECT_TRUE(box(&w, "CheckBox5")->isChecked());
    EXPECT_FALSE(box(&w, "CheckBox1")->isChecked());
    EXPECT_FALSE(box(&w, "CheckBox1")->isEnabled());
    EXPECT_FALSE(box(&w, "CheckBox2")->isVisible());
    EXPECT_FALSE(box(&w, "CheckBox3")->isChecked());
    EXPECT_FALSE(box(&w, "CheckBox4")->isChecked());
    EXPECT_FALSE(edit(&w, "Edit12")->isEnabled());
    EXPECT_FALSE(w.findChild<QTimeEdit *>(QStringLiteral("DateTimePicker1"))->isEnabled());
    // The local path shows the default backup folder with a trailing slash. It is read-only and
    // holds the focus on opening.
    EXPECT_EQ(edit(&w, "Edit_OldPath")->text(), DefaultBackupFolder() + u'/');
    EXPECT_TRUE(edit(&w, "Edit_OldPath")->isReadOnly());
    EXPECT_TRUE(edit(&w, "Edit_OldPath")->hasFocus());
    // The defaults are retention 30, mail port 25 and FTP port 21.
    EXPECT_EQ(edit(&w, "Edit6")->text(), "30");
    EXPECT_EQ(edit(&w, "Edit7")->text(), "25");
    EXPECT_EQ(edit(&w, "Edit8")->text(), "21");
    EXPECT_EQ(edit(&w, "Edit1")->text(), "smtp.qq.com");
    EXPECT_EQ(edit(&w, "Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(&w, "Edit10")->echoMode(), QLineEdit::Password);
    // Opening alone writes no config.ini.
    EXPECT_FALSE(QFileInfo::exists(file("config.ini")));
}

TEST_F(BackupSettingsWindowTest, NumberFieldsAreRewrittenOnLeavingThem)
{
    TFrm_Clt_BakCfg w;
    open(w);
    const struct {
        const char *field;
        const char *typed;
        const char *shown;
    } cases[] = {{"Edit6", "-5", "0"}, {"Edit7", "1", "25"}, {"Edit8", "abc", "21"}, {"Edit6", "007", "7"}};
    for (const auto &c : cases) {
        QLineEdit *e = edit(&w, c.field);
        e->setFocus();
        type(&w, c.field, QString::fromUtf8(c.typed));
        QTest::keyClick(e, Qt::Key_Return); // Enter moves on, and the field is left
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.field;
        EXPECT_FALSE(e->hasFocus());
    }
}

TEST_F(BackupSettingsWindowTest, EachMissingFieldIsNamedAndFocused)
{
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, 25, 21);
    // fields and messages are paired by index, in the order the save checks them.
    const char *fields[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit9", "Edit10", "Edit11"};
    const char *messages[] = {"邮件服务器不能为空，请重新输入！", "发件邮箱不能为空，请重新输入！",
                              "授权码/密码不能为空，请重新输入！", "收件邮箱不能为空，请重新输入！",
                              "ftp服务器不能为空，请重新输入！", "用户名不能为空，请重新输入！",
                              "密码不能为空，请重新输入！", "存放目录不能为空，请重新输入！"};
    for (int i = 0; i < 8; ++i) {
        // Each field is cleared alone and then restored, so only one is missing at a time.
        const QString kept = edit(&w, fields[i])->text();
        edit(&w, fields[i])->clear();
        infoBoxes.clear();
        click(&w, "BitBtn1");
        EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QString::fromUtf8(messages[i])});
        EXPECT_TRUE(edit(&w, fields[i])->hasFocus()) << fields[i];
        edit(&w, fields[i])->setText(kept);
    }
    // the path, only while a backup kind is ticked
    edit(&w, "Edit_OldPath")->setText(QString(501, u'a'));
    infoBoxes.clear();
    click(&w, "BitBtn1");
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("本地备份路径太长，请重新选择！")});
    EXPECT_TRUE(edit(&w, "Edit_OldPath")->hasFocus());
    edit(&w, "Edit_OldPath")->clear();
    infoBoxes.clear();
    click(&w, "BitBtn1");
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("本地备份路径不能为空，请重新选择！")});
    EXPECT_FALSE(QFileInfo::exists(file("config.ini")));

    // With CheckBox0 unticked, the empty path passes. The stored B_path reads as empty rather than
    // the default x, so the key is written with no value.
    box(&w, "CheckBox0")->setChecked(false);
    infoBoxes.clear();
    save(w);
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("设置成功！")});
    EXPECT_EQ(ReadConfigText(kBakCfgSection, "B_path", "x"), QString());
}

TEST_F(BackupSettingsWindowTest, ASaveWritesEveryKeyWithSealedPasswords)
{
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, 465, 2121);
    // A retention typed as -5 is stored as 0, as checked below.
    type(&w, "Edit6", QStringLiteral("-5"));
    save(w);
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("设置成功！")});
    // A successful save sets SavedFlag to 1 and hides the window.
    EXPECT_EQ(w.SavedFlag, 1);
    EXPECT_FALSE(w.isVisible());
    const QString text = configText();
    for (const char *key : {"B_flag0", "B_flag1", "B_flag2", "B_print0", "B_intervaldays", "B_cfgdate", "B_path",
                            "B_retentiondays", "B_nextdate1", "E_flag", "E_host", "E_port", "E_username", "E_password",
                            "E_rcvname", "F_flag", "F_host", "F_port", "F_username", "F_password", "F_folder"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(key) + u'=')) << key;
    // Both passwords are stored with the enc1: prefix, and neither plain text appears anywhere in
    // the file.
    EXPECT_TRUE(ReadConfigText(kEmailCfgSection, "E_password").startsWith("enc1:"));
    EXPECT_TRUE(ReadConfigText(kFtpCfgSection, "F_password").startsWith("enc1:"));
    EXPECT_FALSE(text.contains("Mail#1"));
    EXPECT_FALSE(text.contains("Ftp#1"));
    EXPECT_EQ(ReadConfigInt(kBakCfgSection, "B_retentiondays", -1), 0);
    EXPECT_EQ(ReadConfigInt(kEmailCfgSection, "E_port", -1), 465);
    EXPECT_EQ(ReadConfigText(kBakCfgSection, "B_path"), DefaultBackupFolder() + u'/');

    // opened again, it shows what was saved
    TFrm_Clt_BakCfg again;
    open(again);
    EXPECT_EQ(edit(&again, "Edit3")->text(), QStringLiteral("Mail#1"));
    EXPECT_EQ(edit(&again, "Edit11")->text(), QStringLiteral("备份"));
    EXPECT_TRUE(box(&again, "CheckBox4")->isChecked());
}

TEST_F(BackupSettingsWindowTest, CancelLeavesTheFileAsItWas)
{
    // The comment line and CRLF endings must survive byte for byte, since cancel writes nothing.
    WriteBytes(file("config.ini"), "; 注释\r\n[Bak_Cfg]\r\nB_flag0=0\r\nB_nextdate1=2020-01-01 08:00:00\r\n");
    const QByteArray before = ReadBytes(file("config.ini"));
    TFrm_Clt_BakCfg w;
    open(w);
    EXPECT_FALSE(box(&w, "CheckBox0")->isChecked());
    // The loaded B_nextdate1 is kept in LoadedNextDate as read.
    EXPECT_EQ(w.LoadedNextDate, QStringLiteral("2020-01-01 08:00:00"));
    fillChannels(&w, 25, 21);
    // BitBtn2 cancels. It hides the window and leaves SavedFlag at 0.
    click(&w, "BitBtn2");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.SavedFlag, 0);
    EXPECT_EQ(ReadBytes(file("config.ini")), before);
}

TEST_F(BackupSettingsWindowTest, AFileThatCannotBeWrittenFailsTheSave)
{
    WriteBytes(file("config.ini"), "[Bak_Cfg]\r\nB_flag0=1\r\n");
    const QByteArray before = ReadBytes(file("config.ini"));
    UnwritableFile locked(file("config.ini"));
    // Where the file system cannot lock the file, the test is skipped rather than failed.
    if (!locked.ok())
        GTEST_SKIP() << "the file system cannot make a file unwritable";
    TFrm_Clt_BakCfg w;
    open(w);
    save(w);
    ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
    // The failure keeps the window open and SavedFlag at 0, and leaves the file's bytes unchanged.
    EXPECT_TRUE(infoBoxes.infoTexts()[0].startsWith(QStringLiteral("设置失败！详细信息：")));
    EXPECT_EQ(w.SavedFlag, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ReadBytes(file("config.ini")), before);
}

// --- tests against local servers ------------------------------------------------------

class BackupSettingsTestButtons : public BackupSettingsWindowTest {
protected:
    void SetUp() override
    {
        BackupSettingsWindowTest::SetUp();
        // Fails early with the reason the local servers could not start.
        ASSERT_TRUE(servers.running()) << servers.error().toStdString();
    }
    // Presses a test button answering its question; waits for the worker.
    QStringList test(TFrm_Clt_BakCfg &w, const char *button, MessageBoxAnswerer::Answer answer)
    {
        // The questions come from this answerer, while the tests read the results from infoBoxes.
        MessageBoxAnswerer question(answer);
        click(&w, button);
        // Network tests get 30 seconds.
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy(); }, 30000));
        return question.questions();
    }
    int mails() const { return servers.mails(); }
    QString testFile() const { return servers.uploaded(QStringLiteral("朔禾数据备份_验证文件.txt")); }

    LocalBackupServers servers;
};

TEST_F(BackupSettingsTestButtons, RightAccountsPassTheirTests)
{
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, servers.smtpPort(), servers.ftpPort());
    // BitBtn3 tests the mail account and BitBtn4 the FTP account. Each asks first, then sends one
    // mail or uploads the verification file.
    EXPECT_EQ(test(w, "BitBtn3", MessageBoxAnswerer::Answer::Yes), QStringList{QStringLiteral("是否确定验证发件邮箱？")});
    EXPECT_EQ(test(w, "BitBtn4", MessageBoxAnswerer::Answer::Yes), QStringList{QStringLiteral("是否确定验证ftp服务器？")});
    EXPECT_EQ(infoBoxes.infoTexts(), (QStringList{"验证成功！", "验证成功！"}));
    EXPECT_EQ(mails(), 1);
    EXPECT_TRUE(QFileInfo::exists(testFile()));
    EXPECT_EQ(w.TestKind, 1);
    EXPECT_TRUE(fx.errorLogEntries().isEmpty());
}

TEST_F(BackupSettingsTestButtons, AWrongPasswordFailsAndIsLogged)
{
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, servers.smtpPort(), servers.ftpPort(), QStringLiteral("wrong"));
    type(&w, "Edit10", QStringLiteral("wrong too"));
    test(w, "BitBtn3", MessageBoxAnswerer::Answer::Yes);
    test(w, "BitBtn4", MessageBoxAnswerer::Answer::Yes);
    ASSERT_EQ(infoBoxes.infoTexts().size(), 2);
    EXPECT_TRUE(infoBoxes.infoTexts()[0].startsWith(QStringLiteral("验证失败！详细信息：")));
    EXPECT_TRUE(infoBoxes.infoTexts()[1].startsWith(QStringLiteral("验证失败！详细信息：")));
    // The failures are logged as E_10000 and E_10001, and neither wrong password appears in the
    // log.
    const QString log = fx.errorLogEntries().join(u'\n');
    EXPECT_TRUE(log.contains("[E_10000]"));
    EXPECT_TRUE(log.contains("[E_10001]"));
    EXPECT_FALSE(log.contains("wrong"));
    EXPECT_EQ(mails(), 0);
}

TEST_F(BackupSettingsTestButtons, NoSendsNothingAndCancelKeepsTheLiveSettings)
{
    const BackupSettings live = Clt_DM1->backupSettings();
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, servers.smtpPort(), servers.ftpPort());
    // 否 sends nothing and shows no result. The 是 that follows sends exactly one mail.
    test(w, "BitBtn3", MessageBoxAnswerer::Answer::No);
    EXPECT_EQ(mails(), 0);
    EXPECT_TRUE(infoBoxes.infoTexts().isEmpty());
    test(w, "BitBtn3", MessageBoxAnswerer::Answer::Yes);
    EXPECT_EQ(mails(), 1);
    // The test used the window's values, yet cancel leaves Clt_DM1's mail settings as they were
    // and writes no file.
    click(&w, "BitBtn2");
    EXPECT_EQ(Clt_DM1->backupSettings().E_host, live.E_host);
    EXPECT_EQ(Clt_DM1->backupSettings().E_port, live.E_port);
    EXPECT_EQ(Clt_DM1->backupSettings().E_password, live.E_password);
    EXPECT_EQ(Clt_DM1->backupSettings().E_flag, live.E_flag);
    EXPECT_FALSE(QFileInfo::exists(file("config.ini")));
}

// --- the command ------------------------------------------------------------------------

class BackupSettingsCommandTest : public BackupSettingsWindowTest {
protected:
    void SetUp() override
    {
        BackupSettingsWindowTest::SetUp();
        // Each command test starts from default system settings, and Clt_DM1 then reports
        // retention 30.
        ReplaceSettings(SystemSettings{});
        main = std::make_unique<AdminMainWindow>();
    }
    void TearDown() override
    {
        main.reset();
        BackupSettingsWindowTest::TearDown();
    }
    std::unique_ptr<AdminMainWindow> main;
};

TEST_F(BackupSettingsCommandTest, AdministratorsSaveAndTheDataModuleReloads)
{
    EXPECT_EQ(Clt_DM1->backupSettings().B_retentiondays, 30);
    auto driver = WhenModalOpens<TFrm_Clt_BakCfg>([this](TFrm_Clt_BakCfg *w) {
        type(w, "Edit6", QStringLiteral("12"));
        box(w, "CheckBox5")->setChecked(false);
        // Runs inside the modal window. The save closes it, so RunCommand returns.
        click(w, "BitBtn1");
    });
    (*main)->RunCommand(QStringLiteral("B_T_Bfpz"));
    EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("设置成功！")});
    // Clt_DM1 now reports the saved values, so the save reloads the data module. Going by this
    // test, CheckBox5 maps to B_print0.
    EXPECT_EQ(Clt_DM1->backupSettings().B_retentiondays, 12);
    EXPECT_EQ(Clt_DM1->backupSettings().B_print0, 0);
}

TEST_F(BackupSettingsCommandTest, OtherOperatorsAreRefused)
{
    // After PublishClerk, the command shows only the administrators-only text.
    PublishClerk();
    (*main)->RunCommand(QStringLiteral("B_T_Bfpz"));
    EXPECT_EQ(infoBoxes.texts(), QStringList{kAdministratorsOnlyText});
}

TEST_F(BackupSettingsCommandTest, Screenshot)
{
    // The config is written before the command, so the captured window shows saved values.
    WriteBytes(file("config.ini"), ("[Bak_Cfg]\r\nB_flag0=1\r\nB_print0=1\r\nB_retentiondays=30\r\nB_path=" +
                                    DefaultBackupFolder() + "/\r\n[Email_Cfg]\r\nE_flag=1\r\nE_host=smtp.qq.com\r\n"
                                    "E_port=465\r\nE_username=zhangsan@qq.com\r\nE_rcvname=boss@qq.com\r\n")
                                       .toUtf8());
    auto driver = WhenModalOpens<TFrm_Clt_BakCfg>([](TFrm_Clt_BakCfg *w) {
        SaveScreenshot(w, QStringLiteral("backup-settings.png"));
        // Closed by reject, so nothing is saved.
        static_cast<QDialog *>(w)->reject();
    });
    (*main)->RunCommand(QStringLiteral("B_T_Bfpz"));
    EXPECT_TRUE(QFileInfo::exists(PROPFEE_BINARY_DIR "/screenshots/backup-settings.png"));
}

// A key that cannot serve fails the save in words the office reads, with
// what to do; nothing is written.
TEST_F(BackupSettingsWindowTest, AKeyThatCannotServeFailsTheSaveSayingWhatToDo)
{
    QFile::remove(file("secret.key"));
    // A folder named secret.key gives a key path that is no regular file.
    ASSERT_TRUE(QDir().mkpath(file("secret.key")));
    TFrm_Clt_BakCfg w;
    open(w);
    fillChannels(&w, 25, 21);
    save(w);
    ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
    // The message gives the path with native separators.
    EXPECT_EQ(infoBoxes.infoTexts()[0], QStringLiteral("设置失败！详细信息：密钥文件 %1 无效（不是普通文件），没有密码用它加密，"
                                                       "但程序只替换普通文件，未替换：请删除或移走它，再保存一次")
                                            .arg(QDir::toNativeSeparators(file("secret.key"))));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(QFileInfo::exists(file("config.ini")));
    // Removes the folder so that later tests can write a key file.
    QDir(file("secret.key")).removeRecursively();
}

// Passwords sealed by a save, then a key file gone wrong in each of the six
// ways an office meets: the window shows each password box empty with why it
// cannot be read as its prompt; a save (channels unticked, then ticked with
// the boxes left empty) keeps the sealed values byte for byte and says so
// beside 设置成功！; a test refuses the unreadable password; the error log says
// why and what to do; the right key put back shows the old passwords.
TEST_F(BackupSettingsWindowTest, SealedPasswordsThatCannotBeUnsealedAreShownSoAndKeptThroughEverySave)
{
    const QString folder = QFileInfo(file("secret.key")).absolutePath();
    QStringList said; // each reason is logged once in a run (a folder and a FIFO give the same)
    for (const BrokenKeyCase &c : BrokenKeys()) {
        SCOPED_TRACE(c.what);
        QFile::remove(file("config.ini"));
        QFile::remove(file("ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));
        // A fresh 32-byte key is written in each round, so the passwords are sealed under a known
        // key before it is broken.
        WriteBytes(file("secret.key"), QByteArray(32, '\x11'));
        {
            TFrm_Clt_BakCfg w;
            open(w);
            fillChannels(&w, 25, 21);
            save(w);
        }
        const QString mailSealed = ReadConfigText(kEmailCfgSection, "E_password");
        const QString ftpSealed = ReadConfigText(kFtpCfgSection, "F_password");
        ASSERT_TRUE(mailSealed.startsWith("enc1:") && ftpSealed.startsWith("enc1:"));
        // Breaks the key in the way c.kind names. restore() below puts it back.
        KeyBreaker broken(folder, c.kind);
        ASSERT_TRUE(broken.ok());
        const QString prompt = QStringLiteral("无法解密：") + QString::fromUtf8(c.reason);
        QString advice;
        // The unticked round saves with both channels off. The ticked round first tries the mail
        // test, which needs the plain password, then saves with both channels on. Both rounds must
        // keep the sealed values unchanged.
        for (const bool ticked : {false, true}) {
            infoBoxes.clear();
            TFrm_Clt_BakCfg w;
            open(w);
            for (const char *name : {"Edit3", "Edit10"}) {
                EXPECT_EQ(edit(&w, name)->text(), QString()) << name;
                EXPECT_EQ(edit(&w, name)->placeholderText(), prompt) << name;
                EXPECT_TRUE(edit(&w, name)->toolTip().contains(QStringLiteral("请放回原来的 secret.key"))) << name;
            }
            // The tooltip's advice is kept to match the success text and the log entry.
            advice = edit(&w, "Edit3")->toolTip();
            if (ticked) { // a test needs the password itself
                click(&w, "BitBtn3");
                ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
                EXPECT_EQ(infoBoxes.infoTexts()[0],
                          QStringLiteral("授权码/密码无法解密（%1），请重新输入！").arg(QString::fromUtf8(c.reason)));
                // The focus may reach Edit3 only after the message closes, so it is waited for.
                EXPECT_TRUE(WaitFor([&] { return HasFocusIn(edit(&w, "Edit3")); }, 10000));
                infoBoxes.clear();
            }
            box(&w, "CheckBox3")->setChecked(ticked);
            box(&w, "CheckBox4")->setChecked(ticked);
            // The two rounds store different retentions (20 and 15), which shows that each save
            // really wrote the file.
            type(&w, "Edit6", ticked ? QStringLiteral("15") : QStringLiteral("20"));
            save(w);
            EXPECT_EQ(w.SavedFlag, 1);
            ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
            EXPECT_EQ(infoBoxes.infoTexts()[0],
                      QStringLiteral("设置成功！但邮件的授权码/密码和ftp服务器的密码无法解密，未作改动，仍按原来的加密值保存。\n")
                          + advice);
            EXPECT_EQ(ReadConfigText(kEmailCfgSection, "E_password"), mailSealed);
            EXPECT_EQ(ReadConfigText(kFtpCfgSection, "F_password"), ftpSealed);
            EXPECT_EQ(ReadConfigInt(kBakCfgSection, "B_retentiondays", -1), ticked ? 15 : 20);
            EXPECT_EQ(ReadConfigInt(kEmailCfgSection, "E_flag", -1), ticked ? 1 : 0);
        }
        EXPECT_TRUE(advice.contains(QDir::toNativeSeparators(file("secret.key")))) << advice.toStdString();
        EXPECT_TRUE(advice.contains(QStringLiteral("无法解密：请放回原来的 secret.key"))) << advice.toStdString();
        // An X_10000 entry holding the advice appears the first time that advice is seen in this
        // run, and none when an earlier case gave the same advice.
        const QStringList log = TodaysErrorLogEntries().filter(QStringLiteral("[X_10000]"));
        ASSERT_EQ(log.size(), said.contains(advice) ? 0 : 1) << log.join('\n').toStdString();
        if (!log.isEmpty()) {
            EXPECT_TRUE(log[0].contains(advice)) << log[0].toStdString();
        }
        said << advice;

        // With the right key back, both old passwords show again without the 无法解密 prompt.
        broken.restore();
        TFrm_Clt_BakCfg again;
        open(again);
        EXPECT_EQ(edit(&again, "Edit3")->text(), QStringLiteral("Mail#1"));
        EXPECT_EQ(edit(&again, "Edit10")->text(), QStringLiteral("Ftp#1"));
        EXPECT_FALSE(edit(&again, "Edit3")->placeholderText().startsWith(QStringLiteral("无法解密")));
    }
}

// A password typed while the key cannot unseal the old one replaces it; the
// other, left empty, stays sealed as it was (once the question about the two
// keys is answered 是).
TEST_F(BackupSettingsWindowTest, APasswordTypedAnewReplacesTheUnreadableOne)
{
    {
        TFrm_Clt_BakCfg w;
        open(w);
        fillChannels(&w, 25, 21);
        // Seals Mail#1 and Ftp#1 under the folder's own key before that key goes missing.
        save(w);
    }
    const QString ftpSealed = ReadConfigText(kFtpCfgSection, "F_password");
    KeyBreaker broken(QFileInfo(file("secret.key")).absolutePath(), BrokenKey::Missing);
    ASSERT_TRUE(broken.ok());
    infoBoxes.clear();
    TFrm_Clt_BakCfg w;
    open(w);
    type(&w, "Edit3", QStringLiteral("New#2"));
    save(w);
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    // The one question, answered 是, lets the save seal New#2. The unreadable FTP password is kept
    // as stored.
    EXPECT_EQ(infoBoxes.questions().size(), 1);
    ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
    EXPECT_TRUE(infoBoxes.infoTexts()[0].startsWith(QStringLiteral("设置成功！但ftp服务器的密码无法解密")))
        << infoBoxes.infoTexts()[0].toStdString();
    EXPECT_EQ(ReadConfigText(kFtpCfgSection, "F_password"), ftpSealed);
    // DecryptSecret reads with the key now in place, which the save made.
    EXPECT_EQ(DecryptSecret(ReadConfigText(kEmailCfgSection, "E_password")), QStringLiteral("New#2"));
}

// A password typed while secret.key is not the key that sealed the passwords
// staying as they are stored (another computer's key, or none, for which the
// save would make a new one) is sealed only after a question naming what
// stands under the other key and what sealing does: 否 saves and seals
// nothing, makes no key, and the window stays on the typed box; 是 seals it
// under the key in place and saves, keeping the unreadable FTP password as
// stored. Put back afterwards, the right key reads the FTP and SMS passwords
// but not the new mail password: the two keys the question warned of.
TEST_F(BackupSettingsWindowTest, ANewPasswordUnderAnotherKeyIsSealedOnlyAfterAQuestion)
{
    const struct {
        BrokenKey kind;
        const char *question;
    } cases[] = {
        {BrokenKey::Another,
         "已保存的邮件密码、FTP 密码和短信参数设置中的短信密码是用另一个密钥加密的，现在无法解密（secret.key 不是加密时所用的密钥）。\n"
         "保存将用当前的 secret.key 加密新输入的邮件密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的邮件密码将无法解密；不放回，FTP 密码需在备份配置中重新输入，短信密码需在短信参数设置中重新输入。\n"
         "如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用当前的密钥加密并保存邮件密码？"},
        {BrokenKey::Missing,
         "已保存的邮件密码、FTP 密码和短信参数设置中的短信密码是用另一个密钥加密的，现在无法解密（没有密钥文件 secret.key）。\n"
         "保存将生成新的密钥文件 secret.key，用它加密新输入的邮件密码，程序文件夹中的密码将分属两个密钥：放回原来的 secret.key 后，"
         "新的邮件密码将无法解密；不放回，FTP 密码需在备份配置中重新输入，短信密码需在短信参数设置中重新输入。\n"
         "如果原来的 secret.key 还在，请选“否”，把它放回程序文件夹后再保存。\n是否仍用新的密钥加密并保存邮件密码？"},
    };
    const QString folder = QFileInfo(file("secret.key")).absolutePath();
    // (none) marks a missing key, so a key made by a save shows as a change.
    const auto keyBytes = [this] {
        return QFileInfo::exists(file("secret.key")) ? ReadBytes(file("secret.key")) : QByteArray("(none)");
    };
    const auto smsPassword = [this] {
        // Reads the newest sm_smsconfig row.
        return db().scalar(QStringLiteral("select webpwd from sm_smsconfig order by smsconfigid desc limit 1")).toString();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        QFile::remove(file("config.ini"));
        {
            TFrm_Clt_BakCfg w;
            open(w);
            fillChannels(&w, 25, 21);
            save(w);
        }
        // The SMS password is sealed under the same key, so breaking it leaves three passwords
        // unreadable. The question names all three.
        db().exec(QStringLiteral("update sm_smsconfig set webpwd=?"), {EncryptSecret(QStringLiteral("Gw#密码9"))});
        const QByteArray configBefore = ReadBytes(file("config.ini"));
        const QString smsSealed = smsPassword();
        KeyBreaker broken(folder, c.kind);
        ASSERT_TRUE(broken.ok());
        const QByteArray keyInPlace = keyBytes();
        infoBoxes.clear();
        // The first press is answered 否.
        infoBoxes.setAnswer(MessageBoxAnswerer::Answer::No);
        {
            TFrm_Clt_BakCfg w;
            open(w);
            const QString advice = edit(&w, "Edit10")->toolTip();
            type(&w, "Edit3", QStringLiteral("New#密码7"));
            click(&w, "BitBtn1");
            // Waits until the question was asked and the worker is idle.
            ASSERT_TRUE(infoBoxes.waitUntil([&] { return !infoBoxes.questions().isEmpty() && !w.isBusy(); }));
            EXPECT_EQ(infoBoxes.questions(), QStringList{QString::fromUtf8(c.question)});
            EXPECT_TRUE(infoBoxes.infoTexts().isEmpty()) << infoBoxes.infoTexts().join(u'|').toStdString();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.SavedFlag, 0);
            EXPECT_TRUE(WaitFor([&] { return HasFocusIn(edit(&w, "Edit3")); }, 10000));
            EXPECT_EQ(edit(&w, "Edit3")->text(), QStringLiteral("New#密码7"));
            // nothing saved, nothing sealed, no key made
            EXPECT_EQ(ReadBytes(file("config.ini")), configBefore);
            EXPECT_EQ(smsPassword(), smsSealed);
            EXPECT_EQ(keyBytes(), keyInPlace);
            if (c.kind == BrokenKey::Another)
                SaveScreenshot(&w, QStringLiteral("backup-settings-under-another-key.png"));

            infoBoxes.clear();
            // The second press is answered 是. It asks the same question, then seals and saves.
            infoBoxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
            click(&w, "BitBtn1");
            ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 20000));
            EXPECT_EQ(infoBoxes.questions(), QStringList{QString::fromUtf8(c.question)});
            EXPECT_EQ(infoBoxes.infoTexts(),
                      QStringList{QStringLiteral("设置成功！但ftp服务器的密码无法解密，未作改动，仍按原来的加密值保存。\n") + advice});
            EXPECT_EQ(w.SavedFlag, 1);
        }
        const QString mailStored = ReadConfigText(kEmailCfgSection, "E_password");
        EXPECT_EQ(DecryptSecret(mailStored), QStringLiteral("New#密码7"));
        EXPECT_FALSE(ReadBytes(file("config.ini")).contains("New#"));
        // A key exists now. For Missing, the save made a new one.
        EXPECT_NE(keyBytes(), QByteArray("(none)"));

        broken.restore();
        // With the old key back, the new mail password reports otherKey. The SMS and FTP passwords
        // read again, while the mail box stays empty with the other-key prompt.
        EXPECT_TRUE(UnsealSecret(mailStored).otherKey);
        EXPECT_EQ(DecryptSecret(smsPassword()), QStringLiteral("Gw#密码9"));
        TFrm_Clt_BakCfg again;
        open(again);
        EXPECT_EQ(edit(&again, "Edit10")->text(), QStringLiteral("Ftp#1"));
        EXPECT_EQ(edit(&again, "Edit3")->text(), QString());
        EXPECT_EQ(edit(&again, "Edit3")->placeholderText(), QStringLiteral("无法解密：secret.key 不是加密时所用的密钥"));
        // Resets the answer to 是 for the next case.
        infoBoxes.setAnswer(MessageBoxAnswerer::Answer::Yes);
    }
}

// The question is asked only where sealing would add a key, and the save
// goes through at once otherwise: no password stays under another key (both
// typed again under a missing key, no SMS password sealed), or the key in
// place opens the password being replaced (the SMS password under another
// key stands there already). A key file that is no valid key and guards
// sealed passwords still fails the whole save, asking nothing.
TEST_F(BackupSettingsWindowTest, NoQuestionWhereSealingAddsNoKeyAndAnInvalidKeyFailsTheSave)
{
    const QString folder = QFileInfo(file("secret.key")).absolutePath();
    // Saves with the boxes typed (a null text leaves a box as shown).
    const auto saveTyping = [&](const QString &mail, const QString &ftp) {
        infoBoxes.clear();
        TFrm_Clt_BakCfg w;
        open(w);
        // With no mail text, both channels are filled from scratch. The result is SavedFlag: 1
        // when saved, 0 when refused.
        if (mail.isNull())
            fillChannels(&w, 25, 21);
        else
            type(&w, "Edit3", mail);
        if (!ftp.isNull())
            type(&w, "Edit10", ftp);
        click(&w, "BitBtn1");
        // saved (the window closes) or refused (a message), a question between
        EXPECT_TRUE(WaitFor([&] { return !w.isBusy() && (!w.isVisible() || !infoBoxes.infoTexts().isEmpty()); }));
        return w.SavedFlag;
    };
    const auto mailPassword = [] { return DecryptSecret(ReadConfigText(kEmailCfgSection, "E_password")); };
    saveTyping(QString(), QString()); // Mail#1, Ftp#1 under this folder's key
    ASSERT_EQ(mailPassword(), QStringLiteral("Mail#1"));
    {
        // Both passwords are typed again under a missing key and no SMS password is sealed, so
        // nothing stays under another key and no question comes.
        KeyBreaker missing(folder, BrokenKey::Missing);
        ASSERT_TRUE(missing.ok());
        EXPECT_EQ(saveTyping(QStringLiteral("Mail#2"), QStringLiteral("Ftp#2")), 1);
        EXPECT_TRUE(infoBoxes.questions().isEmpty()) << infoBoxes.questions().join(u'|').toStdString();
        EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("设置成功！")});
        EXPECT_EQ(mailPassword(), QStringLiteral("Mail#2"));
        EXPECT_EQ(DecryptSecret(ReadConfigText(kFtpCfgSection, "F_password")), QStringLiteral("Ftp#2"));
    }
    QFile::remove(file("config.ini"));
    // config.ini is removed and an SMS password is sealed under the folder's key before the swap
    // to Another.
    db().exec(QStringLiteral("update sm_smsconfig set webpwd=?"), {EncryptSecret(QStringLiteral("Gw#3"))});
    {
        KeyBreaker another(folder, BrokenKey::Another);
        ASSERT_TRUE(another.ok());
        EXPECT_EQ(saveTyping(QString(), QString()), 1); // asked (the SMS password), answered 是
        EXPECT_EQ(infoBoxes.questions().size(), 1);
        // The mail password being replaced was sealed under the key in place, and the SMS password
        // under another key stands already, so no question comes.
        EXPECT_EQ(saveTyping(QStringLiteral("Mail#3"), QString()), 1);
        EXPECT_TRUE(infoBoxes.questions().isEmpty()) << infoBoxes.questions().join(u'|').toStdString();
        EXPECT_EQ(infoBoxes.infoTexts(), QStringList{QStringLiteral("设置成功！")});
        EXPECT_EQ(mailPassword(), QStringLiteral("Mail#3"));

        // a zero-byte key guarding sealed passwords: the save fails as before
        const QByteArray before = ReadBytes(file("config.ini"));
        KeyBreaker empty(folder, BrokenKey::Empty);
        ASSERT_TRUE(empty.ok());
        // The save returns 0 and asks nothing, and the file keeps its bytes.
        EXPECT_EQ(saveTyping(QStringLiteral("Mail#4"), QString()), 0);
        EXPECT_TRUE(infoBoxes.questions().isEmpty()) << infoBoxes.questions().join(u'|').toStdString();
        ASSERT_EQ(infoBoxes.infoTexts().size(), 1);
        EXPECT_TRUE(infoBoxes.infoTexts()[0].startsWith(QStringLiteral("设置失败！详细信息：密钥文件 ")))
            << infoBoxes.infoTexts()[0].toStdString();
        EXPECT_TRUE(infoBoxes.infoTexts()[0].contains(QStringLiteral("已有密码用它加密，未替换")))
            << infoBoxes.infoTexts()[0].toStdString();
        EXPECT_EQ(ReadBytes(file("config.ini")), before);
    }
}
